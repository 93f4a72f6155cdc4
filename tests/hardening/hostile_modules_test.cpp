// Modules no tracker would save, played end to end by the resident player on a fresh PC. Each case is
// decided: whether it loads, whether its song ends within the play time; and every one of them must leave
// the PC as it found it (vectors, memory blocks, memory outside what DOS had free, samples on the card).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness/module_image.h"
#include "fuzz/harness/player_run.h"

namespace hardening {
namespace {

// Keeps at most size bytes: std::min means a size past the end leaves the vector whole rather than
// growing it with zeros.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// Cells of a fixed pseudo-random sequence: any sample number, period, effect and parameter.
ModuleImage scrambled(std::string_view tag, int channels) {
    ModuleImage module(tag, channels);
    // A fixed seed makes every call build the same module, which lets the fast-run test compare
    // separate builds of one scrambled module as the same input.
    std::uint32_t seed = 0x2545F491;
    // A linear congruential step: the unsigned product wraps modulo 2^32, and seed >> 16 keeps the
    // top 16 bits, so each value is 0..65,535 before the callers' modulo or mask.
    const auto next = [&seed] {
        seed = seed * 1'103'515'245u + 12'345u;
        return static_cast<int>(seed >> 16);
    };
    // Samples draw from the sequence before the cells do, so a tag whose sample_count differs also
    // shifts every cell value that follows.
    for (int s = 1; s <= module.sample_count(); ++s)
        module.sample(s, {.length_words = static_cast<std::uint16_t>(next() % 300),
                          .finetune = static_cast<std::uint8_t>(next()),
                          .volume = static_cast<std::uint8_t>(next()),
                          .loop_start = static_cast<std::uint16_t>(next() % 400),
                          .loop_length = static_cast<std::uint16_t>(next() % 400)});
    // Only patterns 0..3 appear in the order list, matching the four patterns filled below; orders
    // 4 and 5 replay 2 and 1.
    module.song({0, 1, 2, 3, 2, 1});
    // Braced initialisers are evaluated left to right, so each cell takes four successive values;
    // the masks keep sample 0..255, period 0..4,095, effect 0..15 and param 0..255.
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int row = 0; row < 64; ++row)
            for (int channel = 0; channel < channels; ++channel)
                module.cell(pattern, row, channel,
                            {.sample = next() & 0xFF,
                             .period = next() & 0xFFF,
                             .effect = next() & 0xF,
                             .param = next() & 0xFF});
    return module;
}

// One module and what its run must show; any expectation left as nullopt is not checked, but the
// fault check in the test applies to every case.
struct HostileCase {
    std::string name;
    std::vector<std::uint8_t> module;
    std::optional<std::uint32_t> load_error; // nullopt: loads; 0: either way
    std::optional<bool> song_ends;           // nullopt: not decided by the case
    // Defaults to the harness's own options; only the low-memory and large-card cases set free_kib
    // or dram_kib.
    PlayerRunOptions options{};
    // Compared with run.next_dram_address, the card address just past the last sample upload, only
    // when set.
    std::optional<std::uint32_t> dram_end{}; // where the uploads end on the card
};

std::vector<HostileCase> hostile_cases() {
    std::vector<HostileCase> cases;
    const ModuleImage song = playing_song();
    const std::vector<std::uint8_t> whole = song.bytes();
    // Offset where sample data starts: 300 bytes before it ends the file inside the last pattern,
    // 100 after it inside the first sample.
    const std::size_t patterns_end = song.header_bytes() + song.pattern_bytes();

    // Load error 0 leaves loading unchecked for the short files; the last test separately shows an
    // empty file still loads.
    cases.push_back({"empty file", {}, 0, std::nullopt});
    cases.push_back({"shorter than its header", cut(whole, 1000), 0, std::nullopt});
    cases.push_back({"one byte short of its header", cut(whole, song.header_bytes() - 1), 0, std::nullopt});
    cases.push_back(
        {"truncated in the patterns", cut(whole, patterns_end - 300), std::nullopt, std::nullopt});
    cases.push_back({"truncated in the samples", cut(whole, patterns_end + 100), std::nullopt, std::nullopt});
    cases.push_back(
        {"untagged and truncated in its header", cut(playing_song("").bytes(), 550), 0, std::nullopt});

    // Length 0 must end the song; 129 and 255 name more orders than the 128-entry table holds and
    // must not end within the play time.
    cases.push_back({"song length 0", playing_song().song_length(0).bytes(), std::nullopt, true});
    cases.push_back({"song length 129", playing_song().song_length(129).bytes(), std::nullopt, false});
    cases.push_back({"song length 255", playing_song().song_length(255).bytes(), std::nullopt, false});

    ModuleImage all_255 = playing_song();
    for (int i = 0; i < 128; ++i)
        all_255.order(i, 255);
    // Every order names pattern 255 and the only note is placed there, so any sound depends on
    // pattern 255 having been read.
    all_255.song_length(128).cell(255, 0, 0, {.sample = 1, .period = 428});
    cases.push_back({"order entries of 255", all_255.bytes(), std::nullopt, false});
    // The same bytes with 300 KiB free must fail with load error 1, the code the case name ties to
    // the samples' buffer.
    cases.push_back({"order entries of 255 with too little memory for the samples' buffer",
                     all_255.bytes(),
                     1u,
                     std::nullopt,
                     {.free_kib = 300}});
    ModuleImage eight_255 = playing_song("8CHN", 8);
    for (int i = 0; i < 128; ++i)
        eight_255.order(i, 255);
    // Eight channels make each pattern 64 rows × 8 × 4 bytes = 2,048 bytes; the file is cut at
    // 200,000 bytes so the patterns it claims run past its end.
    cases.push_back(
        {"order entries of 255, eight channels", cut(eight_255.bytes(), 200'000), std::nullopt, false});
    // At 300 KiB free this must fail with load error 2: were patterns 0..255 all held, 256 × 2,048
    // = 524,288 bytes would exceed 300 × 1,024 = 307,200.
    cases.push_back({"order entries of 255, eight channels, too little memory for the patterns",
                     cut(eight_255.bytes(), 200'000),
                     2u,
                     std::nullopt,
                     {.free_kib = 300}});

    // 31 samples of 65,535 words are 131,070 bytes each; loop start 100 plus length 65,000 is
    // 65,100 words, inside the length.
    ModuleImage longest = playing_song();
    for (int s = 1; s <= 31; ++s)
        longest.sample(s, {.length_words = 65535, .volume = 64, .loop_start = 100, .loop_length = 65000});
    // Sixteen samples of 65,534 bytes leave 32 bytes below 1 MiB: the seventeenth keeps those, the rest none,
    // and the first ones stay as the file has them.
    cases.push_back({"every sample at 65,535 words",
                     longest.bytes(),
                     std::nullopt,
                     false,
                     {.dram_kib = 1024},
                     0x100000u});

    ModuleImage loops = playing_song();
    loops
        .sample(1, {.length_words = 100, .loop_start = 200, .loop_length = 50})        // starts past the end
        .sample(2, {.length_words = 100, .loop_start = 0x8000, .loop_length = 0x8000}) // 16-bit sum wraps
        .sample(3, {.length_words = 100, .loop_start = 0, .loop_length = 0xFFFF})
        .sample(4, {.length_words = 100, .loop_start = 100, .loop_length = 2}) // starts at the end
        .sample(5, {.length_words = 3, .loop_start = 0xFFFF, .loop_length = 0xFFFF});
    // Effect 9 is the sample offset of the format, in steps of 256 bytes: param row × 4 reaches
    // 252, about 64,512 bytes into samples of 200 bytes or fewer, while the sample cycles 1..5 and
    // the channel 0..3.
    for (int row = 0; row < 64; ++row)
        loops.cell(0, row, row % 4, {.sample = 1 + row % 5, .period = 214, .effect = 9, .param = row * 4});
    cases.push_back({"loops past the ends", loops.bytes(), std::nullopt, false});
    ModuleImage old_loops = playing_song("");
    // 0xFFF0 + 0x20 = 0x10010, which wraps to 0x10 in 16 bits; sample 2's loop starts past its 100
    // words and runs 0xFFFF words.
    old_loops.sample(1, {.length_words = 100, .loop_start = 0xFFF0, .loop_length = 0x20})
        .sample(2, {.length_words = 100, .loop_start = 150, .loop_length = 0xFFFF});
    cases.push_back({"loops past the ends, 15 samples", old_loops.bytes(), std::nullopt, false});

    ModuleImage finetune = playing_song();
    // Finetune uses only a low nibble in the format, so 0xFF and 0x80 carry bits above it.
    finetune.sample(1, {.length_words = 64, .finetune = 0xFF, .loop_start = 0, .loop_length = 32})
        .sample(2, {.length_words = 64, .finetune = 0x80});
    // Rows 1, 5, … 61 put at full parameter an arpeggio on period 113, a slide down from 907, a
    // vibrato with no note and a tone portamento towards 108, which is below 113.
    for (int row = 1; row < 64; row += 4) {
        finetune.cell(0, row, 0, {.period = 113, .effect = 0, .param = 0xFF});
        finetune.cell(0, row, 1, {.period = 907, .effect = 2, .param = 0xFF});
        finetune.cell(0, row, 2, {.effect = 4, .param = 0xFF});
        finetune.cell(0, row, 3, {.period = 108, .effect = 3, .param = 0xFF});
    }
    cases.push_back({"finetune 0xFF", finetune.bytes(), std::nullopt, false});

    ModuleImage periods = playing_song();
    // 4,095 is the largest 12-bit period; the others lie above the usual range, mixed with effects
    // 0..6 and parameters whose high nibble is F.
    const int high_periods[] = {4095, 857, 908, 909, 1000, 2048, 3000, 4094};
    for (int row = 0; row < 64; ++row)
        periods.cell(
            0, row, row % 4,
            {.sample = 1, .period = high_periods[row % 8], .effect = row % 7, .param = 0xF0 | row % 16});
    cases.push_back({"periods up to 4,095", periods.bytes(), std::nullopt, false});

    ModuleImage numbers = playing_song();
    for (int row = 0; row < 64; ++row)
        numbers.cell(0, row, row % 4,
                     {.sample = 32 + row * 3, .period = row % 2 ? 428 : 0, .effect = 9, .param = 0x10});
    numbers.cell(0, 63, 0, {.sample = 255, .period = 428});
    cases.push_back({"sample numbers 32..255", numbers.bytes(), std::nullopt, false});

    // Every row of pattern p breaks with the p-th parameter, so each is read whatever row it starts at.
    ModuleImage breaks = playing_song();
    breaks.song({0, 1, 2, 3, 4, 5});
    // Read as decimal digits, 0x64 and 0x99 name rows 64 and 99; 0x5A, 0x5F, 0x6F and 0xFF carry
    // nibbles above 9.
    const int break_params[] = {0x64, 0x99, 0x5A, 0x5F, 0x6F, 0xFF};
    for (int p = 0; p < 6; ++p)
        for (int row = 0; row < 64; ++row)
            breaks.cell(p, row, 1, {.sample = 1, .period = 300})
                .cell(p, row, 0, {.effect = 0xD, .param = break_params[p]});
    cases.push_back({"pattern breaks to rows 64..99", breaks.bytes(), std::nullopt, true});

    ModuleImage jumps = playing_song();
    // Order 0 row 2 jumps to order 1, a real order; order 1 row 3 jumps to 0xFF, far past a
    // two-order song, which must then end.
    jumps.song({0, 1})
        .cell(0, 2, 3, {.effect = 0xB, .param = 1})
        .cell(1, 3, 2, {.effect = 0xB, .param = 0xFF});
    cases.push_back({"jumps past the song's end", jumps.bytes(), std::nullopt, true});
    ModuleImage jump_and_break = playing_song();
    // A jump to order 0x80 and a break to row 99 sit on the same row; the song must still end.
    jump_and_break.cell(0, 0, 0, {.effect = 0xB, .param = 0x80})
        .cell(0, 0, 1, {.effect = 0xD, .param = 0x99});
    cases.push_back(
        {"jump past the end with a break past the last row", jump_and_break.bytes(), std::nullopt, true});

    ModuleImage speed_0 = playing_song();
    // Speed 0 in every cell must not end the song within the play time, while tempo 255 and speed
    // 1 must.
    speed_0.every_cell({.sample = 1, .period = 428, .effect = 0xF, .param = 0});
    cases.push_back({"speed 0 everywhere", speed_0.bytes(), std::nullopt, false});
    ModuleImage tempo_255 = playing_song();
    tempo_255.every_cell({.sample = 2, .period = 320, .effect = 0xF, .param = 0xFF});
    cases.push_back({"tempo 255 everywhere", tempo_255.bytes(), std::nullopt, true});
    ModuleImage speed_1 = playing_song();
    speed_1.song({0, 0}).every_cell({.sample = 1, .period = 500, .effect = 0xF, .param = 1});
    cases.push_back({"speed 1 everywhere", speed_1.bytes(), std::nullopt, true});

    // The scrambled modules decide neither loading nor ending; they count only for faults and for
    // leaving the PC as found.
    cases.push_back(
        {"pseudo-random cells, 4 channels", scrambled("M.K.", 4).bytes(), std::nullopt, std::nullopt});
    cases.push_back(
        {"pseudo-random cells, 8 channels", scrambled("OCTA", 8).bytes(), std::nullopt, std::nullopt});
    cases.push_back(
        {"pseudo-random cells, 15 samples", scrambled("", 4).bytes(), std::nullopt, std::nullopt});
    return cases;
}

TEST(HostileModules, EachPlaysAndLeavesThePcAsItFoundIt) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        const PlayerRun run = run_player(c.module, c.options);
        EXPECT_EQ(run.fault, "");
        // No load_error expected means the module must load; a non-zero one means it must fail
        // with exactly that code; 0 checks neither.
        if (!c.load_error) {
            EXPECT_TRUE(run.loaded) << "load error " << run.load_error;
        } else if (*c.load_error != 0) {
            EXPECT_FALSE(run.loaded);
            EXPECT_EQ(run.load_error, *c.load_error);
        }
        if (c.song_ends) {
            EXPECT_EQ(run.song_ended, *c.song_ends);
        }
        if (c.dram_end) {
            EXPECT_EQ(run.next_dram_address, *c.dram_end);
        }
    }
}

// The fast runs put the samples into the card at once, mix no sound, call the ticks without the timer
// and keep their PC from run to run; the player must not notice any of it.
TEST(HostileModules, FastRunsPlayAsRunsOnTheTimerThroughThePorts) {
    // Three thousand called ticks with no timer, the samples written straight to the card and no
    // mixing, while keep_pc makes each run reuse the PC the previous one left.
    const PlayerRunOptions fast_options{
        .render_sound = false, .direct_upload = true, .keep_pc = true, .called_ticks = 3000};
    int ended = 0;
    for (const auto& module : {playing_song().bytes(), scrambled("M.K.", 4).bytes(), scrambled("", 4).bytes(),
                               scrambled("8CHN", 8).bytes()}) {
        // The reference run plays 30,000 ms on the timer, its uploads going through the ports.
        const PlayerRun slow = run_player(module, {.play_ms = 30'000, .render_sound = false});
        // Two fast runs per module, so the second runs on a PC the first has already used.
        for (int again = 0; again < 2; ++again) {
            const PlayerRun fast = run_player(module, fast_options);
            EXPECT_EQ(fast.fault, "");
            EXPECT_TRUE(fast.loaded);
            EXPECT_EQ(fast.next_dram_address, slow.next_dram_address);
            EXPECT_GT(fast.rows, 0u);
            // Row counts are compared only for songs that end, since one that plays until stopped
            // reads as many rows as its pacing allows.
            if (slow.song_ended) {
                EXPECT_TRUE(fast.song_ended);
                EXPECT_EQ(fast.rows, slow.rows) << "a song that ends reads the same rows, however paced";
            }
        }
        ended += slow.song_ended;
    }
    // At least one of the four songs must end, or the equal-rows check above would never have run.
    EXPECT_GE(ended, 1);
}

TEST(HostileModules, SongLength0ReadsNoRowAndShortFilesStillLoadSomething) {
    EXPECT_EQ(run_player(playing_song().song_length(0).bytes()).rows, 0u);
    // An empty file still loads, as four channels and 15 samples, the shape of an untagged module.
    const PlayerRun empty = run_player({});
    EXPECT_TRUE(empty.loaded);
    EXPECT_EQ(empty.channel_count, 4);
    EXPECT_EQ(empty.sample_count, 15);
}

} // namespace
} // namespace hardening

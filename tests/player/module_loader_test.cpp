// Loading modules: layouts, samples into the card's DRAM, loops, patterns and pan positions.
#include <gtest/gtest.h>

#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;

std::uint16_t used_paragraphs_at(machine::Pc& pc, std::uint16_t segment) {
    for (const auto& block : pc.dos().blocks())
        if (block.used && block.segment == segment) return block.paragraphs;
    return 0;
}

TEST(ModuleLoader, SignatureDecidesChannelsAndSamples) {
    const struct {
        const char* signature;
        std::uint16_t channels;
        std::uint16_t samples;
    } cases[] = {{"M.K.", 4, 31}, {"M!K!", 4, 31}, {"FLT4", 4, 31}, {"6CHN", 6, 31}, {"8CHN", 8, 31},
                 {"OCTA", 8, 31}, {"M.K!", 4, 15}, {"FLT8", 4, 15}, {"m.k.", 4, 15}};
    for (const auto& c : cases) {
        PlayerRig rig;
        // Written as a 31-sample module whatever the tag, so only the tag decides.
        rig.detect_and_load(ModuleBuilder(c.signature, c.channels).orders({0}));
        EXPECT_EQ(rig.state().channel_count, c.channels) << c.signature;
        EXPECT_EQ(rig.state().sample_count, c.samples) << c.signature;
    }
}

TEST(ModuleLoader, FifteenSampleModuleReadsPatternsFrom600AndLoopsInBytes) {
    PlayerRig rig;
    ModuleBuilder module = ModuleBuilder::fifteen_samples();
    module.sample(1, {.length_words = 120, .volume = 40, .loop_start = 100, .loop_length = 50})
        .sample(15, {.length_words = 8})
        .orders({0, 1})
        .cell(1, 0, 3, {.sample = 1, .period = 428, .effect = 0xC, .param = 0x20});
    rig.detect_and_load(module);
    const PlayerState& state = rig.state();
    EXPECT_EQ(state.sample_count, 15);
    EXPECT_EQ(state.song_length, 2);
    EXPECT_EQ(state.order_table[1], 1);
    EXPECT_EQ(state.samples.loop_start[1], 100);
    EXPECT_EQ(state.samples.loop_length[1], 50);
    EXPECT_EQ(state.samples.default_volume[1], 40);
    // Pattern 1, row 0, channel 3 in memory; sample 15 right behind sample 1 in DRAM.
    const std::uint32_t cell = 1024 + 3 * 4;
    EXPECT_EQ(rig.hw().peek8({static_cast<std::uint16_t>(cell + 1), state.pattern_memory}), 428 & 0xFF);
    EXPECT_EQ(rig.hw().peek8({static_cast<std::uint16_t>(cell + 3), state.pattern_memory}), 0x20);
    EXPECT_EQ(state.samples.dram_start[15], 240u);
    EXPECT_EQ(rig.card().dram(240), module.sample_data(15)[0]);
    EXPECT_EQ(state.samples.dram_start[next_dram_address], 256u);
}

TEST(ModuleLoader, SamplesGoBackToBackFromDramAddress0AndEmptyOnesTakeNoRoom) {
    PlayerRig rig;
    ModuleBuilder module;
    module.sample(1, {.length_words = 10})
        .sample(2, {.length_words = 0, .loop_start = 0, .loop_length = 1})
        .sample(3, {.length_words = 1})
        .sample(4, {.length_words = 2})
        .sample(5, {.length_words = 3})
        .orders({0});
    rig.detect_and_load(module);
    const SampleInfo& samples = rig.state().samples;
    const struct {
        int sample;
        std::uint16_t length;
    } lengths[] = {{1, 20}, {2, 0}, {3, 0}, {4, 0}, {5, 6}};
    for (const auto& c : lengths)
        EXPECT_EQ(samples.length[c.sample], c.length) << c.sample;
    EXPECT_EQ(samples.loop_length[2], 0); // one word of loop on no sample at all
    EXPECT_EQ(samples.dram_start[1], 0u);
    EXPECT_EQ(samples.dram_start[5], 20u); // the 2 + 4 stored bytes of samples 3 and 4 were passed over
    EXPECT_EQ(samples.dram_start[next_dram_address], 26u);
    const std::vector<std::uint8_t> first = module.sample_data(1), fifth = module.sample_data(5);
    for (std::uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(rig.card().dram(i), first[i]) << i;
    for (std::uint32_t i = 0; i < 6; ++i)
        ASSERT_EQ(rig.card().dram(20 + i), fifth[i]) << i;
}

TEST(ModuleLoader, LoopsAreClampedIntoTheSample) {
    const struct {
        std::uint16_t length_words, loop_start, loop_length; // as stored, in words
        std::uint16_t start_bytes, length_bytes;
    } cases[] = {
        {120, 100, 50, 200, 40},       // 300 > 240: the loop is cut at the end
        {120, 10, 50, 20, 100},        // inside
        {120, 200, 10, 240, 0},        // starts past the end: no loop
        {120, 0x8000, 0x8000, 240, 0}, // would wrap in 16 bits
        {120, 0, 1, 0, 2},             // the usual "no loop"
    };
    for (const auto& c : cases) {
        PlayerRig rig;
        rig.detect_and_load(ModuleBuilder()
                                .sample(1, {.length_words = c.length_words,
                                            .loop_start = c.loop_start,
                                            .loop_length = c.loop_length})
                                .orders({0}));
        EXPECT_EQ(rig.state().samples.loop_start[1], c.start_bytes) << c.loop_start << "+" << c.loop_length;
        EXPECT_EQ(rig.state().samples.loop_length[1], c.length_bytes) << c.loop_start << "+" << c.loop_length;
    }
}

TEST(ModuleLoader, PatternCountIsTheHighestOfAll128EntriesPlusOne) {
    const struct {
        std::uint8_t entry_127;
        std::uint16_t patterns;
    } cases[] = {{20, 21}, {255, 256}};
    for (const auto& c : cases) {
        PlayerRig rig;
        ModuleBuilder module;
        module.orders({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
            .order_entry(127, c.entry_127)
            .sample(1, {.length_words = 4});
        rig.detect_and_load(module);
        EXPECT_EQ(rig.state().pattern_count, c.patterns);
        EXPECT_EQ(used_paragraphs_at(rig.pc(), rig.state().pattern_memory), c.patterns * 1024 / 16);
        // The sample behind the patterns arrives intact, so every pattern byte was read.
        EXPECT_EQ(rig.card().dram(7), module.sample_data(1)[7]);
    }
}

TEST(ModuleLoader, PatternDataOver64KiBIsReadWhole) {
    // 64 patterns of 4 channels are exactly 65,536 bytes; 65 go past the first 64 KiB.
    for (std::uint8_t last : {63, 64}) {
        PlayerRig rig;
        ModuleBuilder module;
        module.orders({0, last}).cell(last, 63, 3,
                                      {.sample = 1, .period = 0x123, .effect = 0xF, .param = 0xEE});
        module.sample(1, {.length_words = 4});
        rig.detect_and_load(module);
        const std::uint32_t at =
            (static_cast<std::uint32_t>(rig.state().pattern_memory) << 4) + last * 1024u + 1020;
        const hw::FarAddress cell{static_cast<std::uint16_t>(at & 15), static_cast<std::uint16_t>(at >> 4)};
        EXPECT_EQ(rig.hw().peek32(cell), 0xEE1F2301u) << int(last);
        EXPECT_EQ(rig.card().dram(0), module.sample_data(1)[0]);
    }
}

TEST(ModuleLoader, LongSampleIsCutAndTheNextStartsWhereItIsStored) {
    PlayerRig rig({.free_kib = 600});
    ModuleBuilder module;
    module.sample(1, {.length_words = 40000}).sample(2, {.length_words = 8}).orders({0});
    rig.detect_and_load(module);
    const SampleInfo& samples = rig.state().samples;
    EXPECT_EQ(samples.length[1], 65534);
    EXPECT_EQ(samples.dram_start[2], 65534u);
    EXPECT_EQ(rig.card().dram(65533), module.sample_data(1)[65533]);
    EXPECT_EQ(rig.card().dram(65534), module.sample_data(2)[0]);
}

TEST(ModuleLoader, SongLengthAbove128PlaysAll128) {
    PlayerRig rig;
    rig.detect_and_load(ModuleBuilder().song_length(200));
    EXPECT_EQ(rig.state().song_length, 128);
}

TEST(ModuleLoader, ModuleInsideALargerFileAndTheFileIsClosed) {
    PlayerRig rig;
    ModuleBuilder module;
    module.sample(1, {.length_words = 16}).orders({0});
    std::vector<std::uint8_t> file(3000, 0x55);
    const std::vector<std::uint8_t> bytes = module.bytes();
    file.insert(file.end(), bytes.begin(), bytes.end());
    rig.write_file("HOST.EXE", file);
    ASSERT_FALSE(rig.call(player_detect_function).carry);
    const std::uint16_t handle = rig.open("HOST.EXE", 3000);
    ASSERT_FALSE(rig.call(player_load_function, handle).carry);
    EXPECT_EQ(rig.card().dram(31), module.sample_data(1)[31]);
    EXPECT_TRUE(rig.hw().dos_close(handle).carry); // already closed by the loader
}

TEST(ModuleLoader, PanPositionsFollowTheChannelCount) {
    const struct {
        const char* signature;
        int channels;
        std::vector<int> pans;
    } cases[] = {{"M.K.", 4, {4, 11, 11, 4}},
                 {"6CHN", 6, {4, 4, 11, 11, 11, 4}},
                 {"8CHN", 8, {4, 4, 11, 11, 11, 11, 4, 4}}};
    for (const auto& c : cases) {
        PlayerRig rig;
        rig.detect_and_load(ModuleBuilder(c.signature, c.channels).orders({0}));
        for (int k = 0; k < c.channels; ++k)
            EXPECT_EQ(rig.card().voice_register(k, 0x0C) >> 8, c.pans[k]) << c.signature;
        EXPECT_EQ(rig.card().voice_register(c.channels, 0x0C), 0);
    }
}

TEST(ModuleLoader, RefusedMemoryGivesItsErrorCode) {
    // The program keeps 1 KiB of what is free: 40 KiB cannot hold 64 patterns; 80 KiB holds 16 patterns
    // but then not the 64 KiB staging buffer; 2 KiB leave 1 KiB, too little for the 1,088-byte block the
    // header is read through.
    const struct {
        std::uint32_t free_kib;
        std::uint8_t highest_pattern;
        std::uint16_t error;
    } cases[] = {{40, 63, load_error_pattern_memory},
                 {80, 15, load_error_staging_buffer},
                 {2, 0, load_error_header_block}};
    for (const auto& c : cases) {
        PlayerRig rig({.free_kib = c.free_kib});
        ModuleBuilder module;
        module.orders({0, c.highest_pattern});
        rig.write_file("SONG.MOD", module.bytes());
        ASSERT_FALSE(rig.call(player_detect_function).carry);
        const PlayerResult result = rig.call(player_load_function, rig.open("SONG.MOD"));
        EXPECT_TRUE(result.carry);
        EXPECT_EQ(result.value, c.error);
    }
}

} // namespace
} // namespace player_test

// The register sequences of the two voice phases, on a recording stand-in for the card.
#include <gtest/gtest.h>

#include "player/tables/volume_table.h"
#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;
using Ops = std::vector<std::string>;

// Four channels on a card at 0x210 whose ports the routines use as a fresh player has them.
struct Phases : RoutineRig {
    // Sample 1 sits at 0x1000 and sample 2 at 0x2000, so every expected position below is one of
    // these starts plus an offset; a frequency of 194 shows up on the card as register word
    // 0x00C2.
    Phases() : RoutineRig({.card_base = 0x210}) {
        state.channel_count = 4;
        state.samples.length[1] = 1000;
        state.samples.dram_start[1] = 0x1000;
        state.samples.length[2] = 600;
        state.samples.dram_start[2] = 0x2000;
        // The slot past the sample numbers holds the first free card address, 0x3000; a channel
        // with no sample before measures its old voice's distance from here, so a position of
        // 0x3020 gives offset 20.
        state.samples.dram_start[next_dram_address] = 0x3000;
        for (ChannelState& ch : state.channels)
            ch.frequency = 194;
        // Nothing changes on channels 1..3: volume as before, no trigger, ramps ended.
        for (int voice = 0; voice < 4; ++voice)
            rig.card().set_voice_register(voice, 0x09, 0xA000);
    }
    ChannelState& ch(int c = 0) { return state.channels[c]; }
    // The start comes from the sample table, while end, loop and offset stay relative to it; for
    // example, end 399 on sample 2 is expected at address 0x2000 + 399.
    void sample(int c, int number, std::uint16_t end_offset, std::uint16_t loop_offset,
                std::uint16_t loop_length, std::uint16_t mode) {
        ChannelState& channel = ch(c);
        channel.sample_number = static_cast<std::uint16_t>(number);
        channel.sample_start = state.samples.dram_start[number];
        channel.end_offset = end_offset;
        channel.loop_offset = loop_offset;
        channel.loop_length = loop_length;
        channel.voice_mode = mode;
    }
    // The log is cleared first, so the result holds only this phase's accesses.
    Ops fade() {
        rig.card().clear_log();
        voice_fade_phase(context);
        return rig.card().ops();
    }
    Ops start() {
        rig.card().clear_log();
        voice_start_phase(context);
        return rig.card().ops();
    }
};

// The ops of one voice's part of a phase: from its selection up to the next selection.
Ops voice_part(const Ops& ops, int voice, int occurrence = 0) {
    // With the && short-circuit, seen is bumped only by this voice's own selections, so occurrence
    // 1 is its second selection (the start phase's final pass). Another voice's selection ends the
    // part, and a voice selected fewer times gives an empty part.
    Ops part;
    int seen = -1;
    bool inside = false;
    for (const std::string& op : ops) {
        if (op.rfind("v ", 0) == 0) {
            inside = op == "v " + std::to_string(voice) && ++seen == occurrence;
            continue;
        }
        if (inside) part.push_back(op);
    }
    return part;
}

std::string address_word(std::uint8_t reg, std::uint16_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "w16 %02X=%04X", reg, value);
    return text;
}
// The low register gets the address shifted up by 9 and cut to 16 bits, and the high register gets
// it shifted down by 7, low word first; for example, 0x218F gives 0B=1E00 and then 0A=0043.
Ops address(std::uint8_t high, std::uint8_t low, std::uint32_t a) {
    return {address_word(low, static_cast<std::uint16_t>(a << 9)),
            address_word(high, static_cast<std::uint16_t>(a >> 7))};
}
// Concatenation; the left side is taken by value and returned, so a chain of + builds one
// sequence.
Ops operator+(Ops a, const Ops& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Voice control and ramp control are written twice with a delay between (hw::gf1_write_byte_twice).
Ops twice(const std::string& write) {
    return {write, "delay", write};
}
// Reads show the register number plus 0x80, so "r8 89" reads back register 09 after the low-byte
// write.
const Ops halt_ramp = twice("w8 0D=03") + Ops{"wlo 09=00", "r8 89"};

const Ops settled_volume{"r8 8D", "w16 09=6D60", "delay"}; // volume 0 as before, ramp over: exact word
const Ops frequency_194{"w16 01=00C2"};

// Sixteen is 1 << 4 for four channels, the value the clock tests use to recognise that a start
// phase ran.
TEST(VoicePhases, QuietTickOnlySelectsInTheFadeAndUpdatesVolumeAndFrequency) {
    Phases p;
    EXPECT_EQ(p.fade(), (Ops{"v 0", "v 1", "v 2", "v 3"}));
    const Ops ops = p.start();
    for (int voice = 0; voice < 4; ++voice) {
        EXPECT_EQ(voice_part(ops, voice, 0), settled_volume + frequency_194) << voice;
        EXPECT_TRUE(voice_part(ops, voice, 1).empty()) << voice;
    }
    EXPECT_EQ(p.state.ms_counter, 16);
}

TEST(VoicePhases, RunningRampIsLeftAlone) {
    Phases p;
    p.rig.card().ramp_ended = false;
    // With the ramp still running, the volume register is read but never written.
    EXPECT_EQ(voice_part(p.start(), 0), (Ops{"r8 8D"}) + frequency_194);
}

// Registers 07 and 08 take the lower and then the higher of the current high byte and 0x6D, and
// ramp control 40 marks the downward case. A voice already at 0x6D gets only the halt.
TEST(VoicePhases, FadeRampsTowardsTheSilentLevelFromEitherSide) {
    const struct {
        std::uint16_t current;
        Ops ramp;
    } cases[] = {
        {0xA000, Ops{"w8 07=6D", "w8 08=A0"} + twice("w8 0D=40")}, // down
        {0x5000, Ops{"w8 07=50", "w8 08=6D"} + twice("w8 0D=00")}, // up
        {0x6D00, {}},                                              // there already
    };
    for (const auto& c : cases) {
        Phases p;
        p.ch().trigger = trigger_note;
        p.rig.card().set_voice_register(0, 0x09, c.current);
        EXPECT_EQ(voice_part(p.fade(), 0), halt_ramp + c.ramp);
    }
}

// Read as a table: trigger 2 fades even on the same sample, trigger 1 only when the sample
// changes, and trigger 0 only when a start offset is set.
TEST(VoicePhases, WhichChannelsAreFaded) {
    const struct {
        std::uint16_t trigger, sample, previous, offset;
        bool faded;
    } cases[] = {{2, 1, 1, 0, true},      {1, 2, 1, 0, true},     {1, 1, 1, 0, false},
                 {1, 1, 1, 0x100, false}, {0, 1, 1, 0x100, true}, {0, 1, 1, 0, false}};
    for (const auto& c : cases) {
        Phases p;
        p.ch().trigger = c.trigger;
        p.ch().sample_number = c.sample;
        p.ch().previous_sample = c.previous;
        p.ch().start_offset = c.offset;
        EXPECT_EQ(!voice_part(p.fade(), 0).empty(), c.faded)
            << c.trigger << " " << c.sample << " " << c.offset;
    }
}

TEST(VoicePhases, NoteOnTheSameSampleRestartsWithoutRewritingEndAndLoop) {
    Phases p;
    p.sample(0, 1, 999, 0, 2, 0);
    p.ch().previous_sample = 1;
    p.ch().trigger = trigger_note;
    p.ch().volume = 40;
    p.ch().previous_volume = 40;
    const Ops ops = p.start();
    // The ramp runs from the 0xA0 that the card's register holds, not from previous_volume, up to
    // the level for volume 40.
    const Ops volume_ramp = halt_ramp + Ops{"w8 07=A0", "w8 08=DA"} + twice("w8 0D=00");
    EXPECT_EQ(voice_part(ops, 0, 0), twice("w8 00=03") + Ops{"delay"} + address(0x0A, 0x0B, 0x1000) +
                                         Ops{"delay"} + volume_ramp + frequency_194);
    // The second pass writes voice control from voice_mode, which is 0 here, to start the voice.
    EXPECT_EQ(voice_part(ops, 0, 1), twice("w8 00=00") + Ops{"delay"});
    EXPECT_EQ(p.ch().trigger, 0);
    EXPECT_EQ(p.ch().previous_volume, 0);
}

TEST(VoicePhases, NoteOnANewSampleSetsEndAndLoopAndStartsInTheFinalPass) {
    Phases p;
    p.sample(0, 2, 399, 99, 300, 8);
    p.ch().previous_sample = 1;
    p.ch().trigger = trigger_note;
    p.ch().start_offset = 0x100;
    const Ops ops = p.start();
    const Ops first = voice_part(ops, 0, 0);
    // 0x2100 is sample 2's start plus the 0x100 offset. End and loop are set here only because the
    // sample changed, and are followed by a second stop.
    const Ops expected = twice("w8 00=03") + Ops{"delay"} + address(0x0A, 0x0B, 0x2100) + Ops{"delay"} +
                         address(0x04, 0x05, 0x2000 + 399) + address(0x02, 0x03, 0x2000 + 99) +
                         twice("w8 00=03");
    ASSERT_GE(first.size(), expected.size());
    EXPECT_EQ(Ops(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // Mode 8 comes from voice_mode, written in the final pass.
    EXPECT_EQ(voice_part(ops, 0, 1), twice("w8 00=08") + Ops{"delay"});
    EXPECT_EQ(p.ch().start_offset, 0);
}

TEST(VoicePhases, NewSampleWithoutANoteTakesOverAtTheOldDistance) {
    const struct {
        int previous;
        std::uint32_t position; // where the old voice stands
        std::uint16_t loop_length, start_offset, expected_offset;
    } cases[] = {
        {1, 0x1000 + 300, 1000, 0, 300}, // the distance played
        {1, 0x1000 + 300, 2, 0, 1},      // a sample that does not loop starts at byte 0 or 1
        {1, 0x1000 + 300, 0, 0, 0},      // a loop clamped away starts at the sample's first byte
        {1, 0x1000 + 300, 1000, 40, 40}, // a sample offset in the row wins
        {0, 0x3000 + 20, 1000, 0, 20},   // no sample before: measured from the first free address
    };
    for (const auto& c : cases) {
        Phases p;
        p.sample(0, 2, 599, 0, c.loop_length, 8);
        p.ch().previous_sample = static_cast<std::uint16_t>(c.previous);
        p.ch().trigger = trigger_sample;
        p.ch().start_offset = c.start_offset;
        // The old voice's position is split the same way address() does it, high word first here.
        p.rig.card().set_voice_register(0, 0x0A, static_cast<std::uint16_t>(c.position >> 7));
        p.rig.card().set_voice_register(0, 0x0B, static_cast<std::uint16_t>(c.position << 9));
        const Ops first = voice_part(p.start(), 0, 0);
        // The old position is read back (8A, 8B), and the voice is restarted with mode 8 within
        // the first pass itself, so no second-pass start is expected for this case.
        const Ops expected = twice("w8 00=03") + Ops{"delay", "r16 8A", "r16 8B"} +
                             address(0x0A, 0x0B, 0x2000 + c.expected_offset) + Ops{"delay"} +
                             address(0x04, 0x05, 0x2000 + 599) + address(0x02, 0x03, 0x2000) +
                             twice("w8 00=03") + twice("w8 00=08") + Ops{"delay"};
        ASSERT_GE(first.size(), expected.size());
        EXPECT_EQ(Ops(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << c.previous << " " << c.loop_length;
    }
}

TEST(VoicePhases, SameSampleWithoutANoteNeitherMovesNorRestartsAndDropsTheOffset) {
    Phases p;
    p.sample(0, 1, 999, 0, 2, 0);
    p.ch().previous_sample = 1;
    p.ch().trigger = trigger_sample;
    p.ch().start_offset = 0x200;
    // The offset alone makes trigger 0 fade, but with this trigger the fade stays silent and the
    // offset is discarded.
    EXPECT_TRUE(voice_part(p.fade(), 0).empty());
    EXPECT_EQ(voice_part(p.start(), 0), settled_volume + frequency_194);
    EXPECT_EQ(p.ch().start_offset, 0);
}

// differs: the voice is stopped while it moves and given back the voice control it had (a real card can lose
// a position write on a playing voice), so it goes on sounding or stays silent as before.
TEST(VoicePhases, SampleOffsetWithoutANoteOnlyMovesThePosition) {
    for (const std::uint16_t control : {0x00, 0x01}) { // playing once; ended
        Phases p;
        p.sample(0, 1, 999, 0, 2, 0);
        p.ch().previous_sample = 1;
        p.ch().start_offset = 0x200;
        // The control byte sits in the register word's high byte, which "r8 80" reads back and the
        // restore writes again.
        p.rig.card().set_voice_register(0, 0x00, static_cast<std::uint16_t>(control << 8));
        const Ops ops = p.start();
        const Ops first = voice_part(ops, 0, 0);
        const std::string restore = control == 0 ? "w8 00=00" : "w8 00=01";
        const Ops expected = Ops{"r8 80"} + twice("w8 00=03") + Ops{"delay"} + address(0x0A, 0x0B, 0x1200) +
                             Ops{"delay"} + twice(restore);
        ASSERT_GE(first.size(), expected.size());
        EXPECT_EQ(Ops(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
        EXPECT_TRUE(voice_part(ops, 0, 1).empty());
    }
}

// The cases fit volume × master / 64: 63 at master 64 stays 63 (0xDF), master 0 gives the silent
// 0x6D, and 32 at master 32 becomes 16 (0xCA). Equal start and end counts as downward.
TEST(VoicePhases, VolumeRampsAndScaling) {
    const struct {
        std::uint16_t volume, previous, master;
        std::uint16_t current;
        Ops ops;
    } cases[] = {
        {0, 0, 64, 0x6D60, settled_volume}, // a silent note: no ramp
        {63, 0, 64, 0x6D60, halt_ramp + Ops{"w8 07=6D", "w8 08=DF"} + twice("w8 0D=00")},
        {63, 0, 0, 0xB000, halt_ramp + Ops{"w8 07=6D", "w8 08=B0"} + twice("w8 0D=40")},
        {32, 10, 32, 0xCA00, halt_ramp + Ops{"w8 07=CA", "w8 08=CA"} + twice("w8 0D=40")}, // v 16
    };
    for (const auto& c : cases) {
        Phases p;
        p.ch().volume = c.volume;
        p.ch().previous_volume = c.previous;
        p.state.master_volume = c.master;
        p.rig.card().set_voice_register(0, 0x09, c.current);
        EXPECT_EQ(voice_part(p.start(), 0), c.ops + frequency_194) << c.volume << " " << c.master;
    }
}

TEST(VoicePhases, EmptySampleGetsNoVoice) {
    Phases p;
    p.state.samples.length[3] = 0;
    // Length 0 in the table marks the sample empty.
    p.sample(0, 3, 0xFFFF, 0, 0, 0);
    p.ch().previous_sample = 1;
    p.ch().trigger = trigger_note;
    const Ops ops = p.start();
    // Only the two stop writes to voice control remain, and nothing in either pass starts the
    // voice.
    EXPECT_EQ(only(voice_part(ops, 0, 0), "w8 00"), (Ops{"w8 00=03", "w8 00=03"}));
    EXPECT_TRUE(voice_part(ops, 0, 1).empty());
}

TEST(VoicePhases, EightChannelsLeaveTheCounterAt256) {
    Phases p;
    p.state.channel_count = 8;
    p.start();
    // 256 is 1 << 8, so the counter scales with the channel count rather than being fixed at 16.
    EXPECT_EQ(p.state.ms_counter, 256);
}

} // namespace
} // namespace player_test

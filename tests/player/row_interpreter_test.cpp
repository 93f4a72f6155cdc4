// The song engine tick by tick: the course of the song and how a cell lands in its channel.
#include <gtest/gtest.h>

#include "player/tables/note_index_table.h"
#include "player/tables/period_table.h"
#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;

// A module loaded through the routines, with the song engine run one tick at a time.
struct Song : RoutineRig {
    explicit Song(const ModuleBuilder& module) {
        load(module);
        player_reset(state);
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            player_tick(context);
    }
    std::pair<int, int> position() const { return {state.order_position, state.pattern_row}; }
    const ChannelState& channel(int c) const { return state.channels[c]; }
};

ModuleBuilder with_samples(ModuleBuilder module) {
    return module.sample(1, {.length_words = 500, .finetune = 0, .volume = 40})
        .sample(2, {.length_words = 300, .finetune = 3, .volume = 64, .loop_start = 50, .loop_length = 150})
        .sample(3, {.length_words = 200, .volume = 20, .loop_start = 0, .loop_length = 1});
}

TEST(RowInterpreter, PositionRunsOneAheadAndGrowsByOnePerRow) {
    Song song(with_samples(ModuleBuilder()).orders({0, 1}));
    EXPECT_EQ(song.position(), std::make_pair(0, 64));
    song.ticks(1);
    EXPECT_EQ(song.position(), std::make_pair(1, 1));
    int value = 64 * 1 + 1;
    for (int row = 1; row < 128; ++row) {
        song.ticks(5);
        EXPECT_EQ(song.state.order_position * 64 + song.state.pattern_row, value)
            << row; // not on other ticks
        song.ticks(1);
        EXPECT_EQ(song.state.order_position * 64 + song.state.pattern_row, ++value) << row;
        if (row == 63) {
            EXPECT_EQ(song.position(), std::make_pair(1, 64));
        }
        if (row == 64) {
            EXPECT_EQ(song.position(), std::make_pair(2, 1));
        }
    }
    // After the last row of the last entry the next row tick ends the song.
    EXPECT_EQ(song.position(), std::make_pair(2, 64));
    song.ticks(6);
    EXPECT_EQ(song.position(), std::make_pair(0, 64));
    EXPECT_EQ(song.state.paused, 1);
}

TEST(RowInterpreter, SongLength0EndsOnTheFirstTick) {
    Song song(with_samples(ModuleBuilder()).song_length(0));
    song.ticks(1);
    EXPECT_EQ(song.position(), std::make_pair(0, 64));
    EXPECT_EQ(song.state.paused, 1);
    EXPECT_EQ(song.channel(0).trigger, 0);
}

TEST(RowInterpreter, ResumeAfterTheEndPlaysFromEntry0OnTheSpeedthTick) {
    ModuleBuilder module = with_samples(ModuleBuilder()).orders({0});
    module.cell(0, 0, 1, {.sample = 1, .period = 428});
    Song song(module);
    song.ticks(1 + 63 * 6 + 6);
    ASSERT_EQ(song.state.paused, 1);
    song.state.channels[1].trigger = 0;
    song.state.paused = 0;
    song.ticks(5);
    EXPECT_EQ(song.position(), std::make_pair(0, 64));
    song.ticks(1);
    EXPECT_EQ(song.position(), std::make_pair(1, 1));
    EXPECT_EQ(song.channel(1).trigger, trigger_note);
}

TEST(RowInterpreter, BreakAndJumpPositions) {
    ModuleBuilder module = with_samples(ModuleBuilder("6CHN", 6)).orders({0, 1, 2, 3});
    module.cell(0, 2, 5, {.effect = 0xD, .param = 0x16});  // break to row 16 of entry 1
    module.cell(1, 16, 0, {.sample = 2, .period = 0x321}); // marks the row read
    module.cell(1, 17, 4, {.effect = 0xB, .param = 3});    // jump to entry 3
    module.cell(3, 0, 2, {.effect = 0xB, .param = 0x40});  // jump past the end
    Song song(module);
    song.ticks(1 + 12);
    EXPECT_EQ(song.position(), std::make_pair(1, 64));
    song.ticks(6);
    EXPECT_EQ(song.position(), std::make_pair(2, 17));
    EXPECT_EQ(song.channel(0).sample_number, 2);
    EXPECT_EQ(song.channel(0).portamento_target, period_table[3][note_index_of(0x321)]);
    song.ticks(6);
    EXPECT_EQ(song.position(), std::make_pair(3, 64));
    song.ticks(6);
    EXPECT_EQ(song.position(), std::make_pair(64, 64));
    song.ticks(6);
    EXPECT_EQ(song.position(), std::make_pair(0, 64));
    EXPECT_EQ(song.state.paused, 1);
}

TEST(RowInterpreter, JumpToItsOwnEntryInRow0KeepsThePosition) {
    ModuleBuilder module = with_samples(ModuleBuilder()).orders({0, 1});
    module.cell(1, 0, 0, {.effect = 0xB, .param = 1});
    Song song(module);
    song.ticks(1 + 63 * 6 + 6);
    EXPECT_EQ(song.position(), std::make_pair(1, 64)); // 64k + 64 both before and after
}

TEST(RowInterpreter, SpeedCommandMakesItsOwnRowLast) {
    ModuleBuilder module = with_samples(ModuleBuilder()).orders({0});
    module.cell(0, 0, 3, {.effect = 0xF, .param = 3});
    Song song(module);
    song.ticks(1);
    EXPECT_EQ(song.state.tick_countdown, 3);
    song.ticks(2);
    EXPECT_EQ(song.state.pattern_row, 1);
    song.ticks(1);
    EXPECT_EQ(song.state.pattern_row, 2);
}

TEST(RowInterpreter, CellDecoding) {
    struct Case {
        const char* what;
        Cell before; // row 0 of channel 0
        Cell cell;   // row 1
        // expected after row 1
        int trigger, sample, previous_sample, volume, period, voice_mode, end_offset, loop_offset;
    };
    const int p428_ft3 = period_table[3][12];
    const Case cases[] = {
        {"sample, no note: volume and sample values, pitch kept",
         {1, 428},
         {2, 0},
         1,
         2,
         1,
         63,
         428,
         8,
         399,
         99},
        {"note, no sample: last sample's finetune", {2, 0}, {0, 428}, 2, 2, 0, 63, p428_ft3, 8, 399, 99},
        {"note with tone portamento: target only", {1, 856}, {0, 428, 3, 0}, 0, 1, 0, 40, 856, 0, 999, 0},
        {"tone portamento with volume slide and a sample",
         {1, 856},
         {3, 428, 5, 0},
         1,
         3,
         1,
         20,
         856,
         0,
         399,
         0},
        {"loop length 2 plays once", {0, 0}, {3, 428}, 2, 3, 0, 20, 428, 0, 399, 0},
        {"sample number above 31 is no sample", {1, 0}, {0x35, 428}, 2, 1, 0, 40, 428, 0, 999, 0},
        {"12-bit period plays as note 0", {1, 0}, {0, 0xFFF}, 2, 1, 0, 40, 856, 0, 999, 0},
    };
    for (const Case& c : cases) {
        ModuleBuilder module = with_samples(ModuleBuilder()).orders({0});
        module.cell(0, 0, 0, c.before).cell(0, 1, 0, c.cell);
        Song song(module);
        song.ticks(1);
        song.state.channels[0].trigger = 0; // as the start phase leaves it
        song.ticks(6);
        const ChannelState& ch = song.channel(0);
        EXPECT_EQ(ch.trigger, c.trigger) << c.what;
        EXPECT_EQ(ch.sample_number, c.sample) << c.what;
        EXPECT_EQ(ch.previous_sample, c.previous_sample) << c.what;
        EXPECT_EQ(ch.volume, c.volume) << c.what;
        EXPECT_EQ(ch.period, c.period) << c.what;
        EXPECT_EQ(ch.frequency, frequency_for_period(static_cast<std::uint16_t>(c.period))) << c.what;
        EXPECT_EQ(ch.voice_mode, c.voice_mode) << c.what;
        EXPECT_EQ(ch.end_offset, c.end_offset) << c.what;
        EXPECT_EQ(ch.loop_offset, c.loop_offset) << c.what;
    }
}

TEST(RowInterpreter, LoopOffsetsFromLoopStart) {
    const struct {
        std::uint16_t loop_start_words, loop_length_words;
        std::uint16_t loop_offset, end_offset;
    } cases[] = {{0, 150, 0, 300}, {50, 150, 99, 399}, {0, 2, 0, 4}};
    for (const auto& c : cases) {
        ModuleBuilder module;
        module
            .sample(
                1,
                {.length_words = 500, .loop_start = c.loop_start_words, .loop_length = c.loop_length_words})
            .orders({0})
            .cell(0, 0, 0, {1, 0});
        Song song(module);
        song.ticks(1);
        EXPECT_EQ(song.channel(0).loop_offset, c.loop_offset);
        EXPECT_EQ(song.channel(0).end_offset, c.end_offset);
        EXPECT_EQ(song.channel(0).voice_mode, 8);
    }
}

TEST(RowInterpreter, FinetuneByteAbove15UsesItsLowBits) {
    ModuleBuilder module;
    module.sample(1, {.length_words = 100, .finetune = 0x13}).orders({0}).cell(0, 0, 0, {1, 428});
    Song song(module);
    song.ticks(1);
    EXPECT_EQ(song.channel(0).finetune_row, 3);
    EXPECT_EQ(song.channel(0).period, period_table[3][12]);
}

// After a vibrato left the frequency off the period, the next row puts it back only for commands from 7 up
// (but not 0xE with 0xC0..0xDF).
TEST(RowInterpreter, FrequencyResetByTheNextRowsEffect) {
    const struct {
        int effect, param;
        bool reset;
    } cases[] = {{0, 0, false},     {4, 0x11, false},   {6, 0, false},      {7, 0, true},
                 {0xC, 0x20, true}, {0xE, 0xC5, false}, {0xE, 0xD0, false}, {0xE, 0xB0, true},
                 {0xE, 0xE0, true}, {0xF, 0, true}};
    for (const auto& c : cases) {
        ModuleBuilder module = with_samples(ModuleBuilder()).orders({0});
        module.cell(0, 0, 0, {1, 428, 4, 0x8F}).cell(0, 1, 0, {0, 0, c.effect, c.param});
        Song song(module);
        song.ticks(6);
        const std::uint16_t vibrato_frequency = song.channel(0).frequency;
        ASSERT_NE(vibrato_frequency, frequency_for_period(428));
        song.ticks(1);
        EXPECT_EQ(song.channel(0).frequency == frequency_for_period(428), c.reset)
            << c.effect << " " << c.param;
    }
}

TEST(RowInterpreter, ObserverSeesTheRowWithItsEffectsApplied) {
    ModuleBuilder module = with_samples(ModuleBuilder()).orders({0});
    module.cell(0, 0, 2, {1, 428, 0xC, 0x10});
    Song song(module);
    struct Seen {
        int calls = 0;
        int volume = -1;
        int row = -1;
    } seen;
    song.context.row_observer = [](void* context, const PlayerState& state) {
        auto& s = *static_cast<Seen*>(context);
        ++s.calls;
        if (s.calls == 1) s.volume = state.channels[2].volume, s.row = state.pattern_row;
    };
    song.context.row_observer_context = &seen;
    song.ticks(12);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.volume, 0x10);
    EXPECT_EQ(seen.row, 1);
}

TEST(RowInterpreter, RowOfSixChannelsAcrossA64KiBBoundaryIsReadWhole) {
    // Pattern 42 of six channels starts at 64,512; its row 42 spans bytes 65,520..65,543.
    ModuleBuilder module = with_samples(ModuleBuilder("6CHN", 6));
    module.orders({42}).cell(42, 42, 5, {.sample = 1, .period = 428, .effect = 0xC, .param = 0x21});
    module.cell(42, 41, 0, {.effect = 0xF, .param = 1});
    Song song(module);
    song.state.break_row = 41;
    song.ticks(2);
    EXPECT_EQ(song.channel(5).sample_number, 1);
    EXPECT_EQ(song.channel(5).period, 428);
    EXPECT_EQ(song.channel(5).volume, 0x21);
}

} // namespace
} // namespace player_test

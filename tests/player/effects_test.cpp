// The effects on one channel record, row tick and the ticks after it.
#include <gtest/gtest.h>

#include "player/effects.h"
#include "player/player_context.h"
#include "player/tables/period_table.h"

namespace player_test {
namespace {

using namespace player;

struct Channel {
    PlayerState state;
    ChannelState& ch = state.channels[0];
    Channel() {
        player_reset(state);
        state.channel_count = 1;
    }
    // The row tick of effect e with parameter p as the row interpreter runs it, after the cell set up the
    // channel; then `ticks` tick-time steps.
    void row(int e, int p, int ticks = 0) {
        ch.arpeggio_step = 0;
        ch.effect_command = static_cast<std::uint8_t>(e);
        ch.effect_param = static_cast<std::uint8_t>(p);
        row_effect_table[e](state, ch, ch.effect_command, ch.effect_param);
        for (int i = 0; i < ticks; ++i)
            tick_effects(state);
    }
    void note(int n, int finetune = 0) {
        ch.finetune_row = static_cast<std::uint16_t>(finetune);
        ch.period = period_table[finetune][n];
        ch.frequency = frequency_for_period(ch.period);
        ch.portamento_target = ch.period;
        ch.vibrato_position = 0;
    }
};

std::uint16_t frequency_of_note(int n, int finetune = 0) {
    return frequency_for_period(period_table[finetune][n]);
}

TEST(Effects, ArpeggioPlaysTheNoteAndItsTwoRaisedSteps) {
    Channel c;
    c.note(10);
    c.row(0, 0x37);
    EXPECT_EQ(c.ch.frequency, frequency_of_note(10)); // the row tick keeps the note's frequency
    std::vector<std::uint16_t> heard;
    for (int tick = 0; tick < 5; ++tick) {
        tick_effects(c.state);
        heard.push_back(c.ch.frequency);
    }
    EXPECT_EQ(heard,
              (std::vector<std::uint16_t>{frequency_of_note(13), frequency_of_note(17), frequency_of_note(10),
                                          frequency_of_note(13), frequency_of_note(17)}));
    EXPECT_EQ(c.ch.period, period_table[0][10]);
}

TEST(Effects, ArpeggioCapsAtNote35AndUsesTheNoteOfASlidPeriod) {
    Channel capped;
    capped.note(30);
    capped.row(0, 0xF0);
    EXPECT_EQ(capped.ch.arpeggio_periods[1], period_table[0][35]);
    EXPECT_EQ(capped.ch.arpeggio_periods[2], period_table[0][30]);

    Channel slid;
    slid.note(12);
    slid.ch.period = 420; // between notes 12 (428) and 13 (404): counts as note 12
    slid.row(0, 0x12);
    EXPECT_EQ(slid.ch.arpeggio_periods, (std::array<std::uint16_t, 3>{428, 404, 381}));

    Channel low; // a period above the note table's reach counts as note 0
    low.note(0, 8);
    low.row(0, 0x01);
    EXPECT_EQ(low.ch.arpeggio_periods, (std::array<std::uint16_t, 3>{907, 907, 856}));
}

TEST(Effects, SlidesStopAtTheirRowsBounds) {
    const struct {
        int effect, param, start_period, finetune, ticks, end_period;
    } cases[] = {
        {1, 0x10, 120, 0, 1, 113}, {2, 0x20, 850, 0, 1, 856}, {1, 0x02, 300, 0, 5, 290},
        {2, 0x03, 300, 0, 5, 315}, {1, 0xFF, 200, 7, 1, 108}, {2, 0xFF, 800, 8, 1, 907},
        {1, 0x00, 300, 0, 3, 300},
    };
    for (const auto& k : cases) {
        Channel c;
        c.note(0, k.finetune);
        c.ch.period = static_cast<std::uint16_t>(k.start_period);
        c.ch.frequency = 0;
        c.row(k.effect, k.param, k.ticks);
        EXPECT_EQ(c.ch.period, k.end_period) << k.effect << " " << k.param;
        EXPECT_EQ(c.ch.frequency, frequency_for_period(static_cast<std::uint16_t>(k.end_period)));
    }
}

TEST(Effects, TonePortamentoSpeedIsRememberedAndStopsAtTheTarget) {
    Channel remembered;
    remembered.note(12);
    remembered.row(3, 0x08);
    remembered.ch.portamento_target = 300;
    remembered.row(3, 0x00, 2);
    EXPECT_EQ(remembered.ch.period, 428 - 16);
    EXPECT_EQ(remembered.ch.effect_param, 0x08);

    Channel never;
    never.note(12);
    never.ch.portamento_target = 300;
    never.row(3, 0x00, 3);
    EXPECT_EQ(never.ch.period, 428);

    Channel overshoot;
    overshoot.ch.period = 400;
    overshoot.ch.portamento_target = 410;
    overshoot.row(3, 0x10, 1);
    EXPECT_EQ(overshoot.ch.period, 410);

    Channel down;
    down.ch.period = 420;
    down.ch.portamento_target = 410;
    down.row(3, 0x30, 1);
    EXPECT_EQ(down.ch.period, 410);
}

TEST(Effects, VibratoTakesOrRemembersSpeedAndDepth) {
    const struct {
        int earlier, param;
        std::uint8_t speed, depth;
    } cases[] = {{0x4F, 0x00, 4, 15}, {0x2F, 0x40, 4, 15}, {0x4F, 0x05, 4, 5}, {0x00, 0x00, 0, 0}};
    for (const auto& k : cases) {
        Channel c;
        c.row(4, k.earlier);
        c.row(4, k.param);
        EXPECT_EQ(c.ch.vibrato_speed, k.speed << 4) << k.param;
        EXPECT_EQ(c.ch.vibrato_depth, k.depth) << k.param;
        EXPECT_EQ(c.ch.effect_param, k.speed << 4 | k.depth) << k.param;
    }
}

TEST(Effects, VibratoOffsetsFollowTheSineTable) {
    const struct {
        std::uint8_t position_before, speed, depth;
        int offset; // signed change of the period heard
    } cases[] = {
        {0x3C, 1, 15, -29},                  // position 64 is the top of the sine (255): 255 * 15 >> 7
        {0x3C, 1, 1, -1},   {0x10, 1, 1, 0}, // position 20, entry 5 (120): 120 >> 7
        {0xBC, 1, 15, +29},                  // the second half raises the period
        {0xFC, 1, 15, 0},                    // back at 0
    };
    for (const auto& k : cases) {
        Channel c;
        c.note(12);
        c.ch.vibrato_position = k.position_before;
        c.row(4, k.speed << 4 | k.depth, 1);
        EXPECT_EQ(c.ch.frequency, frequency_for_period(static_cast<std::uint16_t>(428 + k.offset)))
            << int(k.position_before) << " " << int(k.depth);
        EXPECT_EQ(c.ch.period, 428);
    }
    Channel first; // the position advances before it is used
    first.note(12);
    first.row(4, 0x4F, 1);
    EXPECT_EQ(first.ch.vibrato_position, 16);
    Channel bounded; // limited to the row's bounds, compared unsigned
    bounded.note(35);
    bounded.ch.vibrato_position = 0x3C;
    bounded.row(4, 0x1F, 1);
    EXPECT_EQ(bounded.ch.frequency, frequency_for_period(113));
}

TEST(Effects, VolumeSlideAndSetVolume) {
    const struct {
        int effect, param, volume, ticks, result;
    } cases[] = {{0xA, 0x09, 5, 1, 0},   {0xA, 0x90, 60, 1, 63}, {0xA, 0x99, 30, 3, 30},
                 {0xA, 0x3F, 40, 1, 28}, {0xC, 0x40, 10, 0, 63}, {0xC, 0xFF, 10, 0, 63},
                 {0xC, 0x3F, 10, 0, 63}, {0xC, 0x00, 10, 0, 0},  {5, 0x20, 10, 2, 14},
                 {6, 0x02, 10, 2, 6}};
    for (const auto& k : cases) {
        Channel c;
        c.ch.volume = static_cast<std::uint16_t>(k.volume);
        c.row(k.effect, k.param, k.ticks);
        EXPECT_EQ(c.ch.volume, k.result) << k.effect << " " << k.param;
    }
}

TEST(Effects, SampleOffsetIsLimitedByTheSamplesEnd) {
    const struct {
        int param;
        std::uint16_t end_offset, start_offset;
    } cases[] = {{0x80, 1000, 999}, {0x80, 40000, 32768}, {0x01, 1000, 256}, {0x00, 1000, 0}, {0x10, 0, 0}};
    for (const auto& k : cases) {
        Channel c;
        c.ch.end_offset = k.end_offset;
        c.row(9, k.param);
        EXPECT_EQ(c.ch.start_offset, k.start_offset) << k.param << " " << k.end_offset;
    }
}

TEST(Effects, PatternBreakReadsTwoDecimalDigits) {
    const struct {
        int param, row;
    } cases[] = {{0x32, 32}, {0x99, 63}, {0x64, 63}, {0x1F, 25}, {0x00, 0}, {0x5E, 63}, {0x5F, 63}};
    for (const auto& k : cases) {
        Channel c;
        c.row(0xD, k.param);
        EXPECT_EQ(c.state.break_row, k.row) << k.param;
        EXPECT_EQ(c.state.pattern_row, 63);
    }
}

TEST(Effects, JumpAndBreakInOneRow) {
    Channel c;
    c.row(0xB, 5);
    c.row(0xD, 0x12);
    EXPECT_EQ(c.state.order_position, 5);
    EXPECT_EQ(c.state.break_row, 12);
    EXPECT_EQ(c.state.pattern_row, 63);
}

TEST(Effects, SpeedAndTempo) {
    const struct {
        int param;
        std::uint16_t speed, countdown;
        std::uint32_t increment;
    } cases[] = {{0x01, 1, 1, 0},          {0x1F, 31, 31, 0},         {0x00, 6, 1, 0},
                 {0x20, 6, 1, 51'539'607}, {0x7D, 6, 1, 214'748'364}, {0xFF, 6, 1, 438'086'664}};
    for (const auto& k : cases) {
        Channel c;
        c.state.tick_accumulator = 1234;
        c.row(0xF, k.param);
        EXPECT_EQ(c.state.speed, k.speed) << k.param;
        EXPECT_EQ(c.state.tick_countdown, k.countdown) << k.param;
        EXPECT_EQ(c.state.tick_increment, k.increment) << k.param;
        EXPECT_EQ(c.state.tick_accumulator, 1234u);
    }
}

TEST(Effects, NoTickTimeActionForEffects7To0xFOtherThan0xA) {
    for (int effect : {7, 8, 9, 0xB, 0xC, 0xD, 0xE, 0xF}) {
        Channel c;
        c.note(12);
        c.ch.volume = 30;
        c.ch.frequency = 123;
        c.ch.effect_command = static_cast<std::uint8_t>(effect);
        c.ch.effect_param = 0x77;
        const PlayerState before = c.state;
        tick_effects(c.state);
        EXPECT_EQ(c.ch.frequency, 123) << effect;
        EXPECT_EQ(c.ch.period, 428) << effect;
        EXPECT_EQ(c.ch.volume, 30) << effect;
        EXPECT_EQ(c.state.order_position, before.order_position);
        EXPECT_EQ(c.state.break_row, before.break_row);
    }
}

TEST(Effects, TickStepKeepsVolumeAndCountsArpeggioStepsForEveryChannel) {
    Channel c;
    c.state.channel_count = 2;
    c.state.channels[1].volume = 17;
    std::vector<int> steps;
    for (int tick = 0; tick < 4; ++tick) {
        tick_effects(c.state);
        steps.push_back(c.state.channels[1].arpeggio_step);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(c.state.channels[1].previous_volume, 17);
}

} // namespace
} // namespace player_test

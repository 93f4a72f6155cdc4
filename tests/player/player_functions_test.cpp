// The entry point and the four small functions.
#include <gtest/gtest.h>

#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;

TEST(PlayerFunctions, SetVolumeClampsTo63AndDefaultsToFullScale) {
    PlayerRig rig;
    EXPECT_EQ(rig.state().master_volume, 64);
    const struct {
        std::uint16_t argument;
        std::uint16_t stored;
    } cases[] = {{64, 63}, {65535, 63}, {0, 0}, {40, 40}, {63, 63}};
    for (const auto& c : cases) {
        rig.call(player_set_volume_function, c.argument);
        EXPECT_EQ(rig.state().master_volume, c.stored) << c.argument;
    }
}

TEST(PlayerFunctions, FunctionNumberPastTheTableIsRefusedWithoutEffect) {
    PlayerRig rig;
    const std::uint64_t accesses_before = rig.card().ops().size();
    for (std::uint32_t function : {8u, 9u, 255u, 0xFFFFFFFFu}) {
        const PlayerResult result = rig.call(function, 50);
        EXPECT_TRUE(result.carry) << function;
        EXPECT_EQ(result.value, 0u);
    }
    EXPECT_EQ(rig.card().ops().size(), accesses_before);
    EXPECT_EQ(rig.state().master_volume, 64);
    EXPECT_EQ(rig.state().paused, 0);
}

TEST(PlayerFunctions, PauseAndResumeOnlyFlipTheFlag) {
    PlayerRig rig;
    rig.call(player_pause_function);
    EXPECT_EQ(rig.state().paused, 1);
    rig.call(player_resume_function);
    EXPECT_EQ(rig.state().paused, 0);
}

TEST(PlayerFunctions, PositionRightAfterStartIsOrder0Row64) {
    PlayerRig rig;
    rig.detect_and_load(ModuleBuilder().sample(1, {.length_words = 100}).orders({0}));
    rig.call(player_start_function);
    const PlayerResult position = rig.call(player_get_position_function);
    EXPECT_FALSE(position.carry);
    EXPECT_EQ(position.value, 0u);
    EXPECT_EQ(position.value2, 64u);
    rig.call(player_stop_function);
}

TEST(PlayerFunctions, PositionReadLeavesTheInterruptFlagAsItWas) {
    PlayerRig rig;
    for (bool enabled : {false, true}) {
        enabled ? rig.hw().sti() : rig.hw().cli();
        rig.call(player_get_position_function);
        EXPECT_EQ((rig.hw().read_flags() & 0x200) != 0, enabled);
    }
}

TEST(PlayerFunctions, ResetBuildsTheFrequencyTableForPeriods108To908Only) {
    PlayerState state;
    state.channels[5].volume = 40;
    state.channels[5].frequency = 300;
    state.channels[5].period = 428;
    state.break_row = 12;
    state.paused = 1;
    player_reset(state);
    const struct {
        std::uint16_t period;
        std::uint16_t entry;
    } cases[] = {{107, 0}, {108, 770}, {113, 736}, {428, 194}, {856, 97}, {908, 91}};
    for (const auto& c : cases)
        EXPECT_EQ(state.frequency_table[c.period], c.entry) << c.period;
    EXPECT_EQ(frequency_lookup(state.frequency_table, 909), 0);
    EXPECT_EQ(frequency_lookup(state.frequency_table, 4095), 0);
    EXPECT_EQ(state.pattern_row, 64);
    EXPECT_EQ(state.speed, 6);
    EXPECT_EQ(state.tick_countdown, 1);
    EXPECT_EQ(state.channels[5].volume, 0);
    EXPECT_EQ(state.channels[5].frequency, 0);
    EXPECT_EQ(state.channels[5].period, 428); // everything else is left alone
    EXPECT_EQ(state.break_row, 12);
    EXPECT_EQ(state.paused, 1);
}

} // namespace
} // namespace player_test

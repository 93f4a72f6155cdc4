// The timer hook, the tick accumulator, the phases that follow each tick, and the tempo rule.
#include <gtest/gtest.h>

#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;

// What one timer interrupt did, read from the player's state and the card afterwards.
enum class Did { nothing, tick, fade, start };

struct ClockRig {
    PlayerRig rig;
    explicit ClockRig(
        ModuleBuilder module = ModuleBuilder().sample(1, {.length_words = 100}).orders({0, 0, 0})) {
        rig.detect_and_load(module);
    }
    Did step() {
        rig.card().clear_log();
        rig.next_interrupt();
        const std::vector<std::string> ops = rig.card().ops();
        if (rig.state().ms_counter == 0) return Did::tick;
        if (!ops.empty() && rig.state().ms_counter == 4) return Did::fade;
        if (!ops.empty() && rig.state().ms_counter == 1u << rig.state().channel_count) return Did::start;
        return Did::nothing;
    }
    // Interrupt numbers (1-based, counted from player_start) on which `what` happened, up to `count`.
    std::vector<int> when(Did what, int count) {
        std::vector<int> numbers;
        for (int n = 1; n <= count; ++n)
            if (step() == what) numbers.push_back(n);
        return numbers;
    }
};

TEST(TickClock, StartHooksTheTimerAt1000Hz) {
    ClockRig clock;
    const std::uint32_t old_vector = clock.rig.hw().peek32({0x20, 0});
    clock.rig.call(player_start_function);
    const PlayerState& state = clock.rig.state();
    EXPECT_EQ(clock.rig.pc().pit().divisor(), 1193u);
    EXPECT_EQ((static_cast<std::uint32_t>(state.saved_timer_vector.segment) << 16) |
                  state.saved_timer_vector.offset,
              old_vector);
    EXPECT_EQ(clock.rig.hw().peek16({0x20, 0}), timer_isr_offset);
    EXPECT_EQ(clock.rig.hw().peek16({0x22, 0}), clock.rig.hw().program_segments().image);
    EXPECT_EQ(state.tick_increment, 214'748'364u);
    EXPECT_EQ(state.ms_counter, 20);
    EXPECT_EQ(clock.rig.card().mix_control(), 1);
    EXPECT_NE(clock.rig.hw().read_flags() & 0x200, 0);
}

TEST(TickClock, TicksOnThe21stInterruptAndEvery20thThenPhasesFourAndFiveLater) {
    ClockRig ticks, fades, starts;
    for (ClockRig* clock : {&ticks, &fades, &starts})
        clock->rig.call(player_start_function);
    EXPECT_EQ(ticks.when(Did::tick, 81), (std::vector<int>{21, 41, 61, 81}));
    EXPECT_EQ(fades.when(Did::fade, 81), (std::vector<int>{25, 45, 65}));
    EXPECT_EQ(starts.when(Did::start, 81), (std::vector<int>{26, 46, 66}));
}

TEST(TickClock, TempoRule) {
    const struct {
        std::uint16_t tempo;
        std::uint32_t increment;
    } cases[] = {{125, 214'748'364}, {126, 214'748'364}, {127, 214'748'364},
                 {128, 219'043'332}, {32, 51'539'607},   {255, 438'086'664}};
    for (const auto& c : cases)
        EXPECT_EQ(tick_increment_for_tempo(c.tempo), c.increment) << c.tempo;
}

TEST(TickClock, Tempo32TicksEvery83Or84Interrupts) {
    ModuleBuilder module;
    module.orders({0}).cell(0, 0, 0, {.effect = 0xF, .param = 0x20});
    ClockRig clock(module);
    clock.rig.call(player_start_function);
    const std::vector<int> ticks = clock.when(Did::tick, 21 + 84 * 6);
    ASSERT_GE(ticks.size(), 6u);
    EXPECT_EQ(ticks[0], 21);
    EXPECT_EQ(ticks[1], 101); // the new rate goes on from the fraction the old one left
    for (std::size_t i = 2; i < ticks.size(); ++i) {
        const int gap = ticks[i] - ticks[i - 1];
        EXPECT_TRUE(gap == 83 || gap == 84) << gap;
    }
}

TEST(TickClock, PausedTicksAreDroppedAndResumeTicksOnTheNextCarry) {
    ClockRig clock;
    clock.rig.call(player_pause_function); // before start: the flag survives it
    clock.rig.call(player_start_function);
    EXPECT_TRUE(clock.when(Did::tick, 100).empty());
    const PlayerResult held = clock.rig.call(player_get_position_function);
    EXPECT_EQ(held.value, 0u);
    EXPECT_EQ(held.value2, 64u);
    clock.rig.call(player_resume_function); // the 101st interrupt carries, as the 21st, 41st ... did
    EXPECT_EQ(clock.when(Did::tick, 20), (std::vector<int>{1}));
    EXPECT_EQ(clock.rig.call(player_get_position_function).value2, 1u);
}

TEST(TickClock, StopGivesTheTimerBackAndSilencesTheVoices) {
    ClockRig clock;
    const std::uint32_t old_vector = clock.rig.hw().peek32({0x20, 0});
    const std::uint16_t patterns = clock.rig.state().pattern_memory;
    clock.rig.call(player_start_function);
    clock.rig.interrupts(50);
    clock.rig.card().clear_log();
    clock.rig.call(player_stop_function);
    EXPECT_EQ(clock.rig.hw().peek32({0x20, 0}), old_vector);
    EXPECT_EQ(clock.rig.pc().pit().divisor(), 65536u);
    EXPECT_EQ(clock.rig.card().mix_control(), 1);
    std::vector<std::string> expected;
    for (int voice = 13; voice >= 0; --voice) {
        expected.push_back("v " + std::to_string(voice));
        expected.insert(expected.end(), {"w8 00=03", "delay", "w8 00=03"});
    }
    std::vector<std::string> ops = clock.rig.card().ops();
    ops.erase(ops.begin()); // the mix control write
    EXPECT_EQ(ops, expected);
    for (const auto& block : clock.rig.pc().dos().blocks()) {
        if (block.segment == patterns) {
            EXPECT_FALSE(block.used);
        }
    }
    // The system's own handler counts the day again, 18.2 times a second.
    const std::uint32_t day_before = clock.rig.hw().peek32({0x6C, 0x40});
    clock.rig.pc().advance(machine::microseconds(1'000'000));
    EXPECT_NEAR(static_cast<double>(clock.rig.hw().peek32({0x6C, 0x40}) - day_before), 18.2, 1.0);
}

// A timer interrupt that arrives while a voice phase runs only counts; a carry it brings is run as a tick
// once the phase is over, so the number of ticks stays what the accumulator says.
TEST(TickClock, NestedInterruptsWaitForTheRunningWork) {
    ClockRig clock;
    clock.rig.call(player_start_function);
    clock.rig.interrupts(25); // up to the fade phase of the first tick
    int raised = 0;
    clock.rig.card().on_access = [&] {
        // Seventeen extra interrupts land inside the start phase (the 27th to 43rd); the 41st carries.
        machine::Pic& pic = clock.rig.pc().pic();
        if (raised < 17 && (pic.requests() & 1) == 0) {
            pic.raise(0);
            ++raised;
        }
    };
    clock.rig.card().clear_log();
    clock.rig.next_interrupt(); // the start phase, with the extra interrupts nested in it
    clock.rig.card().on_access = nullptr;
    const std::vector<std::string> ops = clock.rig.card().ops();
    // The start phase ran through its channels once, in order, and the waiting tick after it.
    EXPECT_EQ(only(ops, "v "),
              (std::vector<std::string>{"v 0", "v 1", "v 2", "v 3", "v 0", "v 1", "v 2", "v 3"}));
    EXPECT_EQ(clock.rig.state().ms_counter, 0); // the tick that waited ran last
    EXPECT_EQ(clock.rig.state().pending_ticks, 0);
    EXPECT_EQ(clock.rig.state().tick_countdown, 5); // a row tick and one more at speed 6
}

// A second timer interrupt already waiting when the first sends its end-of-interrupt (a slow PC, or one
// busy with interrupts off) must find the first one's count done: on a real processor an interrupt
// between the load and the store of a count would lose one. So by the time the fade phase of the fourth
// interrupt after the tick reaches the card, both interrupts have counted and the second has only noted
// that the start phase is due.
TEST(TickClock, AnInterruptWaitingAtTheEndOfInterruptCountsAfterTheOneInProgress) {
    ClockRig clock;
    clock.rig.call(player_start_function);
    clock.rig.interrupts(24); // the tick came on the 21st: the next interrupt is the fade phase's
    struct EndOfInterruptBringsAnother : machine::PortDevice {
        machine::Pic& pic;
        bool armed = true;
        explicit EndOfInterruptBringsAnother(machine::Pic& p) : pic(p) {}
        std::uint8_t read8(std::uint16_t port) override { return pic.read8(port); }
        void write8(std::uint16_t port, std::uint8_t value) override {
            pic.write8(port, value);
            if (port == machine::Pic::command_port && armed) {
                armed = false;
                pic.raise(0);
            }
        }
    } second_interrupt(clock.rig.pc().pic());
    clock.rig.pc().bus().claim(machine::Pic::command_port, &second_interrupt);
    std::vector<int> counts_at_card_access;
    clock.rig.card().on_access = [&] { counts_at_card_access.push_back(clock.rig.state().ms_counter); };
    clock.rig.next_interrupt();
    clock.rig.card().on_access = nullptr;
    clock.rig.pc().bus().claim(machine::Pic::command_port, &clock.rig.pc().pic());
    ASSERT_FALSE(counts_at_card_access.empty());
    EXPECT_EQ(counts_at_card_access.front(), 5) << "the fade phase began before the second interrupt counted";
    EXPECT_EQ(clock.rig.state().ms_counter, 1u << clock.rig.state().channel_count)
        << "the start phase ran after it";
}

} // namespace
} // namespace player_test

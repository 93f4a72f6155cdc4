// Refresh rates, the retrace and the input status register that reports it.
#include "machine/pc.h"
#include "tests/vga/vga_rig.h"

namespace vga_test {
namespace {

using machine::units_per_second;

struct RateCase {
    std::uint8_t mode;
    std::uint64_t frames; // a whole number of seconds' worth at the mode's rate
    std::uint64_t seconds;
    std::uint64_t lines_per_frame;
    std::uint64_t line_rate_num; // scan lines per second, as a fraction
    std::uint64_t line_rate_den;
};

class RefreshRate : public ::testing::TestWithParam<RateCase> {};

// Retraces are computed from their number, so even after a long run the last one falls exactly where
// the rate puts it; and each retrace lasts two scan lines.
TEST_P(RefreshRate, LongRunLandsExactlyAndRetraceLastsTwoLines) {
    const RateCase c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(c.mode));
    const Ticks end = c.seconds * units_per_second;
    rig.run_until(end);

    EXPECT_EQ(rig.adapter.frames(), c.frames);
    ASSERT_EQ(rig.sink.frames.size(), c.frames);
    EXPECT_EQ(rig.sink.frames.back().time, end);
    EXPECT_EQ(rig.sink.frames.back().number, c.frames);
    EXPECT_EQ(rig.adapter.frame_start(c.frames), end);
    EXPECT_TRUE(rig.adapter.in_retrace());

    const Ticks two_lines = 2 * units_per_second * c.line_rate_den / c.line_rate_num;
    const Ticks retrace_end = rig.adapter.next_event();
    EXPECT_NEAR(static_cast<double>(retrace_end - end), static_cast<double>(two_lines), 1.0);
    rig.run_until(retrace_end);
    EXPECT_FALSE(rig.adapter.in_retrace());
}

INSTANTIATE_TEST_SUITE_P(Modes, RefreshRate,
                         ::testing::Values(RateCase{0x03, 70'086, 1'000, 449, 70'086 * 449, 1'000},
                                           RateCase{0x0D, 70'086, 1'000, 449, 70'086 * 449, 1'000},
                                           RateCase{0x12, 5'994, 100, 525, 5'994 * 525, 100}));

TEST(Retrace, StatusBitFollowsTimeAndStableUntilNamesTheNextToggle) {
    Rig rig;
    const Ticks start = rig.adapter.next_event();
    rig.run_until(start - 1);
    EXPECT_EQ(rig.adapter.read8(0x3DA) & 0x09, 0x00);
    EXPECT_EQ(rig.adapter.stable_until(0x3DA), start);

    rig.run_until(start);
    EXPECT_EQ(rig.adapter.read8(0x3DA) & 0x09, 0x09);
    const Ticks end = rig.adapter.stable_until(0x3DA);
    EXPECT_GT(end, start);

    rig.run_until(end - 1);
    EXPECT_EQ(rig.adapter.read8(0x3DA) & 0x08, 0x08);
    rig.run_until(end);
    EXPECT_EQ(rig.adapter.read8(0x3DA) & 0x09, 0x00);
    EXPECT_EQ(rig.adapter.stable_until(0x3DA), rig.adapter.frame_start(2));
    // Ports that change only when written are never skipped over.
    EXPECT_EQ(rig.adapter.stable_until(0x3C9), 0u);
}

TEST(Retrace, ModeSetRestartsTheScanAtTheNewRate) {
    Rig rig;
    rig.next_retrace();
    const Ticks first = rig.clock.now();
    const Ticks mode_set = first + units_per_second / 200; // mid-frame
    rig.run_until(mode_set);
    ASSERT_TRUE(rig.adapter.set_mode(0x12));
    EXPECT_FALSE(rig.adapter.in_retrace());
    constexpr machine::Rate rate_60hz{5'994, 100};
    EXPECT_EQ(rig.adapter.next_event(), mode_set + rate_60hz.time_of(1));
    rig.run_until(mode_set + 100 * units_per_second);
    EXPECT_EQ(rig.adapter.frames(), 1u + 5'994u);
    // Frames before the change keep the times they had.
    EXPECT_EQ(rig.adapter.frame_start(1), first);
    EXPECT_EQ(rig.adapter.frame_start(1 + 5'994), mode_set + 100 * units_per_second);
}

// The program's retrace wait on the real machine: the poll loop is skipped over, and the program sees
// the retrace within one port access of its start.
TEST(Retrace, WaitOnTheMachineSkipsToTheRetrace) {
    machine::Pc pc;
    for (int frame = 1; frame <= 3; ++frame) {
        int polls = 0;
        while (pc.in8(0x3DA) & 0x08)
            ++polls;
        while (!(pc.in8(0x3DA) & 0x08))
            ++polls;
        EXPECT_LT(polls, 8) << "frame " << frame;
        EXPECT_EQ(pc.vga().frames(), static_cast<std::uint64_t>(frame));
        const Ticks seen_at = pc.now() - machine::port_access_cost; // the read that saw the bit
        EXPECT_GE(seen_at, pc.vga().frame_start(frame));
        EXPECT_LT(seen_at - pc.vga().frame_start(frame), machine::port_access_cost) << "frame " << frame;
    }
}

} // namespace
} // namespace vga_test

#include <gtest/gtest.h>

#include <vector>

#include "machine/pc.h"

namespace machine {
namespace {

TEST(VirtualClock, RatesLandOnExactTimesWithoutDrift) {
    // The n-th event of a rational rate is computed from n, so an hour of events ends exactly on time.
    const Rate pit{pit_input_hz, 1193};
    EXPECT_EQ(pit.time_of(1'193'182), 1193 * units_per_second);
    const Rate frames{70086, 1000};
    EXPECT_EQ(frames.time_of(70086 * 3600), 1000 * 3600 * units_per_second);
    EXPECT_EQ((Rate{audio_hz, 1}.time_of(44100 * 60)), 60 * units_per_second);
    // Longer than a show: the conversions must not wrap where a 64-bit product would (about 350 s).
    EXPECT_EQ(microseconds(3'600'000'000), 3600 * units_per_second);
    EXPECT_EQ(nanoseconds(3'600'000'000'000), 3600 * units_per_second);
    for (Ticks t : {Ticks{1}, units_per_second / 3, frames.time_of(12345), frames.time_of(12345) + 1}) {
        const std::uint64_t n = frames.count_before(t);
        EXPECT_LT(frames.time_of(n - 1), t);
        EXPECT_GE(frames.time_of(n), t);
    }
}

TEST(Pit, InterruptRateFollowsTheDivisorOverALongRun) {
    Pc pc;
    const std::uint64_t before = pc.pit().interrupts_raised();
    pc.out8(Pit::control_port, 0x36);
    pc.out8(Pit::channel0_port, 0xA9);
    pc.out8(Pit::channel0_port, 0x04); // 1,193: about 1,000.15 Hz
    const Ticks start = pc.now();
    pc.advance(1000 * units_per_second);
    const std::uint64_t raised = pc.pit().interrupts_raised() - before;
    // Exactly floor(1000 s × 1,193,182 / 1,193) edges after the divisor was loaded.
    EXPECT_EQ(raised, (pc.now() - start) / (1193 * units_per_pit_clock));
    EXPECT_EQ(raised, 1'000'152u);
}

TEST(Pit, BiosTimerCountsTheDaysTicksAtPowerOnRate) {
    Pc pc;
    pc.advance(10 * units_per_second);
    // 1,193,182 / 65,536 = 18.2065 Hz
    EXPECT_EQ(pc.memory().read32(0x46C), 182u);
}

TEST(Keyboard, DataPortHoldsTheLastScheduledCode) {
    Pc pc;
    pc.keyboard().schedule({{units_per_second, 0x4C}, {2 * units_per_second, 0xCC}});
    EXPECT_EQ(pc.in8(KeyboardController::data_port), 0x00);
    pc.advance(units_per_second + 1);
    EXPECT_EQ(pc.in8(KeyboardController::data_port), 0x4C);
    pc.advance(units_per_second);
    EXPECT_EQ(pc.in8(KeyboardController::data_port), 0xCC);
}

// The machine asks its devices for their next event only when the earliest one it knows of is due; a timer
// reprogrammed or a key scheduled meanwhile must still come at its own time, not at that later one.
TEST(TimedDevices, AnEventMovedEarlierComesAtItsOwnTime) {
    Pc pc;
    pc.advance(microseconds(100)); // the earliest known event is now the first retrace, milliseconds away
    const std::uint64_t before = pc.pit().interrupts_raised();
    pc.out8(Pit::control_port, 0x36);
    pc.out8(Pit::channel0_port, 100);
    pc.out8(Pit::channel0_port, 0); // 100 clocks: 83.8 µs
    pc.advance(microseconds(90));
    EXPECT_EQ(pc.pit().interrupts_raised() - before, 1u);

    pc.keyboard().schedule({{pc.now() + microseconds(5), 0x4C}});
    pc.advance(microseconds(6));
    EXPECT_EQ(pc.keyboard().last_scan_code(), 0x4C);
}

// A block copy to display memory lets the machine's events happen between the same stores as single
// stores would: an interrupt sees exactly as many bytes written either way, and time ends the same.
struct CopyWatcher {
    Pc* pc;
    std::vector<int> written_at_interrupt;
    static void handler(void* context) {
        auto* self = static_cast<CopyWatcher*>(context);
        const auto& plane = self->pc->vga().plane(0);
        int written = 0;
        while (written < 0x10000 && plane[written] != 0)
            ++written;
        self->written_at_interrupt.push_back(written);
        self->pc->out8(Pic::command_port, 0x20);
    }
};

TEST(TimedDevices, ABlockCopyMeetsEventsBetweenTheSameStoresAsSingleStores) {
    std::vector<std::uint8_t> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + i % 255);
    const auto run = [&bytes](bool as_block) {
        Pc pc;
        pc.set_video_mode(0x0D);
        CopyWatcher watcher{&pc, {}};
        pc.install_routine(0x1234, 0x0010, &CopyWatcher::handler, &watcher);
        pc.memory().write32(8 * 4, 0x1234'0010);
        pc.memory().write32(9 * 4, 0x1234'0010);
        // Keys exactly at the end of a store and between two, the timer every 81.3 µs from elsewhere.
        const Ticks start = pc.now() + 3 * port_access_cost + nanoseconds(1);
        pc.keyboard().schedule({{start + 10 * display_store_cost, 0x1E},
                                {start + 20 * display_store_cost + display_store_cost / 2, 0x9E}});
        pc.out8(Pit::control_port, 0x36);
        pc.out8(Pit::channel0_port, 97);
        pc.out8(Pit::channel0_port, 0);
        pc.sti();
        EXPECT_EQ(pc.now(), start - nanoseconds(1));
        pc.advance(nanoseconds(1));
        if (as_block) {
            pc.display_copy(0xA0000, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        } else {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                pc.display_store8(static_cast<std::uint32_t>(0xA0000 + i), bytes[i]);
        }
        return std::pair{watcher.written_at_interrupt, pc.now()};
    };
    const auto [single_counts, single_end] = run(false);
    const auto [block_counts, block_end] = run(true);
    ASSERT_GE(single_counts.size(), 8u);
    EXPECT_EQ(block_counts, single_counts);
    EXPECT_EQ(block_end, single_end);
}

TEST(PortBus, UnclaimedPortsReadAllOnesAndEveryAccessCostsBusTime) {
    Pc pc;
    const Ticks before = pc.now();
    EXPECT_EQ(pc.in8(0x0300), 0xFF);
    EXPECT_EQ(pc.in16(0x0300), 0xFFFF);
    pc.out8(0x0300, 1);
    EXPECT_EQ(pc.now() - before, 3 * port_access_cost);
}

} // namespace
} // namespace machine

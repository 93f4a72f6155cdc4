#include <gtest/gtest.h>

#include "machine/pc.h"

namespace machine {
namespace {

struct FlagsCase {
    CpuModel model;
    std::uint16_t after_zero; // bits 12..15 read back after loading 0
    std::uint16_t after_f000; // … after loading 0xF000
};

TEST(Cpu, TopFlagBitsBehaveAsEachGenerationHasThem) {
    for (const FlagsCase& c : {FlagsCase{CpuModel::i8086, 0xF000, 0xF000}, FlagsCase{CpuModel::i286, 0, 0},
                               FlagsCase{CpuModel::i386, 0, 0x7000}}) {
        Cpu cpu(c.model);
        cpu.load_flags(0x0000);
        EXPECT_EQ(cpu.flags() & 0xF000, c.after_zero);
        EXPECT_FALSE(cpu.interrupts_enabled());
        cpu.load_flags(0xF000);
        EXPECT_EQ(cpu.flags() & 0xF000, c.after_f000);
        cpu.load_flags(0x0200);
        EXPECT_TRUE(cpu.interrupts_enabled());
    }
}

struct Counter {
    Pc* pc;
    int calls = 0;
    bool end_of_interrupt = true;
    static void handler(void* context) {
        auto* self = static_cast<Counter*>(context);
        ++self->calls;
        if (self->end_of_interrupt) self->pc->out8(Pic::command_port, 0x20);
    }
};

TEST(Interrupts, HookedVectorRunsTheRoutineAndRestoringItBringsTheBiosBack) {
    Pc pc;
    Counter counter{&pc};
    const std::uint32_t saved = pc.memory().read32(8 * 4);
    pc.install_routine(0x1234, 0x0010, &Counter::handler, &counter);
    pc.cli();
    pc.memory().write32(8 * 4, 0x1234'0010);
    pc.sti();
    pc.advance(units_per_second);
    EXPECT_EQ(counter.calls, 18); // 18.2 Hz
    const std::uint32_t bios_ticks = pc.memory().read32(0x46C);
    pc.memory().write32(8 * 4, saved);
    pc.advance(units_per_second);
    EXPECT_EQ(counter.calls, 18);
    EXPECT_GT(pc.memory().read32(0x46C), bios_ticks);
}

TEST(Interrupts, HeldWhileTheFlagIsClearOrTheLineMaskedOrInService) {
    Pc pc;
    Counter counter{&pc};
    pc.install_routine(0x1234, 0x0010, &Counter::handler, &counter);
    pc.memory().write32(8 * 4, 0x1234'0010);
    pc.cli();
    pc.advance(units_per_second);
    EXPECT_EQ(counter.calls, 0);
    pc.sti(); // the pending request is taken at once
    EXPECT_EQ(counter.calls, 1);

    pc.out8(Pic::mask_port, static_cast<std::uint8_t>(pc.in8(Pic::mask_port) | 1));
    pc.advance(units_per_second);
    EXPECT_EQ(counter.calls, 1);
    pc.out8(Pic::mask_port, static_cast<std::uint8_t>(pc.in8(Pic::mask_port) & ~1));
    EXPECT_EQ(counter.calls, 2);

    counter.end_of_interrupt = false; // without end-of-interrupt the line stays in service
    pc.advance(units_per_second);
    EXPECT_EQ(counter.calls, 3);
    pc.out8(Pic::command_port, 0x20);
    EXPECT_EQ(counter.calls, 4);
}

} // namespace
} // namespace machine

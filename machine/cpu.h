#pragma once
// The parts of the processor that the program can observe: the flags register as each generation treats
// its top four bits, and the interrupt flag.
#include <cstdint>

namespace machine {

enum class CpuModel { i8086, i286, i386 };

class Cpu {
  public:
    explicit Cpu(CpuModel model) : model_(model) { reset(); }
    void reset() { flags_ = 0x0202; } // reserved bit 1 set, interrupts enabled as DOS starts a program

    CpuModel model() const { return model_; }
    std::uint16_t flags() const { return flags_; }
    // popf: bits 12..15 are hard-wired to 1 on the 8086 and to 0 on a 286 in real mode; the 386 keeps
    // IOPL and NT as loaded and bit 15 clear.
    void load_flags(std::uint16_t value) {
        std::uint16_t result = static_cast<std::uint16_t>((value & 0x0FD5) | 0x0002);
        switch (model_) {
        case CpuModel::i8086:
            result |= 0xF000;
            break;
        case CpuModel::i286:
            break;
        case CpuModel::i386:
            result |= static_cast<std::uint16_t>(value & 0x7000);
            break;
        }
        flags_ = result;
    }
    bool interrupts_enabled() const { return (flags_ & interrupt_flag) != 0; }
    void set_interrupt_flag(bool on) {
        flags_ = on ? static_cast<std::uint16_t>(flags_ | interrupt_flag)
                    : static_cast<std::uint16_t>(flags_ & ~interrupt_flag);
    }

    static constexpr std::uint16_t interrupt_flag = 0x0200;

  private:
    CpuModel model_;
    std::uint16_t flags_ = 0x0202;
};

} // namespace machine

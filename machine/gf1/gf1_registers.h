#pragma once
// The bit fields of the GF1's control registers, as the UltraSound SDK and the Tran/Jensen "Unofficial Dox"
// name them; the register map itself is formats/gf1_registers.h.
#include <cstdint>

#include "formats/gf1_registers.h"

namespace machine::gf1 {

// The port offsets and register numbers (formats/gf1_registers.h), by their short names here.
namespace port = ::formats::gf1_port;
namespace reg = ::formats::gf1_register;

// Voice control, register 0x00 / 0x80. hw: SDK "Voice Control Register"; bit 0 is set by the chip when a
// voice without loop reaches its end, bit 6 flips in bidirectional loops.
struct VoiceControl {
    static constexpr std::uint8_t stopped = 0x01;
    static constexpr std::uint8_t stop = 0x02;
    static constexpr std::uint8_t sixteen_bit = 0x04;
    static constexpr std::uint8_t loop = 0x08;
    static constexpr std::uint8_t bidirectional = 0x10;
    static constexpr std::uint8_t irq_enable = 0x20;
    static constexpr std::uint8_t backward = 0x40;
    static constexpr std::uint8_t irq_pending = 0x80;
    static constexpr std::uint8_t halted = stopped | stop; // either bit holds the voice
};

// Volume ramp control, register 0x0D / 0x8D. hw: SDK "Volume Control Register". Bit 2 (rollover) belongs
// to the voice's addressing, not to the ramp.
struct RampControl {
    static constexpr std::uint8_t stopped = 0x01;
    static constexpr std::uint8_t stop = 0x02;
    static constexpr std::uint8_t rollover = 0x04;
    static constexpr std::uint8_t loop = 0x08;
    static constexpr std::uint8_t bidirectional = 0x10;
    static constexpr std::uint8_t irq_enable = 0x20;
    static constexpr std::uint8_t down = 0x40;
    static constexpr std::uint8_t irq_pending = 0x80;
    static constexpr std::uint8_t halted = stopped | stop;
};

// Ramp rate, register 0x06: bits 5..0 are the step in 12-bit volume units, bits 7..6 say every how many
// output samples it is applied.
struct RampRate {
    static constexpr std::uint8_t step_mask = 0x3F;
    static constexpr std::uint32_t divider(std::uint8_t rate) { return 1u << (3 * (rate >> 6)); }
};

// Reset, register 0x4C. hw: SDK "Reset Register".
struct ResetControl {
    static constexpr std::uint8_t run = 0x01;
    static constexpr std::uint8_t dac_enable = 0x02;
    static constexpr std::uint8_t irq_enable = 0x04;
    static constexpr std::uint8_t mask = run | dac_enable | irq_enable;
};

// Mix control, the board's write-only port at base+0. A set bit 1 cuts line out.
struct MixControl {
    static constexpr std::uint8_t line_in_off = 0x01;
    static constexpr std::uint8_t line_out_off = 0x02;
    static constexpr std::uint8_t mic_on = 0x04;
    static constexpr std::uint8_t latches_on = 0x08;
    static constexpr std::uint8_t power_on = latches_on | line_out_off | line_in_off;
};

// IRQ source, register 0x8F: the voice number in bits 4..0, bit 5 always set, and the two pending flags
// active low.
struct IrqSource {
    static constexpr std::uint8_t always = 0x20;
    static constexpr std::uint8_t no_ramp_irq = 0x40;
    static constexpr std::uint8_t no_wave_irq = 0x80;
};

// Board IRQ status at base+6.
struct IrqStatus {
    static constexpr std::uint8_t wave = 0x20;
    static constexpr std::uint8_t ramp = 0x40;
};

// DRAM positions are one 29-bit word: the 20-bit byte address above a 9-bit fraction. The high register
// holds word >> 16, the low register word & 0xFFFF. Loop start and end keep only 4 fraction bits.
inline constexpr unsigned fraction_bits = 9;
inline constexpr std::uint32_t position_mask = (1u << (20 + fraction_bits)) - 1;
inline constexpr std::uint16_t high_half_mask = 0x1FFF;
inline constexpr std::uint16_t bound_low_mask = 0xFFE0;

constexpr std::uint32_t with_high_half(std::uint32_t word, std::uint16_t high) {
    return (word & 0xFFFFu) | (static_cast<std::uint32_t>(high & high_half_mask) << 16);
}
constexpr std::uint32_t with_low_half(std::uint32_t word, std::uint16_t low) {
    return (word & 0xFFFF0000u) | low;
}

inline constexpr std::uint32_t voice_count = 32;
inline constexpr std::uint8_t voice_number_mask = 0x1F;
inline constexpr std::uint32_t min_active_voices = 14;
// hw: one voice slot is 32 clocks of the 19.7568 MHz crystal, and every active voice gets one slot per
// output sample, so the output rate is 617,400 / N Hz.
inline constexpr std::uint64_t voice_loop_hz = 617'400;

inline constexpr std::uint32_t dram_max_bytes = 1u << 20;

} // namespace machine::gf1

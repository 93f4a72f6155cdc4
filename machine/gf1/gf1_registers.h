#pragma once
// The GF1's register file as the host sees it through the select/data ports, and the bit fields of its
// control registers. Register layout after the UltraSound SDK's "GF1 register map" and the Tran/Jensen
// "Unofficial Dox"; bit meanings as both name them.
#include <cstdint>

namespace machine::gf1 {

// Port offsets from the board's base port.
namespace port {
inline constexpr std::uint16_t mix_control = 0x000;
inline constexpr std::uint16_t irq_status = 0x006;
inline constexpr std::uint16_t adlib_first = 0x008; // AdLib timers and the IRQ/DMA latches: accepted, ignored
inline constexpr std::uint16_t adlib_last = 0x00F;
inline constexpr std::uint16_t midi_control = 0x100;
inline constexpr std::uint16_t voice_select = 0x102;
inline constexpr std::uint16_t register_select = 0x103;
inline constexpr std::uint16_t data_low = 0x104;
inline constexpr std::uint16_t data_high = 0x105;
inline constexpr std::uint16_t dram_data = 0x107;
} // namespace port

// Register numbers written to register select. Voice registers are written at 0x00..0x0D and read at the
// same number with bit 7 set; the global ones live at 0x41..0x4C.
namespace reg {
inline constexpr std::uint8_t voice_control = 0x00;
inline constexpr std::uint8_t frequency = 0x01;
inline constexpr std::uint8_t loop_start_high = 0x02;
inline constexpr std::uint8_t loop_start_low = 0x03;
inline constexpr std::uint8_t end_high = 0x04;
inline constexpr std::uint8_t end_low = 0x05;
inline constexpr std::uint8_t ramp_rate = 0x06;
inline constexpr std::uint8_t ramp_start = 0x07;
inline constexpr std::uint8_t ramp_end = 0x08;
inline constexpr std::uint8_t volume = 0x09;
inline constexpr std::uint8_t position_high = 0x0A;
inline constexpr std::uint8_t position_low = 0x0B;
inline constexpr std::uint8_t pan = 0x0C;
inline constexpr std::uint8_t ramp_control = 0x0D;
inline constexpr std::uint8_t active_voices = 0x0E;
inline constexpr std::uint8_t read = 0x80; // or-ed into a voice register number to read it
inline constexpr std::uint8_t irq_source = 0x8F;

inline constexpr std::uint8_t dma_control = 0x41;
inline constexpr std::uint8_t dma_address = 0x42;
inline constexpr std::uint8_t dram_address_low = 0x43;
inline constexpr std::uint8_t dram_address_high = 0x44;
inline constexpr std::uint8_t timer_control = 0x45;
inline constexpr std::uint8_t sampling_control = 0x49;
inline constexpr std::uint8_t reset = 0x4C;
inline constexpr std::uint8_t first_global = 0x40;
inline constexpr std::uint8_t last_global = 0x4F;
} // namespace reg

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

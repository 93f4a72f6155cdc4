#pragma once
// The GF1's register map as a program on the host reaches it: the port offsets from the card's base and the
// register numbers written to register select. The player programs the card by them (hw/gf1_access.h) and
// the emulated card answers by them (machine/gf1/), so they stand here once. hw: the UltraSound SDK's "GF1
// register map" and the Tran/Jensen "Unofficial Dox". Freestanding (the real-DOS program includes it):
// nothing beyond <cstdint>.
#include <cstdint>

namespace formats {

// Port offsets from the board's base port (0x210..0x260).
namespace gf1_port {
inline constexpr std::uint16_t mix_control = 0x000; // read back, a delay of an ISA cycle
inline constexpr std::uint16_t irq_status = 0x006;
inline constexpr std::uint16_t adlib_first = 0x008; // AdLib timers and the IRQ/DMA latches
inline constexpr std::uint16_t adlib_last = 0x00F;
inline constexpr std::uint16_t midi_control = 0x100;
inline constexpr std::uint16_t voice_select = 0x102;
inline constexpr std::uint16_t register_select = 0x103;
inline constexpr std::uint16_t data_low = 0x104; // a 16-bit port
inline constexpr std::uint16_t data_high = 0x105;
inline constexpr std::uint16_t dram_data = 0x107;
} // namespace gf1_port

// Register numbers written to register select. Voice registers are written at 0x00..0x0D and read at the
// same number with bit 7 set; the global ones live at 0x41..0x4C.
namespace gf1_register {
inline constexpr std::uint8_t voice_control = 0x00;
inline constexpr std::uint8_t frequency_control = 0x01;
inline constexpr std::uint8_t loop_start_high = 0x02;
inline constexpr std::uint8_t loop_start_low = 0x03;
inline constexpr std::uint8_t end_high = 0x04;
inline constexpr std::uint8_t end_low = 0x05;
inline constexpr std::uint8_t ramp_rate = 0x06;
inline constexpr std::uint8_t ramp_start = 0x07;
inline constexpr std::uint8_t ramp_end = 0x08;
inline constexpr std::uint8_t current_volume = 0x09;
inline constexpr std::uint8_t position_high = 0x0A;
inline constexpr std::uint8_t position_low = 0x0B;
inline constexpr std::uint8_t pan_position = 0x0C;
inline constexpr std::uint8_t ramp_control = 0x0D;
inline constexpr std::uint8_t active_voices = 0x0E;
inline constexpr std::uint8_t read = 0x80; // or-ed into a voice register's number to read it
inline constexpr std::uint8_t read_voice_control = read | voice_control;
inline constexpr std::uint8_t read_current_volume = read | current_volume;
inline constexpr std::uint8_t read_position_high = read | position_high;
inline constexpr std::uint8_t read_position_low = read | position_low;
inline constexpr std::uint8_t read_ramp_control = read | ramp_control;
inline constexpr std::uint8_t irq_source = 0x8F;

inline constexpr std::uint8_t first_global = 0x40;
inline constexpr std::uint8_t dma_control = 0x41;
inline constexpr std::uint8_t dma_address = 0x42;
inline constexpr std::uint8_t dram_address_low = 0x43;
inline constexpr std::uint8_t dram_address_high = 0x44;
inline constexpr std::uint8_t timer_control = 0x45;
inline constexpr std::uint8_t sampling_control = 0x49;
inline constexpr std::uint8_t reset = 0x4C;
inline constexpr std::uint8_t last_global = 0x4F;
} // namespace gf1_register

} // namespace formats

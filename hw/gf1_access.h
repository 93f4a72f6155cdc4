#pragma once
// The GF1 access forms: every way the player reaches the Gravis Ultrasound's synthesizer goes through
// these few routines, so a card at another base port only changes the port set handed to them.
#include <cstdint>

#include "formats/gf1_registers.h"
#include "hw/hw.h"

namespace hw {

// The card's ports, all fixed offsets from its base (0x210..0x260).
struct Gf1Ports {
    std::uint16_t base_port = 0x210;            // +0x0 mix control; read as a delay
    std::uint16_t irq_status_port = 0x216;      // +0x6
    std::uint16_t voice_select_port = 0x312;    // +0x102
    std::uint16_t register_select_port = 0x313; // +0x103
    std::uint16_t data_low_port = 0x314;        // +0x104, a 16-bit port
    std::uint16_t data_high_port = 0x315;       // +0x105
    std::uint16_t dram_port = 0x317;            // +0x107
};

constexpr Gf1Ports gf1_ports_at(std::uint16_t base_port) {
    namespace port = ::formats::gf1_port;
    return {static_cast<std::uint16_t>(base_port + port::mix_control),
            static_cast<std::uint16_t>(base_port + port::irq_status),
            static_cast<std::uint16_t>(base_port + port::voice_select),
            static_cast<std::uint16_t>(base_port + port::register_select),
            static_cast<std::uint16_t>(base_port + port::data_low),
            static_cast<std::uint16_t>(base_port + port::data_high),
            static_cast<std::uint16_t>(base_port + port::dram_data)};
}

// The register numbers (formats/gf1_registers.h) by the name the player's code uses.
namespace gf1_register = ::formats::gf1_register;

// hw: voice control (register 0x00) values: bit 0 stopped, bit 1 stop, bit 3 loop.
namespace gf1_voice_control {
inline constexpr std::uint8_t stop = 0x03;
inline constexpr std::uint8_t play_once = 0x00;
inline constexpr std::uint8_t loop = 0x08;
} // namespace gf1_voice_control

// hw: volume ramp control (register 0x0D): bit 0 stopped, bit 1 stop, bit 6 direction down. Read back,
// bit 0 says the ramp has ended.
namespace gf1_ramp_control {
inline constexpr std::uint8_t stop = 0x03;
inline constexpr std::uint8_t up = 0x00;
inline constexpr std::uint8_t down = 0x40;
inline constexpr std::uint8_t ended = 0x01;
} // namespace gf1_ramp_control

// hw: reset register (0x4C): bit 0 run, bit 1 DAC enable, bit 2 interrupts enable.
namespace gf1_reset {
inline constexpr std::uint8_t halt = 0x00;
inline constexpr std::uint8_t run = 0x01;
inline constexpr std::uint8_t run_dac_interrupts = 0x07;
} // namespace gf1_reset

// hw: the board's mix control at base+0x0: bit 0 line in off, bit 1 line out off.
namespace gf1_mix_control {
inline constexpr std::uint8_t line_out_off = 0x02;
inline constexpr std::uint8_t line_in_and_out_on = 0x00;
inline constexpr std::uint8_t line_in_off = 0x01;
} // namespace gf1_mix_control

void gf1_select_voice(Hw& hw, const Gf1Ports& ports, std::uint8_t voice);
void gf1_write_byte(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint8_t value);
// hw: for a register the chip updates itself, voice control (0x00) and ramp control (0x0D). The GF1
// read-modify-writes them for every voice on each pass of its voice loop, and a write that lands mid-update
// is lost: a note that never starts, a fade that never runs, a voice that keeps sounding. As the SDK asks
// and the drivers that ran on real cards do, the byte is written twice with a gf1_delay between. differs:
// one write each would do on an emulated card; every write of 0x00 and 0x0D in the player goes through
// this form all the same.
void gf1_write_byte_twice(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint8_t value);
void gf1_write_word(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint16_t value);
// Only the register's low byte changes; the high byte (what register 0x89 reads) stays.
void gf1_write_low_byte(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint8_t value);
// The high byte of a 16-bit register.
std::uint8_t gf1_read_byte(Hw& hw, const Gf1Ports& ports, std::uint8_t reg);
std::uint16_t gf1_read_word(Hw& hw, const Gf1Ports& ports, std::uint8_t reg);
// A DRAM address into a voice's address pair: the low register takes bits 0..6 in its top bits, the
// high register bits 7..19 (the card's fractional position bits are cleared).
void gf1_write_address(Hw& hw, const Gf1Ports& ports, std::uint8_t high_register, std::uint8_t low_register,
                       std::uint32_t address);
void gf1_dram_poke(Hw& hw, const Gf1Ports& ports, std::uint32_t address, std::uint8_t value);
std::uint8_t gf1_dram_peek(Hw& hw, const Gf1Ports& ports, std::uint32_t address);
// The card needs a few bus cycles to settle after a reset step, a DRAM write or a voice stop. hw: six port
// reads, about a microsecond each on the ISA bus whatever the processor: more than the three voice times
// (4.8 µs with 14 voices) that the SDK asks for between the two writes of gf1_write_byte_twice.
void gf1_delay(Hw& hw, const Gf1Ports& ports);

} // namespace hw

/*
 * Implements the GF1 access forms on the Hw port calls. Every register access writes the register
 * number to the register-select port and then reads or writes a data port, so a select and its
 * data access belong together: another select between them would send the data to a different
 * register. Byte values go through the high data port and 16-bit values through the 16-bit low
 * data port. DRAM is reached by loading the DRAM address registers through those same forms, then
 * moving one byte through the DRAM port.
 */
#include "hw/gf1_access.h"

namespace hw {

void gf1_select_voice(Hw& hw, const Gf1Ports& ports, std::uint8_t voice) {
    hw.out8(ports.voice_select_port, voice);
}

void gf1_write_byte(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint8_t value) {
    hw.out8(ports.register_select_port, reg);
    hw.out8(ports.data_high_port, value);
}

void gf1_write_word(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint16_t value) {
    hw.out8(ports.register_select_port, reg);
    hw.out16(ports.data_low_port, value);
}

void gf1_write_low_byte(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint8_t value) {
    hw.out8(ports.register_select_port, reg);
    hw.out8(ports.data_low_port, value);
}

void gf1_write_byte_twice(Hw& hw, const Gf1Ports& ports, std::uint8_t reg, std::uint8_t value) {
    gf1_write_byte(hw, ports, reg, value);
    // The same byte goes in again after the settle time, so a first write the chip overwrote
    // mid-update is repeated.
    gf1_delay(hw, ports);
    gf1_write_byte(hw, ports, reg, value);
}

std::uint8_t gf1_read_byte(Hw& hw, const Gf1Ports& ports, std::uint8_t reg) {
    hw.out8(ports.register_select_port, reg);
    return hw.in8(ports.data_high_port);
}

std::uint16_t gf1_read_word(Hw& hw, const Gf1Ports& ports, std::uint8_t reg) {
    hw.out8(ports.register_select_port, reg);
    return hw.in16(ports.data_low_port);
}

void gf1_write_address(Hw& hw, const Gf1Ports& ports, std::uint8_t high_register, std::uint8_t low_register,
                       std::uint32_t address) {
    // The low register holds address bits 0..6 at bits 9..15, and the high register holds bits
    // 7..19. For example, 0x12345 gives 0x8A00 (0x45 << 9, truncated to 16 bits) in the low
    // register and 0x246 in the high one.
    gf1_write_word(hw, ports, low_register, static_cast<std::uint16_t>(address << 9));
    gf1_write_word(hw, ports, high_register, static_cast<std::uint16_t>(address >> 7));
}

void gf1_dram_poke(Hw& hw, const Gf1Ports& ports, std::uint32_t address, std::uint8_t value) {
    // The DRAM address is split as bits 0..15 into the word register and bits 16..23 into the high
    // byte register. For example, 0x12345 gives 0x2345 and 0x01, and bits above 23 are dropped.
    gf1_write_word(hw, ports, gf1_register::dram_address_low, static_cast<std::uint16_t>(address));
    gf1_write_byte(hw, ports, gf1_register::dram_address_high, static_cast<std::uint8_t>(address >> 16));
    hw.out8(ports.dram_port, value);
}

std::uint8_t gf1_dram_peek(Hw& hw, const Gf1Ports& ports, std::uint32_t address) {
    gf1_write_word(hw, ports, gf1_register::dram_address_low, static_cast<std::uint16_t>(address));
    gf1_write_byte(hw, ports, gf1_register::dram_address_high, static_cast<std::uint8_t>(address >> 16));
    return hw.in8(ports.dram_port);
}

void gf1_delay(Hw& hw, const Gf1Ports& ports) {
    // The values read are discarded; only the time the reads take matters.
    for (int i = 0; i < 6; ++i)
        hw.in8(ports.base_port);
}

} // namespace hw

#pragma once
// A GF1 card driven through its ports as a program reaches it, for the tests and benchmarks that take the
// card on its own: a clock they set by hand and the register access the player's forms make.
#include <cstdint>

#include "machine/gf1/gf1_card.h"
#include "machine/gf1/gf1_registers.h"

namespace support {

class ManualClock : public machine::Clock {
  public:
    void set(machine::Ticks time) { now_ = time; }
};

class Gf1PortAccess {
  public:
    // Only keeps the card; it may be built after this.
    Gf1PortAccess(machine::Gf1Card& card, std::uint16_t base) : card_(card), base_(base) {}

    void select_voice(std::uint8_t voice) { card_.write8(port(machine::gf1::port::voice_select), voice); }
    void write_byte(std::uint8_t reg, std::uint8_t value) {
        select(reg);
        card_.write8(port(machine::gf1::port::data_high), value);
    }
    void write_word(std::uint8_t reg, std::uint16_t value) {
        select(reg);
        card_.write16(port(machine::gf1::port::data_low), value);
    }
    void write_low_byte(std::uint8_t reg, std::uint8_t value) {
        select(reg);
        card_.write8(port(machine::gf1::port::data_low), value);
    }
    std::uint8_t read_byte(std::uint8_t reg) {
        select(reg);
        return card_.read8(port(machine::gf1::port::data_high));
    }
    std::uint16_t read_word(std::uint8_t reg) {
        select(reg);
        return card_.read16(port(machine::gf1::port::data_low));
    }
    // A position word to a register pair (high register number given), low half first as the player does.
    void write_position(std::uint8_t high_reg, std::uint32_t word) {
        write_word(static_cast<std::uint8_t>(high_reg + 1), static_cast<std::uint16_t>(word));
        write_word(high_reg, static_cast<std::uint16_t>(word >> 16));
    }
    std::uint32_t read_position(std::uint8_t high_reg) {
        const std::uint32_t high = read_word(static_cast<std::uint8_t>(machine::gf1::reg::read | high_reg));
        return high << 16 | read_word(static_cast<std::uint8_t>(machine::gf1::reg::read | (high_reg + 1)));
    }
    void poke(std::uint32_t address, std::uint8_t value) {
        dram_address(address);
        card_.write8(port(machine::gf1::port::dram_data), value);
    }
    std::uint8_t peek(std::uint32_t address) {
        dram_address(address);
        return card_.read8(port(machine::gf1::port::dram_data));
    }

  private:
    std::uint16_t port(std::uint16_t offset) const { return static_cast<std::uint16_t>(base_ + offset); }
    void select(std::uint8_t reg) { card_.write8(port(machine::gf1::port::register_select), reg); }
    void dram_address(std::uint32_t address) {
        write_word(machine::gf1::reg::dram_address_low, static_cast<std::uint16_t>(address));
        write_byte(machine::gf1::reg::dram_address_high, static_cast<std::uint8_t>(address >> 16));
    }

    machine::Gf1Card& card_;
    std::uint16_t base_;
};

} // namespace support

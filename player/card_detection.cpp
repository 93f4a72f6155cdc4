// Finding the card among its six possible base ports, setting it up and sizing its DRAM.
#include <cstdint>

#include "hw/gf1_access.h"
#include "player/player_context.h"
#include "player/tables/volume_table.h"

namespace player {

namespace {

using namespace hw;

constexpr std::uint16_t last_base_port = 0x260;
constexpr std::uint16_t base_port_step = 0x10;
constexpr std::uint8_t probe_byte = 0xAA;
// hw: the register holds the voice count less one, with the two top bits set.
constexpr std::uint8_t active_voices_setting = 0xC0 | (played_voices - 1);
static_assert(active_voices_setting == 0xCD);
constexpr std::uint8_t detection_ramp_rate = 0x3F;
constexpr int card_voices = 32;
constexpr std::uint32_t dram_bank_bytes = 65'536;

// A byte written at DRAM address 0 reads back only from a card at `ports`.
bool card_answers(Hw& hw, const Gf1Ports& ports) {
    gf1_write_byte(hw, ports, gf1_register::reset, gf1_reset::halt);
    gf1_delay(hw, ports);
    gf1_delay(hw, ports);
    gf1_write_byte(hw, ports, gf1_register::reset, gf1_reset::run);
    gf1_delay(hw, ports);
    gf1_delay(hw, ports);
    gf1_dram_poke(hw, ports, 0, probe_byte);
    gf1_delay(hw, ports);
    return hw.in8(ports.dram_port) == probe_byte;
}

void clear_pending_interrupts(Hw& hw, const Gf1Ports& ports) {
    hw.in8(ports.irq_status_port);
    gf1_read_byte(hw, ports, gf1_register::dma_control);
    gf1_read_byte(hw, ports, gf1_register::sampling_control);
    gf1_read_byte(hw, ports, gf1_register::irq_source);
}

// A 256 KiB bank of DRAM is there when two different bytes written side by side at its start read back and
// the probe's byte at address 0 is still there.
// differs: 0xAA written at each bank and read back, nothing more, would let a card whose missing banks
// mirror bank 0, or a bus that echoes the last byte written, pass for 1 MiB, and the samples past the
// fitted memory would be lost. hw: drivers that ran on real cards re-check address 0 after each bank and
// write a different value per bank with a second byte beside it. No byte written here is 0xAA, 0 or a bank
// number (the last byte an address write puts on the bus). The sample upload later writes from address 0
// upwards over whatever this leaves; nothing reads these bytes.
bool bank_answers(Hw& hw, const Gf1Ports& ports, std::uint8_t bank) {
    const std::uint32_t address = bank * dram_bank_bytes;
    const auto mark = static_cast<std::uint8_t>(0x50 | bank);
    const auto beside = static_cast<std::uint8_t>(~mark);
    gf1_dram_poke(hw, ports, address, mark);
    gf1_dram_poke(hw, ports, address + 1, beside);
    gf1_delay(hw, ports);
    return gf1_dram_peek(hw, ports, address) == mark && gf1_dram_peek(hw, ports, address + 1) == beside &&
           gf1_dram_peek(hw, ports, 0) == probe_byte;
}

// Banks 4, 8 and 12 (of 64 KiB) are the starts of the second, third and fourth 256 KiB; the first
// quarter is known to be there since the probe found a byte in it.
std::uint32_t size_dram(Hw& hw, const Gf1Ports& ports) {
    std::uint8_t bank = 4;
    for (; bank <= 12; bank = static_cast<std::uint8_t>(bank + 4))
        if (!bank_answers(hw, ports, bank)) break;
    return bank * dram_bank_bytes;
}

} // namespace

PlayerResult player_detect(PlayerContext& player, std::uint16_t) {
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    // intended: the probe goes on from wherever base_port stands, so a second call after a failure
    // starts past the last candidate and fails at once.
    while (!card_answers(hw, gf1_ports_at(state.ports.base_port))) {
        state.ports.base_port = static_cast<std::uint16_t>(state.ports.base_port + base_port_step);
        if (state.ports.base_port > last_base_port) return {true};
    }

    state.ports = gf1_ports_at(state.ports.base_port);
    const Gf1Ports& ports = state.ports;
    hw.out8(ports.base_port, gf1_mix_control::line_out_off);
    gf1_write_byte(hw, ports, gf1_register::dma_control, 0);
    gf1_write_byte(hw, ports, gf1_register::timer_control, 0);
    gf1_write_byte(hw, ports, gf1_register::sampling_control, 0);
    gf1_write_byte(hw, ports, gf1_register::active_voices, active_voices_setting);
    clear_pending_interrupts(hw, ports);
    for (int voice = card_voices - 1; voice >= 0; --voice) {
        gf1_select_voice(hw, ports, static_cast<std::uint8_t>(voice));
        gf1_write_byte_twice(hw, ports, gf1_register::voice_control, gf1_voice_control::stop);
        gf1_write_byte_twice(hw, ports, gf1_register::ramp_control, gf1_ramp_control::stop);
    }
    clear_pending_interrupts(hw, ports);
    gf1_write_byte(hw, ports, gf1_register::reset, gf1_reset::run_dac_interrupts);
    hw.out8(ports.base_port, gf1_mix_control::line_in_and_out_on);

    state.dram_size = size_dram(hw, ports);

    for (int voice = 0; voice < played_voices; ++voice) {
        gf1_select_voice(hw, ports, static_cast<std::uint8_t>(voice));
        gf1_write_byte(hw, ports, gf1_register::ramp_rate, detection_ramp_rate);
        gf1_write_word(hw, ports, gf1_register::current_volume, volume_table[0]);
    }
    return {false, state.dram_size};
}

} // namespace player

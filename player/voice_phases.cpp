// Carrying the channel records to the card in two steps a millisecond apart: first every voice that is
// to restart or move is ramped down to silence, then the voices are positioned, their volumes ramped and
// frequencies set, and all new notes start together.
#include <cstdint>

#include "hw/gf1_access.h"
#include "player/player_context.h"
#include "player/tables/volume_table.h"

namespace player {

namespace {

using namespace hw;

constexpr std::uint8_t silent_level = volume_table[0] >> 8;

bool sample_changes(const ChannelState& channel) {
    return channel.sample_number != channel.previous_sample;
}

// The voice will be restarted or moved by the start phase.
bool to_be_faded(const ChannelState& channel) {
    return channel.trigger == trigger_note ||
           (channel.trigger == trigger_sample && sample_changes(channel)) ||
           (channel.trigger == trigger_none && channel.start_offset != 0);
}

// differs: a sample with nothing uploaded (and no sample at all) gets no voice: a note on it stops the
// voice and does not start it, rather than play 64 KiB of whatever lies in the card's memory.
bool sample_is_empty(const PlayerState& state, const ChannelState& channel) {
    return state.samples.length[channel.sample_number & max_samples] == 0;
}

// The ramp registers take the high byte of a volume word, the smaller bound in ramp start; the direction
// bit says which way the volume moves.
void ramp(Hw& hw, const Gf1Ports& ports, std::uint8_t from, std::uint8_t to) {
    const bool up = from < to;
    gf1_write_byte(hw, ports, gf1_register::ramp_start, up ? from : to);
    gf1_write_byte(hw, ports, gf1_register::ramp_end, up ? to : from);
    gf1_write_byte_twice(hw, ports, gf1_register::ramp_control,
                         up ? gf1_ramp_control::up : gf1_ramp_control::down);
}

// Stops the running ramp and gives back where the volume stands.
std::uint8_t halt_ramp(Hw& hw, const Gf1Ports& ports) {
    gf1_write_byte_twice(hw, ports, gf1_register::ramp_control, gf1_ramp_control::stop);
    gf1_write_low_byte(hw, ports, gf1_register::current_volume, 0);
    return gf1_read_byte(hw, ports, gf1_register::read_current_volume);
}

std::uint32_t read_position(Hw& hw, const Gf1Ports& ports) {
    const std::uint32_t high = gf1_read_word(hw, ports, gf1_register::read_position_high);
    const std::uint32_t low = gf1_read_word(hw, ports, gf1_register::read_position_low);
    return (high << 16 | low) >> 9;
}

void write_position(Hw& hw, const Gf1Ports& ports, std::uint32_t address) {
    gf1_write_address(hw, ports, gf1_register::position_high, gf1_register::position_low, address);
}

void write_sample_bounds(Hw& hw, const Gf1Ports& ports, const ChannelState& channel) {
    gf1_write_address(hw, ports, gf1_register::end_high, gf1_register::end_low,
                      channel.sample_start + channel.end_offset);
    gf1_write_address(hw, ports, gf1_register::loop_start_high, gf1_register::loop_start_low,
                      channel.sample_start + channel.loop_offset);
}

void set_voice_control(Hw& hw, const Gf1Ports& ports, std::uint8_t value) {
    gf1_write_byte_twice(hw, ports, gf1_register::voice_control, value);
}

void stop_voice(Hw& hw, const Gf1Ports& ports) {
    set_voice_control(hw, ports, gf1_voice_control::stop);
}

void start_note(Hw& hw, const PlayerState& state, ChannelState& channel) {
    const Gf1Ports& ports = state.ports;
    channel.previous_volume = 0;
    stop_voice(hw, ports);
    gf1_delay(hw, ports);
    if (sample_is_empty(state, channel)) return;
    write_position(hw, ports, channel.sample_start + channel.start_offset);
    gf1_delay(hw, ports);
    // With the same sample as before, end and loop start still hold its values.
    if (sample_changes(channel)) {
        write_sample_bounds(hw, ports, channel);
        stop_voice(hw, ports);
    }
}

// intended: a new sample without a note takes over at the distance the old one had played, so a
// change of instrument inside a sounding note keeps its place in time.
void change_sample(Hw& hw, const PlayerState& state, ChannelState& channel) {
    const Gf1Ports& ports = state.ports;
    channel.previous_volume = 0;
    stop_voice(hw, ports);
    gf1_delay(hw, ports);
    if (sample_is_empty(state, channel)) return;
    const std::uint32_t played =
        read_position(hw, ports) - state.samples.dram_start[channel.previous_sample & max_samples];
    std::uint16_t offset = static_cast<std::uint16_t>(played);
    // differs: a sample whose loop was clamped away (loop length 0) starts at its first byte, where
    // `loop_length - 1` would place it 65,535 bytes on, past its end.
    if (channel.loop_length == 0)
        offset = 0;
    else if (offset >= channel.loop_length)
        offset = static_cast<std::uint16_t>(channel.loop_length - 1);
    if (channel.start_offset == 0) channel.start_offset = offset;
    write_position(hw, ports, channel.sample_start + channel.start_offset);
    gf1_delay(hw, ports);
    write_sample_bounds(hw, ports, channel);
    stop_voice(hw, ports);
    set_voice_control(hw, ports, static_cast<std::uint8_t>(channel.voice_mode));
    gf1_delay(hw, ports);
}

// A sounding voice jumps to the new place; a voice that has ended stays silent there.
// differs: the voice is stopped while its position changes and then given back the voice control it had, so
// a voice that had ended stays stopped. hw: the chip moves the position of a playing voice on every pass of
// its voice loop and can lose a host write of the position pair that lands mid-update; drivers that ran on
// real cards move a playing voice this way. The player never enables the wavetable interrupt, so the value
// read back carries no interrupt bits.
void move_voice(Hw& hw, const PlayerState& state, ChannelState& channel) {
    const Gf1Ports& ports = state.ports;
    channel.previous_volume = 0;
    const std::uint8_t control = gf1_read_byte(hw, ports, gf1_register::read_voice_control);
    stop_voice(hw, ports);
    gf1_delay(hw, ports);
    write_position(hw, ports, channel.sample_start + channel.start_offset);
    gf1_delay(hw, ports);
    set_voice_control(hw, ports, control);
}

void update_volume(Hw& hw, const PlayerState& state, ChannelState& channel) {
    const Gf1Ports& ports = state.ports;
    const std::uint16_t scaled = static_cast<std::uint16_t>(channel.volume * state.master_volume) >> 6;
    const std::uint16_t level = volume_table[scaled & 63];
    if (channel.volume == channel.previous_volume) {
        // Once a ramp has ended, set the exact word: the ramp bounds carry only its high byte.
        if ((gf1_read_byte(hw, ports, gf1_register::read_ramp_control) & gf1_ramp_control::ended) == 0)
            return;
        gf1_write_word(hw, ports, gf1_register::current_volume, level);
        gf1_delay(hw, ports);
        return;
    }
    const std::uint8_t current = halt_ramp(hw, ports);
    const std::uint8_t target = static_cast<std::uint8_t>(level >> 8);
    // intended: equal bounds still start a (downward) ramp, unlike the fade.
    ramp(hw, ports, current, target);
}

} // namespace

void voice_fade_phase(PlayerContext& player) {
    Hw& hw = player.hw;
    const PlayerState& state = player.state;
    for (std::uint16_t c = 0; c < state.channel_count && c < max_channels; ++c) {
        gf1_select_voice(hw, state.ports, static_cast<std::uint8_t>(c));
        if (!to_be_faded(state.channels[c])) continue;
        const std::uint8_t current = halt_ramp(hw, state.ports);
        if (current != silent_level) ramp(hw, state.ports, current, silent_level);
    }
}

void voice_start_phase(PlayerContext& player) {
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    state.ms_counter = 1;
    for (std::uint16_t c = 0; c < state.channel_count && c < max_channels; ++c) {
        ChannelState& channel = state.channels[c];
        gf1_select_voice(hw, state.ports, static_cast<std::uint8_t>(c));
        if (channel.trigger == trigger_note)
            start_note(hw, state, channel);
        else if (channel.trigger == trigger_sample && sample_changes(channel))
            change_sample(hw, state, channel);
        else if (channel.trigger == trigger_none && channel.start_offset != 0)
            move_voice(hw, state, channel);
        update_volume(hw, state, channel);
        gf1_write_word(hw, state.ports, gf1_register::frequency_control, channel.frequency);
        state.ms_counter = static_cast<std::uint16_t>(state.ms_counter << 1);
    }
    for (std::uint16_t c = 0; c < state.channel_count && c < max_channels; ++c) {
        ChannelState& channel = state.channels[c];
        gf1_select_voice(hw, state.ports, static_cast<std::uint8_t>(c));
        if (channel.trigger == trigger_note && !sample_is_empty(state, channel)) {
            set_voice_control(hw, state.ports, static_cast<std::uint8_t>(channel.voice_mode));
            gf1_delay(hw, state.ports);
        }
        channel.trigger = trigger_none;
        channel.start_offset = 0;
    }
}

} // namespace player

// The song engine: one run per song tick; on the tick that ends a row it reads the next row into the
// channel records, on the others it runs the tick-time effects.
#include <cstdint>

#include "player/effects.h"
#include "player/player_context.h"
#include "player/tables/note_index_table.h"
#include "player/tables/period_table.h"

namespace player {

namespace {

using hw::FarAddress;

constexpr std::uint16_t cell_bytes = sizeof(PatternCell);
constexpr std::uint16_t default_volume_limit = 63;
constexpr std::uint8_t tone_portamento = 3;
constexpr std::uint8_t tone_portamento_volume_slide = 5;
constexpr std::uint8_t first_resetting_effect = 7;
constexpr std::uint8_t extended_effect = 0xE;

// A far reference moves on by whole 64 KiB segments when its offset carries, so it reaches every byte
// of a pattern block larger than 64 KiB.
FarAddress advance(FarAddress address, std::uint32_t bytes) {
    const std::uint32_t offset = address.offset + bytes;
    return {static_cast<std::uint16_t>(offset),
            static_cast<std::uint16_t>(address.segment + (offset >> 16) * 0x1000)};
}

// The same byte through a paragraph-aligned segment, so a row that straddles a 64 KiB boundary (rows of
// six channels do) is read on.
FarAddress normalized(std::uint32_t linear) {
    return {static_cast<std::uint16_t>(linear & 0xF), static_cast<std::uint16_t>(linear >> 4)};
}

bool row_inside_pattern_memory(const PlayerState& state) {
    if (state.pattern_memory == no_memory_block) return false;
    const std::uint32_t first = static_cast<std::uint32_t>(state.pattern_memory) << 4;
    const std::uint32_t end =
        first + static_cast<std::uint32_t>(state.pattern_count) * state.channel_count * 256;
    const std::uint32_t row = state.row_pointer.linear();
    return row >= first && row + state.channel_count * cell_bytes <= end;
}

void set_sample(PlayerState& state, ChannelState& channel, std::uint8_t sample) {
    const SampleInfo& info = state.samples;
    channel.previous_sample = channel.sample_number;
    channel.sample_number = sample;
    channel.volume = info.default_volume[sample] >= default_volume_limit ? default_volume_limit
                                                                         : info.default_volume[sample];
    channel.trigger = trigger_sample;
    channel.sample_start = info.dram_start[sample];
    // differs: a finetune byte above 15 uses its low four bits, so it always names a row of the table.
    channel.finetune_row = info.finetune[sample] & 0x0F;
    channel.voice_mode = hw::gf1_voice_control::play_once;
    channel.end_offset = static_cast<std::uint16_t>(info.length[sample] - 1);
    channel.loop_offset =
        info.loop_start[sample] == 0 ? 0 : static_cast<std::uint16_t>(info.loop_start[sample] - 1);
    channel.loop_length = info.loop_length[sample];
    // intended: a loop of one word (2 bytes) is the format's way of saying "no loop".
    if (info.loop_length[sample] > 2) {
        channel.voice_mode = hw::gf1_voice_control::loop;
        channel.end_offset = static_cast<std::uint16_t>(channel.loop_offset + channel.loop_length);
    }
}

void decode_cell(PlayerState& state, ChannelState& channel, PatternCell cell) {
    channel.previous_volume = channel.volume;
    std::uint8_t sample = cell.sample_number();
    // differs: there are 31 samples; a higher number is taken as no sample at all.
    if (sample > max_samples) sample = 0;
    if (sample != 0) set_sample(state, channel, sample);

    if (const std::uint16_t stored = cell.period(); stored != 0) {
        const std::uint16_t period = period_table[channel.finetune_row & 0x0F][note_index_of(stored)];
        channel.portamento_target = period;
        if (cell.effect() != tone_portamento && cell.effect() != tone_portamento_volume_slide) {
            channel.trigger = trigger_note;
            channel.vibrato_position = 0;
            channel.period = period;
            channel.frequency = frequency_lookup(state.frequency_table, period);
        }
    }
    channel.arpeggio_step = 0;
    channel.effect_command = cell.effect();
    channel.effect_param = cell.param();

    // intended: commands from 7 up bring the pitch back to the channel's period after an earlier
    // vibrato or arpeggio; the two extended ranges 0xC0..0xDF leave it as it is.
    const std::uint8_t extended_range = channel.effect_param >> 4;
    if (channel.effect_command >= first_resetting_effect &&
        !(channel.effect_command == extended_effect && (extended_range == 0xC || extended_range == 0xD)))
        channel.frequency = frequency_lookup(state.frequency_table, channel.period);

    row_effect_table[channel.effect_command](state, channel, channel.effect_command, channel.effect_param);
}

// Enters the pattern of the next order entry; false when the song has ended there.
bool fetch_pattern(PlayerState& state) {
    if (static_cast<std::uint8_t>(state.order_position) >= state.song_length) {
        state.order_position = 0;
        state.paused = 1;
        return false;
    }
    const std::uint8_t pattern = state.order_table[state.order_position];
    const std::uint32_t row_bytes = static_cast<std::uint32_t>(state.channel_count) * cell_bytes;
    state.row_pointer = advance({0, state.pattern_memory},
                                static_cast<std::uint32_t>(pattern) * row_bytes * rows_per_pattern);
    state.pattern_row = state.break_row;
    state.row_pointer = advance(state.row_pointer, state.break_row * row_bytes);
    state.break_row = 0;
    ++state.order_position;
    return true;
}

void read_row(PlayerContext& player) {
    PlayerState& state = player.state;
    const bool inside = row_inside_pattern_memory(state);
    const std::uint32_t row = state.row_pointer.linear();
    for (std::uint16_t c = 0; c < state.channel_count && c < max_channels; ++c) {
        PatternCell cell;
        if (inside) {
            const std::uint32_t at = row + c * cell_bytes;
            cell = {player.hw.peek8(normalized(at)), player.hw.peek8(normalized(at + 1)),
                    player.hw.peek8(normalized(at + 2)), player.hw.peek8(normalized(at + 3))};
        }
        decode_cell(state, state.channels[c], cell);
    }
    ++state.pattern_row;
    state.row_pointer =
        advance(state.row_pointer, static_cast<std::uint32_t>(state.channel_count) * cell_bytes);
}

} // namespace

void player_tick(PlayerContext& player) {
    PlayerState& state = player.state;
    state.ms_counter = 0;
    if (--state.tick_countdown != 0) {
        tick_effects(state);
        return;
    }
    state.tick_countdown = state.speed;
    if (state.pattern_row >= rows_per_pattern && !fetch_pattern(state)) return;
    read_row(player);
    if (player.row_observer) player.row_observer(player.row_observer_context, state);
}

} // namespace player

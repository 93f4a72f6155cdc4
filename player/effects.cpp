// The effects: what each effect number does at its row tick and on the row's other ticks.
#include "player/effects.h"

#include "player/player_context.h"
#include "player/tables/note_index_table.h"
#include "player/tables/period_table.h"
#include "player/tables/sine_table.h"

namespace player {

namespace {

constexpr std::uint16_t volume_limit = 63;
constexpr std::uint16_t last_row = rows_per_pattern - 1;
constexpr std::uint8_t largest_break_param = 0x63;
constexpr std::uint8_t first_tempo = 32;

constexpr std::uint8_t high_nibble(std::uint8_t param) {
    return param >> 4;
}
constexpr std::uint8_t low_nibble(std::uint8_t param) {
    return param & 0x0F;
}

const PeriodRow& finetune_periods(const ChannelState& channel) {
    return period_table[channel.finetune_row & 0x0F];
}
std::uint16_t smallest_period(const ChannelState& channel) {
    return finetune_periods(channel)[highest_note];
}
std::uint16_t largest_period(const ChannelState& channel) {
    return finetune_periods(channel)[0];
}

void set_pitch(PlayerState& state, ChannelState& channel, std::uint16_t period) {
    channel.period = period;
    channel.frequency = frequency_lookup(state.frequency_table, period);
}

void nothing(PlayerState&, ChannelState&, std::uint8_t, std::uint8_t) {}

// --- at the row tick -------------------------------------------------------------------------------------

void arpeggio_row(PlayerState&, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    const int note = note_index_of(channel.period);
    const PeriodRow& periods = finetune_periods(channel);
    const int raised[3] = {note, note + high_nibble(param), note + low_nibble(param)};
    for (int step = 0; step < 3; ++step)
        channel.arpeggio_periods[step] = periods[raised[step] > highest_note ? highest_note : raised[step]];
}

void tone_portamento_row(PlayerState&, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    const std::uint8_t speed = param != 0 ? param : channel.portamento_speed;
    channel.portamento_speed = speed;
    channel.effect_param = speed;
}

void vibrato_row(PlayerState&, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    const std::uint8_t speed =
        high_nibble(param) != 0 ? high_nibble(param) : high_nibble(channel.vibrato_speed);
    const std::uint8_t depth = low_nibble(param) != 0 ? low_nibble(param) : channel.vibrato_depth;
    channel.vibrato_depth = depth;
    channel.vibrato_speed = static_cast<std::uint8_t>(speed << 4);
    channel.effect_param = static_cast<std::uint8_t>(speed << 4 | depth);
}

void sample_offset_row(PlayerState&, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    std::uint16_t offset = static_cast<std::uint16_t>(param << 8);
    // differs: with no end at all (no sample yet) the offset stays 0 instead of wrapping to 0xFFFF.
    if (offset >= channel.end_offset)
        offset = channel.end_offset == 0 ? 0 : static_cast<std::uint16_t>(channel.end_offset - 1);
    channel.start_offset = offset;
}

void position_jump_row(PlayerState& state, ChannelState&, std::uint8_t, std::uint8_t param) {
    state.pattern_row = last_row;
    state.order_position = param;
}

void set_volume_row(PlayerState&, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    channel.volume = param > volume_limit ? volume_limit : param;
}

// intended: the parameter is two decimal digits, taken without checking them (0x1F is row 25).
void pattern_break_row(PlayerState& state, ChannelState&, std::uint8_t, std::uint8_t param) {
    if (param > largest_break_param) param = largest_break_param;
    state.pattern_row = last_row;
    const std::uint16_t row = static_cast<std::uint16_t>(high_nibble(param) * 10 + low_nibble(param));
    // differs: a low digit above 9 could name rows 64 and 65; they are read as the last row.
    state.break_row = row > last_row ? last_row : row;
}

void speed_row(PlayerState& state, ChannelState&, std::uint8_t, std::uint8_t param) {
    if (param == 0) return;
    if (param < first_tempo) {
        state.speed = param;
        state.tick_countdown = param;
    } else {
        state.tick_increment = tick_increment_for_tempo(param);
    }
}

// --- on the other ticks ---------------------------------------------------------------------------------

void volume_slide(ChannelState& channel, std::uint8_t param) {
    const int volume = channel.volume + high_nibble(param) - low_nibble(param);
    channel.volume = static_cast<std::uint16_t>(volume < 0              ? 0
                                                : volume > volume_limit ? volume_limit
                                                                        : volume);
}

void slide_towards_target(PlayerState& state, ChannelState& channel, std::uint8_t speed) {
    const int period = channel.period;
    const int target = channel.portamento_target;
    int next = target;
    if (period < target) {
        next = period + speed < target ? period + speed : target;
    } else if (period > target) {
        next = period - speed > target ? period - speed : target;
    }
    set_pitch(state, channel, static_cast<std::uint16_t>(next));
}

void vibrate(PlayerState& state, ChannelState& channel, std::uint8_t speed, std::uint8_t depth) {
    channel.vibrato_position = static_cast<std::uint8_t>(channel.vibrato_position + 4 * speed);
    const int index = (channel.vibrato_position >> 2) & 31;
    const std::uint16_t offset = static_cast<std::uint16_t>((sine_table[index] * depth) >> 7);
    // intended: the first half of a cycle lowers the period, i.e. the pitch goes up first.
    std::uint16_t period = (channel.vibrato_position & 0x80) == 0
                               ? static_cast<std::uint16_t>(channel.period - offset)
                               : static_cast<std::uint16_t>(channel.period + offset);
    // Compared unsigned, so a result below 0 counts as above the largest period.
    if (period < smallest_period(channel)) period = smallest_period(channel);
    if (period > largest_period(channel)) period = largest_period(channel);
    channel.frequency = frequency_lookup(state.frequency_table, period);
}

void arpeggio_tick(PlayerState& state, ChannelState& channel, std::uint8_t, std::uint8_t) {
    channel.frequency =
        frequency_lookup(state.frequency_table, channel.arpeggio_periods[channel.arpeggio_step % 3]);
}

void slide_up_tick(PlayerState& state, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    const int period = channel.period - param;
    const int smallest = smallest_period(channel);
    set_pitch(state, channel, static_cast<std::uint16_t>(period < smallest ? smallest : period));
}

void slide_down_tick(PlayerState& state, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    const int period = channel.period + param;
    const int largest = largest_period(channel);
    set_pitch(state, channel, static_cast<std::uint16_t>(period > largest ? largest : period));
}

void tone_portamento_tick(PlayerState& state, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    slide_towards_target(state, channel, param);
}

void vibrato_tick(PlayerState& state, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    vibrate(state, channel, high_nibble(param), low_nibble(param));
}

// The portamento goes on at its remembered speed; the parameter is the volume slide's.
void tone_portamento_volume_slide_tick(PlayerState& state, ChannelState& channel, std::uint8_t,
                                       std::uint8_t param) {
    volume_slide(channel, param);
    slide_towards_target(state, channel, channel.portamento_speed);
}

void vibrato_volume_slide_tick(PlayerState& state, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    volume_slide(channel, param);
    vibrate(state, channel, high_nibble(channel.vibrato_speed), channel.vibrato_depth);
}

void volume_slide_tick(PlayerState&, ChannelState& channel, std::uint8_t, std::uint8_t param) {
    volume_slide(channel, param);
}

} // namespace

const std::array<EffectRoutine, 16> row_effect_table{
    arpeggio_row,   nothing,           nothing, tone_portamento_row, vibrato_row, nothing,
    nothing,        nothing,           nothing, sample_offset_row,   nothing,     position_jump_row,
    set_volume_row, pattern_break_row, nothing, speed_row,
};

const std::array<EffectRoutine, 16> tick_effect_table{
    arpeggio_tick,
    slide_up_tick,
    slide_down_tick,
    tone_portamento_tick,
    vibrato_tick,
    tone_portamento_volume_slide_tick,
    vibrato_volume_slide_tick,
    nothing,
    nothing,
    nothing,
    volume_slide_tick,
    nothing,
    nothing,
    nothing,
    nothing,
    nothing,
};

void tick_effects(PlayerState& state) {
    for (std::uint16_t c = 0; c < state.channel_count && c < max_channels; ++c) {
        ChannelState& channel = state.channels[c];
        channel.previous_volume = channel.volume;
        channel.arpeggio_step =
            channel.arpeggio_step >= 2 ? 0 : static_cast<std::uint16_t>(channel.arpeggio_step + 1);
        if (channel.effect_command == 0 && channel.effect_param == 0) continue;
        tick_effect_table[channel.effect_command & 0x0F](state, channel, channel.effect_command,
                                                         channel.effect_param);
    }
}

} // namespace player

// The entry point, its table of eight functions, the four small functions and player_reset.
#include "player/player.h"

#include <array>

namespace player {

namespace {

constexpr std::array<PlayerRoutine, 8> player_function_table{
    player_detect,     player_load,  player_start,  player_stop,
    player_set_volume, player_pause, player_resume, player_get_position,
};

constexpr std::uint16_t interrupt_flag = 0x0200;
constexpr std::uint16_t max_master_volume = 63;
constexpr std::uint16_t start_speed = 6;

} // namespace

Player::Player(hw::Hw& hw) : hw_(hw), context_{hw_, state_} {}

PlayerResult Player::player_call(std::uint32_t function, std::uint16_t argument) {
    // differs: a number past the table is refused with the carry result instead of jumping through
    // whatever follows the table.
    if (function >= player_function_table.size()) return {true};
    return player_function_table[function](context_, argument);
}

void Player::set_row_observer(RowObserver observer, void* context) {
    context_.row_observer = observer;
    context_.row_observer_context = context;
}

void Player::set_sample_upload(SampleUpload upload, void* context) {
    context_.sample_upload = upload;
    context_.sample_upload_context = context;
}

PlayerResult player_set_volume(PlayerContext& player, std::uint16_t volume) {
    player.state.master_volume = volume > max_master_volume ? max_master_volume : volume;
    return {};
}

PlayerResult player_pause(PlayerContext& player, std::uint16_t) {
    player.state.paused = 1;
    return {};
}

PlayerResult player_resume(PlayerContext& player, std::uint16_t) {
    player.state.paused = 0;
    return {};
}

// differs: the two words are read with interrupts off, so the caller never gets the order of one row with
// the row number of the next; the interrupt flag is put back as the caller had it.
PlayerResult player_get_position(PlayerContext& player, std::uint16_t) {
    const bool interrupts_were_on = (player.hw.read_flags() & interrupt_flag) != 0;
    player.hw.cli();
    const std::uint16_t order = player.state.order_position;
    const std::uint16_t row = player.state.pattern_row;
    if (interrupts_were_on) player.hw.sti();
    return {false, order, row};
}

void player_reset(PlayerState& state) {
    state.pattern_row = rows_per_pattern;
    state.order_position = 0;
    state.speed = start_speed;
    state.tick_countdown = 1;
    for (ChannelState& channel : state.channels) {
        channel.frequency = 0;
        channel.volume = 0;
    }
    build_frequency_table(state.frequency_table);
}

} // namespace player

#pragma once
// The resident module player: one entry point with eight numbered functions. Its state lives in one
// instance, which also holds the player's handle on the machine.
#include <cstdint>

#include "hw/hw.h"
#include "player/player_context.h"
#include "player/player_state.h"

namespace player {

enum PlayerFunction : std::uint32_t {
    player_detect_function = 0,
    player_load_function = 1,
    player_start_function = 2,
    player_stop_function = 3,
    player_set_volume_function = 4,
    player_pause_function = 5,
    player_resume_function = 6,
    player_get_position_function = 7,
};

class Player {
  public:
    explicit Player(hw::Hw& hw);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    PlayerResult player_call(std::uint32_t function, std::uint16_t argument = 0);

    const PlayerState& state() const { return state_; }

    // Called inside the timer interrupt after every row tick, once the row and its row-time effects are
    // applied; recordings and tests use it. Nothing on the real PC.
    using RowObserver = player::RowObserver;
    void set_row_observer(RowObserver observer, void* context);
    using SampleUpload = player::SampleUpload;
    void set_sample_upload(SampleUpload upload, void* context);

  private:
    hw::Hw& hw_;
    PlayerState state_;
    PlayerContext context_;
};

} // namespace player

#pragma once
// The sixteen effects, each as a handler for its row tick and one for the row's other ticks.
#include <array>
#include <cstdint>

#include "player/player_state.h"

namespace player {

using EffectRoutine = void (*)(PlayerState& state, ChannelState& channel, std::uint8_t command,
                               std::uint8_t param);

extern const std::array<EffectRoutine, 16> row_effect_table;
extern const std::array<EffectRoutine, 16> tick_effect_table;

// The tick-time step for all channels, run on every tick that reads no row.
void tick_effects(PlayerState& state);

} // namespace player

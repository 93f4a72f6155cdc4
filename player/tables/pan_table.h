#pragma once
// Card pan positions per channel (0 full left .. 15 full right), one row per channel count.
#include <array>
#include <cstdint>

namespace player {

using PanRow = std::array<std::uint8_t, 16>;

inline constexpr std::array<PanRow, 3> pan_table{{
    {4, 11, 11, 4},
    {4, 4, 11, 11, 11, 4},
    {4, 4, 11, 11, 11, 11, 4, 4},
}};

// Row 0 for 4 channels, 1 for 6, 2 for 8.
constexpr int pan_row_for(std::uint16_t channel_count) {
    return channel_count >= 8 ? 2 : channel_count >= 6 ? 1 : 0;
}

} // namespace player

#pragma once
// The GF1's gain laws: the 12-bit logarithmic voice volume and the 16 pan positions.
#include <array>
#include <cstdint>

namespace machine::gf1 {

// Unity gain in the volume table.
inline constexpr unsigned volume_gain_bits = 24;

// hw: the 12-bit volume is a small float, exponent e in bits 11..8 and mantissa m in bits 7..0, gain
// 2^e · (256 + m) / 2^24. Each exponent step is one octave of level (6.02 dB) with the mantissa linear in
// between, which is how the SDK's own linear-to-log table lays it out; 0xFFF is full scale (511/512).
// The gains are exact integers in units of 2^-24, so the table is the law itself.
inline constexpr std::array<std::uint32_t, 4096> volume_gain = [] {
    std::array<std::uint32_t, 4096> table{};
    for (std::uint32_t v = 0; v < table.size(); ++v)
        table[v] = (256u + (v & 0xFFu)) << (v >> 8);
    return table;
}();

static_assert(volume_gain[0xFFF] == 511u << 15);
static_assert(volume_gain[0xF00] == 1u << 23); // -6.02 dB
static_assert(volume_gain[0x000] == 256u);     // about -96 dB

// Unity gain in the pan table.
inline constexpr unsigned pan_gain_bits = 16;

struct PanGain {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// Constant power across the 16 positions: 0 full left, 15 full right, 7 close to centre (-3 dB each side).
const std::array<PanGain, 16>& pan_gain();

} // namespace machine::gf1

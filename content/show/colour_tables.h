#pragma once
// The 256-colour tables that every script colour number indexes, and the layout of their ramps so that the
// choreography can name a colour by what it is ("blue, two steps below pure") rather than by a number.
#include <array>
#include <cstdint>
#include <span>

namespace show_content {

struct ColourTables {
    std::array<std::uint8_t, 256> red{};
    std::array<std::uint8_t, 256> green{};
    std::array<std::uint8_t, 256> blue{};
};

ColourTables make_colour_tables();

// Stored as the program carries them: all 256 red values, then green, then blue.
std::array<std::uint8_t, 768> serialise(const ColourTables& tables);
// The inverse of serialise; missing bytes read as 0.
ColourTables parse_colour_tables(std::span<const std::uint8_t> bytes);

// Layout of the table. Every helper clamps its step so that any input still names a colour of the right
// family.
inline constexpr int text_colour_count = 16;
inline constexpr int grey_first = 16; // 16 (white) .. 30 (near black); 31 is a dark grey off the ramp
inline constexpr int grey_steps = 15;
inline constexpr int ramp_first = 32; // ten hue ramps of 16
inline constexpr int ramp_count = 10;
inline constexpr int ramp_length = 16;
inline constexpr int ramp_pure_step = 7; // pale tint above, darker below
inline constexpr int skin_first = 192;   // 32 skin and brown tones, light to dark
inline constexpr int skin_steps = 32;
inline constexpr int hue_first = 224; // 31 entries round the hue circle
inline constexpr int hue_steps = 31;
inline constexpr int white = 255;
inline constexpr int black = 0;

enum class Hue : int { red, orange, yellow, yellow_green, green, cyan, sky_blue, blue, violet, magenta };

constexpr int clamp_step(int step, int count) {
    return step < 0 ? 0 : (step >= count ? count - 1 : step);
}

// Step 0 is the palest tint, `ramp_pure_step` the pure hue, 15 about a quarter of full strength.
constexpr std::uint8_t ramp(Hue hue, int step) {
    const int h = clamp_step(static_cast<int>(hue), ramp_count);
    return static_cast<std::uint8_t>(ramp_first + h * ramp_length + clamp_step(step, ramp_length));
}
constexpr std::uint8_t ramp(int hue_index, int step) {
    const int h = ((hue_index % ramp_count) + ramp_count) % ramp_count;
    return ramp(static_cast<Hue>(h), step);
}
// Step 0 is white, 14 nearly black.
constexpr std::uint8_t grey(int step) {
    return static_cast<std::uint8_t>(grey_first + clamp_step(step, grey_steps));
}
constexpr std::uint8_t skin(int step) {
    return static_cast<std::uint8_t>(skin_first + clamp_step(step, skin_steps));
}
// Walks round the circle: any integer position is valid.
constexpr std::uint8_t hue_circle(int position) {
    return static_cast<std::uint8_t>(hue_first + ((position % hue_steps) + hue_steps) % hue_steps);
}

} // namespace show_content

#include "colour_tables.h"

#include "machine/vga/vga_modes.h"

#include <utility>

namespace show_content {
namespace {

struct Rgb {
    int r, g, b;
};

// Rounds halves away from zero, the same way for falling and rising ramps.
constexpr int rounded_div(int num, int den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

void put(ColourTables& t, int n, Rgb c) {
    t.red[n] = static_cast<std::uint8_t>(c.r);
    t.green[n] = static_cast<std::uint8_t>(c.g);
    t.blue[n] = static_cast<std::uint8_t>(c.b);
}

constexpr std::array<Rgb, ramp_count> pure_hues{{{63, 0, 0},
                                                 {63, 32, 0},
                                                 {63, 63, 0},
                                                 {40, 63, 0},
                                                 {0, 63, 0},
                                                 {0, 63, 63},
                                                 {0, 40, 63},
                                                 {0, 0, 63},
                                                 {40, 0, 63},
                                                 {63, 0, 63}}};

// Above the pure hue the ramp mixes towards white, never reaching it (its palest step keeps 1/7 of the hue);
// below, it darkens linearly to 16/63 of the pure hue, dark enough for a background yet still that colour.
int ramp_component(int pure, int step) {
    if (step <= ramp_pure_step) return pure + rounded_div((63 - pure) * (ramp_pure_step - step) * 6, 49);
    return rounded_div(pure * (504 - (step - ramp_pure_step) * 47), 504);
}

// Pale skin through tan to a dark earth brown: the sunset sky and warm shading.
constexpr std::array<std::pair<int, Rgb>, 6> skin_keys{{{0, {63, 58, 55}},
                                                        {6, {63, 47, 38}},
                                                        {12, {56, 37, 26}},
                                                        {18, {45, 28, 17}},
                                                        {24, {30, 19, 10}},
                                                        {31, {10, 8, 3}}}};

Rgb skin_tone(int step) {
    for (std::size_t k = 0; k + 1 < skin_keys.size(); ++k) {
        const auto [at, from] = skin_keys[k];
        const auto [next, to] = skin_keys[k + 1];
        if (step > next) continue;
        const int span = next - at, d = step - at;
        return {from.r + rounded_div((to.r - from.r) * d, span),
                from.g + rounded_div((to.g - from.g) * d, span),
                from.b + rounded_div((to.b - from.b) * d, span)};
    }
    return skin_keys.back().second;
}

// Five steps per sixth of the circle, red at both ends; the value sinks from 55 to 47 on the way round so
// that the last step back to the first is the same size as the others.
Rgb circle_hue(int i) {
    const int v = 55 - rounded_div(8 * i, 30);
    const int sextant = i / 5, f = i % 5;
    const int up = rounded_div(v * f, 5), down = rounded_div(v * (5 - f), 5);
    switch (sextant) {
    case 0:
        return {v, up, 0};
    case 1:
        return {down, v, 0};
    case 2:
        return {0, v, up};
    case 3:
        return {0, down, v};
    case 4:
        return {up, 0, v};
    case 5:
        return {v, 0, down};
    default:
        return {v, 0, 0};
    }
}

} // namespace

ColourTables make_colour_tables() {
    ColourTables t;
    // The colours the adapter shows in text mode, so that text-mode numbers mean the same here.
    for (int n = 0; n < text_colour_count; ++n) {
        const auto& c = machine::vga_standard_colours[n];
        put(t, n, {c[0], c[1], c[2]});
    }
    for (int i = 0; i < grey_steps; ++i) {
        const int v = 63 - rounded_div(59 * i, grey_steps - 1);
        put(t, grey_first + i, {v, v, v});
    }
    put(t, grey_first + grey_steps, {8, 8, 8});
    for (int h = 0; h < ramp_count; ++h)
        for (int s = 0; s < ramp_length; ++s) {
            const Rgb p = pure_hues[h];
            put(t, ramp_first + h * ramp_length + s,
                {ramp_component(p.r, s), ramp_component(p.g, s), ramp_component(p.b, s)});
        }
    for (int s = 0; s < skin_steps; ++s)
        put(t, skin_first + s, skin_tone(s));
    for (int i = 0; i < hue_steps; ++i)
        put(t, hue_first + i, circle_hue(i));
    put(t, white, {63, 63, 63});
    return t;
}

std::array<std::uint8_t, 768> serialise(const ColourTables& tables) {
    std::array<std::uint8_t, 768> bytes{};
    for (int n = 0; n < 256; ++n) {
        bytes[n] = tables.red[n];
        bytes[256 + n] = tables.green[n];
        bytes[512 + n] = tables.blue[n];
    }
    return bytes;
}

ColourTables parse_colour_tables(std::span<const std::uint8_t> bytes) {
    ColourTables tables;
    const auto at = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : std::uint8_t{0}; };
    for (std::size_t n = 0; n < 256; ++n) {
        tables.red[n] = at(n);
        tables.green[n] = at(256 + n);
        tables.blue[n] = at(512 + n);
    }
    return tables;
}

} // namespace show_content

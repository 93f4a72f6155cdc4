#pragma once
// The show's variables, with their initial values. They belong to the foreground alone: the timer
// interrupt never touches them.
#include <array>
#include <cstdint>

namespace show::data {

// The image of DAC registers 0..15 that the show loop uploads: red, green, blue per entry, 6-bit each.
struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;
};
using PaletteImage = std::array<PaletteEntry, 16>;

// Layer 1 white, layer 2 light grey, layer 3 grey, background black; the first step that draws a layer
// sets its entries, so these are never seen.
inline constexpr PaletteImage initial_palette_image = {{
    {0, 0, 0},
    {63, 63, 63},
    {53, 53, 53},
    {63, 63, 63},
    {43, 43, 43},
    {63, 63, 63},
    {53, 53, 53},
    {63, 63, 63},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
}};

inline constexpr std::uint16_t page_size = 8000;

struct ShowState {
    std::uint16_t display_start = 0;       // page on screen: 0 or 8000
    std::uint16_t draw_offset = page_size; // hidden page, drawn by the next step: 8000 or 0
    std::uint8_t palette_dirty = 0;        // 1 while palette_image waits for the next retrace
    PaletteImage palette_image = initial_palette_image;
    std::uint16_t last_music_position = 0; // order × 64 + row at the last script step
    std::uint16_t script_offset = 0;       // byte offset of the next script entry
    std::uint8_t show_finished = 0;        // 1 once the script has wrapped
};

} // namespace show::data

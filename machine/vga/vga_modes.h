#pragma once
// Shared by the adapter's units and the BIOS: what the BIOS programs for each video mode (picture
// geometry, refresh, the default attribute palette, the values it keeps in its data area), the standard
// colours, and the text font.
#include <array>
#include <cstdint>

#include "machine/virtual_clock.h"

namespace machine {

struct VgaModeInfo {
    std::uint8_t number = 0;
    bool text = false;
    bool vga_only = false;           // an EGA-class adapter cannot set it
    int width = 0, height = 0;       // the picture as the sink gets it, in pixels
    std::uint32_t units_per_row = 0; // planar: bytes of a plane per scan line; text: cells per row
    std::uint32_t rows = 0;          // planar: scan lines; text: character rows
    std::uint32_t address_mask = 0;  // the CRTC address space: bytes of a plane, or character cells
    Rate frame_rate{};
    std::uint64_t lines_per_frame = 0; // total scan lines, blanking included
    // hw: the attribute controller's palette registers as the BIOS loads them; pixel value or text
    // colour v is shown in DAC entry attribute_palette[v].
    std::array<std::uint8_t, 16> attribute_palette{};
    std::uint8_t misc_output = 0;
    std::uint8_t clocking_mode = 0, memory_mode = 0, map_mask = 0; // sequencer registers 1, 4 and 2
    // The BIOS data area's view of the mode.
    std::uint16_t bios_columns = 0;
    std::uint8_t bios_rows = 0;
    std::uint16_t bios_page_size = 0;
    std::uint8_t bios_char_height = 0;

    std::uint32_t visible_units() const { return units_per_row * rows; }
};

// hw: the refresh of the 400-line timing (modes 03h and 0Dh): the 25.175 MHz dot clock over 800 × 449.
// The front ends time pictures, videos and statistics by it.
inline constexpr Rate vga_70hz_refresh{70'086, 1'000};
// One frame of it, in whole microseconds (14,268).
inline constexpr std::int64_t vga_70hz_frame_us =
    static_cast<std::int64_t>(1'000'000 * vga_70hz_refresh.denominator / vga_70hz_refresh.numerator);

// nullptr for a mode the adapter does not know.
const VgaModeInfo* find_vga_mode(std::uint8_t number);

// hw: the 16 colours of the colour text modes; brown (6) has its green halved.
inline constexpr std::array<std::array<std::uint8_t, 3>, 16> vga_standard_colours = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// One glyph of the text font: 16 rows, the leftmost pixel in the most significant bit.
using TextGlyph = std::array<std::uint8_t, 16>;
const TextGlyph& text_font_glyph(std::uint8_t code);

} // namespace machine

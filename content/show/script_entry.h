#pragma once
// One step of the show: a frame and a colour for each of the three layers, and the background colour.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "content/song/module_format.h"

namespace show_content {

inline constexpr std::uint8_t no_frame = 0xFF;
inline constexpr int show_script_entries = song::rows_per_pass; // one per row of one pass of the song
inline constexpr int frame_count = 156; // the pictures; the load image builder passes both counts on

struct ScriptEntry {
    std::uint8_t layer1_frame = no_frame;
    std::uint8_t layer1_colour = 0;
    std::uint8_t layer2_frame = no_frame;
    std::uint8_t layer2_colour = 0;
    std::uint8_t layer3_frame = no_frame;
    std::uint8_t layer3_colour = 0;
    std::uint8_t background_colour = 0;
    std::uint8_t reserved = 0;

    bool operator==(const ScriptEntry&) const = default;
};
static_assert(sizeof(ScriptEntry) == 8);

std::vector<std::uint8_t> serialise(std::span<const ScriptEntry> entries);
// Whole entries only; a trailing partial entry is ignored.
std::vector<ScriptEntry> parse_show_script(std::span<const std::uint8_t> bytes);

} // namespace show_content

#pragma once
// The module as the generator holds it before writing: 4 channels, 31 sample slots, 64-row patterns, and the
// side data the song map needs (section per order, instrument tag per started note). Every count here is one
// the show program depends on: it reads the module from a fixed distance before the end of its own file and
// steps its script once per row, so sizes and row counts are fixed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/module_file.h"
#include "show/data/messages.h"

namespace song {

inline constexpr int channel_count = 4;
inline constexpr int rows_per_pattern = formats::module_rows_per_pattern;
inline constexpr int sample_slot_count = 31;
inline constexpr int song_length_orders = 52;
inline constexpr int pattern_count = 42;
inline constexpr int rows_per_pass = song_length_orders * rows_per_pattern;
inline constexpr std::size_t header_bytes = sizeof(formats::ModuleHeader31);
inline constexpr std::size_t pattern_bytes = formats::module_pattern_bytes(channel_count);
inline constexpr std::size_t sample_data_bytes = 311'050;
inline constexpr std::size_t module_bytes = header_bytes + pattern_count * pattern_bytes + sample_data_bytes;
static_assert(pattern_bytes == 1024);
// The program reads the module from this far before the end of its own file.
static_assert(module_bytes == show::data::module_distance);
static_assert(rows_per_pass == 3'328);

// Amiga periods at finetune 0 for notes 0..35 (C-1 .. B-3): the only pitches a cell may name.
inline constexpr std::array<std::uint16_t, 36> note_periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, // C-1 .. B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, // C-2 .. B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, // C-3 .. B-3
};
inline constexpr int note_count = static_cast<int>(note_periods.size());
inline constexpr std::uint8_t no_note = 0xFF;

// The card plays a sample at 3,579,364 / period bytes per second: 8,363 Hz at C-2 (period 428).
inline constexpr double period_clock_hz = 3'579'364.0;
inline constexpr double c2_rate_hz = period_clock_hz / 428.0;
constexpr double playback_rate_hz(int note) {
    return period_clock_hz / note_periods.at(note);
}

namespace effect {
inline constexpr std::uint8_t arpeggio = 0x0;
inline constexpr std::uint8_t slide_up = 0x1;
inline constexpr std::uint8_t slide_down = 0x2;
inline constexpr std::uint8_t tone_portamento = 0x3;
inline constexpr std::uint8_t vibrato = 0x4;
inline constexpr std::uint8_t portamento_volume_slide = 0x5;
inline constexpr std::uint8_t vibrato_volume_slide = 0x6;
inline constexpr std::uint8_t sample_offset = 0x9;
inline constexpr std::uint8_t volume_slide = 0xA;
inline constexpr std::uint8_t set_volume = 0xC;
inline constexpr std::uint8_t set_speed = 0xF;
} // namespace effect

// What the song map says about a note that starts on a channel. The show reads these names.
enum class Tag : std::uint8_t {
    none,
    kick,
    snare,
    hat,
    openhat,
    crash,
    tom,
    perc,
    clap,
    riser,
    bass,
    chord,
    pad,
    lead,
    arp,
};
std::string_view tag_name(Tag tag);

enum class Section : std::uint8_t {
    intro,
    build,
    theme_a,
    theme_b,
    bridge,
    breakdown,
    rebuild,
    climax,
    outro
};
std::string_view section_name(Section section);

struct Cell {
    std::uint8_t sample = 0;     // 0: none, else 1..31
    std::uint8_t note = no_note; // index into note_periods, or no_note
    std::uint8_t effect = 0;     // 0..15
    std::uint8_t param = 0;

    bool has_note() const { return note != no_note; }
    bool has_effect() const { return effect != 0 || param != 0; }
};

struct Pattern {
    std::array<std::array<Cell, channel_count>, rows_per_pattern> cells{};
    std::array<std::array<Tag, channel_count>, rows_per_pattern> tags{};
};

struct Sample {
    std::string name;
    std::vector<std::int8_t> data;
    std::uint8_t finetune = 0;
    std::uint8_t volume = 64;
    std::size_t loop_start = 0;  // bytes
    std::size_t loop_length = 0; // bytes; 0 means the sample plays once

    bool loops() const { return loop_length > 0; }
};

struct Song {
    std::string title;
    std::array<Sample, sample_slot_count> samples{};
    std::vector<Pattern> patterns;
    std::vector<std::uint8_t> orders;
    std::vector<Section> order_sections;
};

} // namespace song

#pragma once
// The tracker module file as every writer and reader of ours sees it: the player's loader, modplay's file
// check, the song generator, the release's program facts, the fuzz harness and the tests. A module begins
// with a header: 31 sample headers and a tag (ModuleHeader31), or, in the older untagged kind, 15 sample
// headers (ModuleHeader15). The patterns follow it, 64 rows of one PatternCell per channel each, and
// then every sample's 8-bit data in sample order. Multi-byte numbers are big-endian, and each field's type
// says so, so the structs are the file's bytes on any host. Freestanding (the real-DOS program's player
// includes it): nothing beyond <cstddef> and <cstdint>.
#include <cstddef>
#include <cstdint>

#include "formats/byte_order.h"

namespace formats {

struct ModuleSampleHeader {
    std::uint8_t name[22];
    Be16 length_words;
    std::uint8_t finetune;
    std::uint8_t volume;
    Be16 loop_start;  // words with 31 samples, bytes with 15
    Be16 loop_length; // the same unit as loop_start
};
static_assert(sizeof(ModuleSampleHeader) == 30);

struct ModuleHeader31 {
    std::uint8_t title[20];
    ModuleSampleHeader samples[31];
    std::uint8_t song_length; // order entries played
    std::uint8_t restart_position;
    std::uint8_t order_table[128]; // pattern number per song position
    std::uint8_t signature[4];     // the tag that gives the channel count
};
static_assert(sizeof(ModuleHeader31) == 1084);
static_assert(offsetof(ModuleHeader31, song_length) == 950);
static_assert(offsetof(ModuleHeader31, order_table) == 952);
static_assert(offsetof(ModuleHeader31, signature) == 1080);

struct ModuleHeader15 {
    std::uint8_t title[20];
    ModuleSampleHeader samples[15];
    std::uint8_t song_length;
    std::uint8_t restart_position;
    std::uint8_t order_table[128];
};
static_assert(sizeof(ModuleHeader15) == 600);
static_assert(offsetof(ModuleHeader15, song_length) == 470);

// Where the parts of a header lie in either kind, for code that serves both.
struct ModuleHeaderLayout {
    int sample_count;
    std::size_t bytes; // the header; the patterns start here
    std::size_t song_length_at;
    std::size_t order_table_at;

    // Sample headers start right after the title in both kinds; `number` counts from 1.
    static constexpr std::size_t sample_header_at(int number) {
        return offsetof(ModuleHeader31, samples) +
               sizeof(ModuleSampleHeader) * static_cast<std::size_t>(number - 1);
    }
};
static_assert(offsetof(ModuleHeader15, samples) == offsetof(ModuleHeader31, samples));

inline constexpr ModuleHeaderLayout module_header_31{
    31, sizeof(ModuleHeader31), offsetof(ModuleHeader31, song_length), offsetof(ModuleHeader31, order_table)};
inline constexpr ModuleHeaderLayout module_header_15{
    15, sizeof(ModuleHeader15), offsetof(ModuleHeader15, song_length), offsetof(ModuleHeader15, order_table)};

constexpr ModuleHeaderLayout module_header_layout(bool has_31_samples) {
    return has_31_samples ? module_header_31 : module_header_15;
}

inline constexpr std::size_t module_signature_offset = offsetof(ModuleHeader31, signature);
inline constexpr std::size_t module_signature_size = sizeof(ModuleHeader31::signature);
inline constexpr std::size_t module_order_table_size = sizeof(ModuleHeader31::order_table);
inline constexpr int module_rows_per_pattern = 64;

// One channel's entry in a pattern row: the sample number's high nibble above a 12-bit period, then the
// sample number's low nibble above the effect, then the effect's parameter.
struct PatternCell {
    std::uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;

    static constexpr PatternCell of(int sample_number, int period, int effect, int param) {
        return {static_cast<std::uint8_t>((sample_number & 0xF0) | (period >> 8 & 0x0F)),
                static_cast<std::uint8_t>(period),
                static_cast<std::uint8_t>((sample_number & 0x0F) << 4 | (effect & 0x0F)),
                static_cast<std::uint8_t>(param)};
    }

    constexpr std::uint8_t sample_number() const {
        return static_cast<std::uint8_t>((b0 & 0xF0) | (b2 >> 4));
    }
    constexpr std::uint16_t period() const { return static_cast<std::uint16_t>((b0 & 0x0F) << 8 | b1); }
    constexpr std::uint8_t effect() const { return b2 & 0x0F; }
    constexpr std::uint8_t param() const { return b3; }
};
static_assert(sizeof(PatternCell) == 4);

// The bytes of one pattern of `channels` channels.
constexpr std::size_t module_pattern_bytes(int channels) {
    return static_cast<std::size_t>(module_rows_per_pattern) * static_cast<std::size_t>(channels) *
           sizeof(PatternCell);
}

} // namespace formats

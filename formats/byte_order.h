#pragma once
// Multi-byte numbers as a file stores them, one type per byte order, so that a struct of them is the
// file's bytes on any host and reading a field says which order it is in. Freestanding (the real-DOS
// program includes it): nothing beyond <cstdint>.
#include <cstdint>

namespace formats {

// A 16-bit number stored low byte first (the PC's order: the MZ header).
struct Le16 {
    std::uint8_t bytes[2];

    constexpr std::uint16_t get() const { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
    constexpr void set(std::uint16_t value) {
        bytes[0] = static_cast<std::uint8_t>(value);
        bytes[1] = static_cast<std::uint8_t>(value >> 8);
    }
};
static_assert(sizeof(Le16) == 2);

// A 16-bit number stored high byte first (the Amiga's order: the tracker module).
struct Be16 {
    std::uint8_t bytes[2];

    constexpr std::uint16_t get() const { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }
    constexpr void set(std::uint16_t value) {
        bytes[0] = static_cast<std::uint8_t>(value >> 8);
        bytes[1] = static_cast<std::uint8_t>(value);
    }
};
static_assert(sizeof(Be16) == 2);

} // namespace formats

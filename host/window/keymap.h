#pragma once
// Host keys as the PC's keyboard controller reports them: scan code set 1, make code on press, the same
// code with bit 7 set on release. Keys of the enhanced keyboard's grey block come with the 0xE0 prefix.
#include <cstdint>

#include <SDL_scancode.h>

namespace host {

struct ScanCode {
    std::uint8_t make = 0; // 0: the PC has no such key
    bool extended = false; // sent after an 0xE0 prefix byte
};

inline constexpr std::uint8_t extended_prefix = 0xE0;
inline constexpr std::uint8_t break_bit = 0x80;

ScanCode set1_scan_code(SDL_Scancode key);

} // namespace host

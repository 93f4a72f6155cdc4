/*
 * Checks that host::set1_scan_code turns SDL scancodes into PC scan code set 1 make codes with an
 * extended flag, where a key with no code gives make 0, and that OR-ing host::break_bit into a
 * make code gives the code a release sends.
 */
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include "host/window/keymap.h"

namespace {

TEST(Keymap, HostKeysGiveSetOneCodes) {
    const struct {
        SDL_Scancode key;
        std::uint8_t make;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_KP_5, 0x4C, false},     {SDL_SCANCODE_ESCAPE, 0x01, false},
        {SDL_SCANCODE_A, 0x1E, false},        {SDL_SCANCODE_Z, 0x2C, false},
        {SDL_SCANCODE_1, 0x02, false},        {SDL_SCANCODE_0, 0x0B, false},
        {SDL_SCANCODE_RETURN, 0x1C, false},   {SDL_SCANCODE_SPACE, 0x39, false},
        {SDL_SCANCODE_KP_0, 0x52, false},     {SDL_SCANCODE_UP, 0x48, true},
        {SDL_SCANCODE_LEFT, 0x4B, true},      {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_APPLICATION, 0, false},
    };
    // Return and keypad Enter share make 0x1C, as Up and Left share 0x48 and 0x4B with keypad 8
    // and 4, so the extended flag is all that tells them apart.
    for (const auto& c : cases) {
        const host::ScanCode code = host::set1_scan_code(c.key);
        EXPECT_EQ(code.make, c.make) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(code.extended, c.extended) << SDL_GetScancodeName(c.key);
    }
    // Keypad 5 released reads 0xCC at the port.
    EXPECT_EQ(host::set1_scan_code(SDL_SCANCODE_KP_5).make | host::break_bit, 0xCC);
}

} // namespace

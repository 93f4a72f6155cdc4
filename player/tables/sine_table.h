#pragma once
// Half a sine wave for the vibrato: entry i is 255 * sin(pi * i / 32), rounded.
#include <array>
#include <cstdint>

namespace player {

inline constexpr std::array<std::uint8_t, 32> sine_table{
    0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
    255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

namespace sine_table_checks {
constexpr double sine(double x) { // Taylor series; exact to far below the rounding step for 0 <= x <= pi
    double term = x, sum = x;
    for (int k = 1; k < 20; ++k) {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}
constexpr bool matches_rule() {
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < 32; ++i) {
        const double exact = 255.0 * sine(pi * i / 32.0);
        if (static_cast<int>(exact + 0.5) != sine_table[i]) return false;
    }
    return true;
}
} // namespace sine_table_checks

static_assert(sine_table_checks::matches_rule());
static_assert(sine_table[1] == 25 && sine_table[16] == 255 && sine_table[31] == 25);

} // namespace player

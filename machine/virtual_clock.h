#pragma once
// Virtual time of the emulated PC. Time is an integer count of a fine unit chosen so that the PIT input
// clock (1,193,182 Hz) and the audio rate (44,100 Hz) are whole numbers of units; every other rate is kept
// drift-free by computing the time of its n-th event from n, never by adding periods.
#include <cstdint>
#include <limits>

namespace machine {

using Ticks = std::uint64_t;

inline constexpr std::uint64_t pit_input_hz = 1'193'182;
inline constexpr std::uint64_t audio_hz = 44'100;
inline constexpr Ticks units_per_second = pit_input_hz * audio_hz;
inline constexpr Ticks units_per_pit_clock = audio_hz;
inline constexpr Ticks units_per_audio_sample = pit_input_hz;
inline constexpr Ticks never = std::numeric_limits<Ticks>::max();

// A unit is about 19 ps, so a count of microseconds times units_per_second leaves 64 bits after about 350 s:
// the product is taken in 128 bits.
constexpr Ticks microseconds(std::uint64_t us) {
    return static_cast<Ticks>(static_cast<unsigned __int128>(us) * units_per_second / 1'000'000);
}
constexpr Ticks nanoseconds(std::uint64_t ns) {
    return static_cast<Ticks>(static_cast<unsigned __int128>(ns) * units_per_second / 1'000'000'000);
}
constexpr double to_seconds(Ticks t) {
    return static_cast<double>(t) / static_cast<double>(units_per_second);
}
constexpr std::uint64_t to_microseconds(Ticks t) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(t) * 1'000'000 / units_per_second);
}

// A rate of numerator / denominator events per second, counted from an origin. Event n falls at
// origin + ceil(n · units_per_second · denominator / numerator): exact for any rational rate, no drift.
struct Rate {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;

    constexpr Ticks time_of(std::uint64_t n) const {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(n) * units_per_second * denominator;
        return static_cast<Ticks>((scaled + numerator - 1) / numerator);
    }
    // The number of events that fall strictly before `t` (events 0 .. count-1).
    constexpr std::uint64_t count_before(Ticks t) const {
        if (t == 0) return 0;
        const unsigned __int128 scaled = static_cast<unsigned __int128>(t - 1) * numerator;
        return static_cast<std::uint64_t>(scaled /
                                          (static_cast<unsigned __int128>(units_per_second) * denominator)) +
               1;
    }
    // The same number of events a second, however written: 617,400 / 14 is 44,100 / 1.
    friend constexpr bool operator==(Rate a, Rate b) {
        return static_cast<unsigned __int128>(a.numerator) * b.denominator ==
               static_cast<unsigned __int128>(b.numerator) * a.denominator;
    }
};

// The audio grid: one sample every units_per_audio_sample.
inline constexpr Rate audio_rate{audio_hz, 1};

} // namespace machine

#pragma once
// Card frequency-control values by Amiga period, built at run time by player_reset.
#include <array>
#include <cstdint>

namespace player {

inline constexpr std::uint16_t frequency_table_first_period = 108;
inline constexpr std::uint16_t frequency_table_last_period = 908;
inline constexpr int frequency_table_size = frequency_table_last_period + 1;

using FrequencyTable = std::array<std::uint16_t, frequency_table_size>;

// intended: the clock constant is 3,579,364, slightly below the NTSC colour clock, and both divisions
// truncate; the card's frequency value with 14 voices is about rate * 1,024 / 44,100, which is where 43
// comes from.
inline constexpr std::uint32_t amiga_clock_constant = 3'579'364;
inline constexpr std::uint16_t frequency_divisor = 43;

constexpr std::uint16_t frequency_for_period(std::uint16_t period) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(amiga_clock_constant / period) /
                                      frequency_divisor);
}

// Fills the entries for periods 108..908; the others keep what they hold (0 in a fresh player).
void build_frequency_table(FrequencyTable& table);

// The table entry for any period: 0 outside 108..908, never a read past the table.
constexpr std::uint16_t frequency_lookup(const FrequencyTable& table, std::uint16_t period) {
    return period < frequency_table_size ? table[period] : 0;
}

static_assert(amiga_clock_constant / frequency_table_first_period <= 0xFFFF);
static_assert(frequency_for_period(108) == 770 && frequency_for_period(113) == 736);
static_assert(frequency_for_period(428) == 194 && frequency_for_period(856) == 97);
static_assert(frequency_for_period(908) == 91);

} // namespace player

#pragma once
// Period to note: for a period p, the note n of finetune row 0 whose period is the smallest one that is
// still >= p, so a period between two notes counts as the lower note.
#include <array>
#include <cstdint>

#include "player/tables/period_table.h"

namespace player {

inline constexpr int note_index_table_size = 857; // periods 0..856

namespace note_index_detail {
constexpr std::array<std::uint8_t, note_index_table_size> build() {
    std::array<std::uint8_t, note_index_table_size> table{};
    for (int p = 0; p < note_index_table_size; ++p) {
        int note = 0;
        for (int n = 0; n < notes_per_row; ++n)
            if (period_table[0][n] >= p) note = n;
        table[p] = static_cast<std::uint8_t>(note);
    }
    return table;
}
} // namespace note_index_detail

inline constexpr std::array<std::uint8_t, note_index_table_size> note_index_table =
    note_index_detail::build();

// differs: periods past the table's end (12-bit pattern periods, the low notes of negative finetunes)
// are read as 856, note 0, so no lookup leaves the table.
constexpr std::uint8_t note_index_of(std::uint16_t period) {
    return note_index_table[period < note_index_table_size ? period : note_index_table_size - 1];
}

static_assert(note_index_table[0] == 35 && note_index_table[113] == 35 && note_index_table[114] == 34);
static_assert(note_index_table[808] == 1 && note_index_table[809] == 0 && note_index_table[856] == 0);
static_assert(note_index_table[428] == 12 && note_index_table[427] == 12 && note_index_table[429] == 11);
static_assert(note_index_of(907) == 0 && note_index_of(4095) == 0);

} // namespace player

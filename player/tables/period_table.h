#pragma once
// Amiga periods of three octaves (C-1 .. B-3) for each of the sixteen finetunes. A sample's finetune
// byte is its row: rows 0..7 tune 0..+7 eighths of a semitone up, rows 8..15 tune -8..-1.
#include <array>
#include <cstdint>

namespace player {

inline constexpr int period_table_rows = 16;
inline constexpr int notes_per_row = 36;
inline constexpr int highest_note = notes_per_row - 1;

using PeriodRow = std::array<std::uint16_t, notes_per_row>;

// intended: these are the tracker's own tuned values, not a formula: several entries differ by one from
// an exact equal-tempered rounding, and modules are tuned to exactly these.
inline constexpr std::array<PeriodRow, period_table_rows> period_table{{
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
}};

namespace period_table_checks {
constexpr bool rows_fall_strictly() {
    for (const PeriodRow& row : period_table)
        for (int n = 1; n < notes_per_row; ++n)
            if (row[n] >= row[n - 1]) return false;
    return true;
}
// An octave up halves the period, give or take the table's rounding.
constexpr bool octaves_halve() {
    for (const PeriodRow& row : period_table)
        for (int n = 12; n < notes_per_row; ++n) {
            const int twice = 2 * row[n];
            if (twice < row[n - 12] - 2 || twice > row[n - 12] + 2) return false;
        }
    return true;
}
constexpr std::uint16_t smallest() {
    std::uint16_t least = 0xFFFF;
    for (const PeriodRow& row : period_table)
        least = row[highest_note] < least ? row[highest_note] : least;
    return least;
}
constexpr std::uint16_t largest() {
    std::uint16_t most = 0;
    for (const PeriodRow& row : period_table)
        most = row[0] > most ? row[0] : most;
    return most;
}
// Each finetune step moves every note up: row k+1 is never lower in pitch than row k, and the
// negative rows sit below row 0.
constexpr bool finetunes_ordered() {
    constexpr int order[period_table_rows] = {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int k = 1; k < period_table_rows; ++k)
        for (int n = 0; n < notes_per_row; ++n)
            if (period_table[order[k]][n] > period_table[order[k - 1]][n]) return false;
    return true;
}
} // namespace period_table_checks

static_assert(period_table_checks::rows_fall_strictly());
static_assert(period_table_checks::octaves_halve());
static_assert(period_table_checks::finetunes_ordered());
static_assert(period_table_checks::smallest() == 108 && period_table[7][35] == 108);
static_assert(period_table_checks::largest() == 907 && period_table[8][0] == 907);
static_assert(period_table[0][0] == 856 && period_table[0][1] == 808 && period_table[0][2] == 762);
static_assert(period_table[0][34] == 120 && period_table[0][35] == 113);

} // namespace player

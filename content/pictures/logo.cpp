#include "content/pictures/logo.h"

#include <vector>

namespace pictures {

namespace {

// The letters are drawn on a 56-pixel body, leaning right; every letter is a closed outline plus its
// counters, filled even-odd so the counters come out as holes.
constexpr double letter_height = 56;
constexpr double letter_top = 18;
constexpr double lean = 0.2;
constexpr int ring_width = 3;
constexpr int shadow_depth = 6;

using Contour = std::vector<Vec2>;

struct Letter {
    double width;
    std::vector<Contour> contours;
};

std::vector<Letter> letters() {
    constexpr double h = letter_height;
    constexpr double s = 14; // stem
    return {
        // M: a notch cut from the top and a V hanging between the stems.
        {62,
         {{{0, h},
           {0, 9},
           {9, 0},
           {21, 0},
           {31, 13},
           {41, 0},
           {53, 0},
           {62, 9},
           {62, h},
           {62 - s, h},
           {62 - s, 24},
           {31, 45},
           {s, 24},
           {s, h}}}},
        // O: an octagon with a chamfered counter.
        {52,
         {{{13, 0}, {39, 0}, {52, 13}, {52, h - 13}, {39, h}, {13, h}, {0, h - 13}, {0, 13}},
          {{s + 4, s},
           {52 - s - 4, s},
           {52 - s, s + 4},
           {52 - s, h - s - 4},
           {52 - s - 4, h - s},
           {s + 4, h - s},
           {s, h - s - 4},
           {s, s + 4}}}},
        // R: bowl on a straight leg, the waist pinched by a notch.
        {52,
         {{{0, 0},
           {42, 0},
           {52, 10},
           {52, 27},
           {46, 33},
           {52, 39},
           {52, h},
           {52 - s, h},
           {52 - s, 43},
           {52 - s - 5, 38},
           {s, 38},
           {s, h},
           {0, h}},
          {{s, 13}, {52 - s - 3, 13}, {52 - s, 16}, {52 - s, 25}, {s, 25}}}},
        // L
        {44, {{{0, 9}, {9, 0}, {s, 0}, {s, h - s}, {44, h - s}, {44, h}, {0, h}}}},
        // A: a squared arch with a bar.
        {56,
         {{{0, h}, {0, 15}, {15, 0}, {41, 0}, {56, 15}, {56, h}, {56 - s, h}, {56 - s, 39}, {s, 39}, {s, h}},
          {{s + 5, s}, {56 - s - 5, s}, {56 - s, s + 5}, {56 - s, 26}, {s, 26}, {s, s + 5}}}},
    };
}

Bitmap logo_body() {
    const auto set = letters();
    constexpr double gap = 7;
    double total = -gap + lean * letter_height;
    for (const Letter& letter : set)
        total += letter.width + gap;
    // Centred a little left of the middle: the shadow grows to the right.
    double pen = (screen_width - total - shadow_depth) / 2;
    Bitmap body;
    for (const Letter& letter : set) {
        std::vector<Contour> placed;
        for (const Contour& contour : letter.contours) {
            Contour moved;
            for (const Vec2& p : contour)
                moved.push_back({pen + p.x + lean * (letter_height - p.y), letter_top + p.y});
            placed.push_back(std::move(moved));
        }
        std::vector<std::span<const Vec2>> spans(placed.begin(), placed.end());
        fill_contours(body, spans);
        pen += letter.width + gap;
    }
    return body;
}

} // namespace

Bitmap draw_logo_letters() {
    Bitmap letters = logo_body();
    // Speed stripes: gaps that close up towards the baseline.
    constexpr int stripe_rows[][2] = {{33, 2}, {40, 2}, {46, 1}, {51, 1}};
    for (const auto& [row, height] : stripe_rows)
        fill_rect(letters, 0, static_cast<int>(letter_top) + row, screen_width - 1,
                  static_cast<int>(letter_top) + row + height - 1, erase_ink);
    return letters;
}

Bitmap draw_logo_outline() {
    return logo_body().outline(ring_width);
}

Bitmap draw_logo_shadow() {
    const Bitmap body = logo_body().dilated(ring_width);
    Bitmap shadow;
    for (int step = 1; step <= shadow_depth; ++step)
        shadow.unite(body.shifted(step, step));
    return shadow;
}

} // namespace pictures

#pragma once
// The show's own bitmap font: bold two-pixel stems, cap height 7, descenders 2, proportional widths.
#include "content/pictures/raster.h"

#include <string_view>

namespace pictures {

constexpr int font_cap_height = 7;
constexpr int font_cell_height = 9;

struct TextStyle {
    int scale_x = 1;
    int scale_y = 1;
    // Pixels between letters; not scaled.
    int tracking = 1;
    // Italic: every `slant_rows` output rows further up shift one pixel right; 0 keeps the text upright.
    int slant_rows = 0;
    // Cuts the last output row of every font row in the glyphs' lower half: the split "chrome" look of
    // big demo lettering. Needs scale_y of 3 or more to read.
    bool stripes = false;
    Ink ink = solid_ink;
};

int text_width(std::string_view text, const TextStyle& style);
// Draws with the top of the capitals at `top`; returns the x just past the last letter.
int draw_text(Bitmap& bitmap, int left, int top, std::string_view text, const TextStyle& style);
void draw_text_centred(Bitmap& bitmap, int centre_x, int top, std::string_view text, const TextStyle& style);

} // namespace pictures

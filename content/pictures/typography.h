#pragma once
// Text cards set in the pixel font: they arrive over running animation, so they keep to clean lines and
// leave most of the screen open.
#include "content/pictures/raster.h"

namespace pictures {

// "part I", set below the title band so that it and the title can share the screen.
Bitmap draw_part_title();
Bitmap draw_presents_card();
constexpr int credit_page_count = 6;
Bitmap draw_credit_page(int page);
constexpr int greeting_page_count = 6;
Bitmap draw_greeting_page(int page);
Bitmap draw_closing_card();

} // namespace pictures

#pragma once
// A wanderer in a hat and a long coat, walking on the spot on the skyline's street.
#include "content/pictures/raster.h"

namespace pictures {

constexpr int walk_frame_count = 12;

Bitmap draw_walking_figure(int frame);

} // namespace pictures

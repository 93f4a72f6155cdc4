#pragma once
// Parallax scenery: each element comes in two frames moved against each other. Mountains and skyline tile
// sideways, so a shifted frame has no seam.
#include "content/pictures/raster.h"

namespace pictures {

// Where the skyline's street begins; the walking figure stands on it.
constexpr int ground_line = 185;

Bitmap draw_mountains(int frame);
Bitmap draw_skyline(int frame);
Bitmap draw_moon(int frame);
Bitmap draw_clouds(int frame);

} // namespace pictures

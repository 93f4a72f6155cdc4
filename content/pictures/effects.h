#pragma once
// The looping effect animations and the beat pictures. Every loop is built so that the frame after its
// last is its first again, whatever the loop length.
#include "content/pictures/raster.h"

namespace pictures {

constexpr int tunnel_frame_count = 8;
constexpr int ripple_frame_count = 8;
constexpr int rotozoom_frame_count = 12;
constexpr int flag_frame_count = 8;
constexpr int sphere_frame_count = 8;
constexpr int bar_level_count = 8;
constexpr int burst_frame_count = 6;
constexpr int starfield_frame_count = 8;
constexpr int grid_frame_count = 4;

Bitmap draw_tunnel(int frame);
Bitmap draw_ripples(int frame);
Bitmap draw_rotozoom(int frame);
Bitmap draw_flag(int frame);
Bitmap draw_sphere(int frame);
// level 1 (lowest) .. bar_level_count (full)
Bitmap draw_beat_bars(int level);
Bitmap draw_burst(int frame);
Bitmap draw_starfield(int frame);
Bitmap draw_grid(int frame);

} // namespace pictures

#pragma once
// The show's pictures in frame order, and the contact sheet that lays them out for a person to check.
#include "content/pictures/raster.h"
#include "content/show/script_entry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

constexpr int picture_count = show_content::frame_count;

// Frame numbers the show script relies on.
constexpr int logo_letters_frame = 0;
constexpr int logo_outline_frame = 1;
constexpr int logo_shadow_frame = 2;
constexpr int part_title_frame = 3;
constexpr int presents_frame = 4;
constexpr int first_credit_frame = 5;
constexpr int first_greeting_frame = 11;
constexpr int closing_frame = 17;
constexpr int first_solid_frame = 18;
constexpr int first_edge_frame = 34;
constexpr int first_torus_frame = 50;
constexpr int first_tunnel_frame = 66;
constexpr int first_ripple_frame = 74;
constexpr int first_rotozoom_frame = 82;
constexpr int first_walk_frame = 94;
constexpr int first_flag_frame = 106;
constexpr int first_mountain_frame = 114;
constexpr int first_skyline_frame = 116;
constexpr int first_moon_frame = 118;
constexpr int first_cloud_frame = 120;
constexpr int first_sphere_frame = 122;
constexpr int first_bar_frame = 130;
constexpr int first_burst_frame = 138;
constexpr int first_star_frame = 144;
constexpr int first_grid_frame = 152;

// Draws one picture; a number outside 0..155 gives an empty bitmap.
Bitmap draw_picture(int frame);

std::vector<PlanePage> render_all_pictures();

// All pictures in rows of `contact_columns`, white on dark grey with a 2-pixel gap, frame numbers in the
// corners; returns RGB bytes and sets the size.
constexpr int contact_columns = 12;
std::vector<std::uint8_t> contact_sheet_rgb(const std::vector<PlanePage>& pages, int& width, int& height);

// Writes `content_dir`/pictures.bin (the pages back to back, frame 0 first) and a contact_sheet.png into
// `content_dir` and into each of `sheet_dirs`. Returns an empty string, or what went wrong.
std::string write_picture_files(const std::vector<PlanePage>& pages, const std::string& content_dir,
                                const std::vector<std::string>& sheet_dirs);

} // namespace pictures

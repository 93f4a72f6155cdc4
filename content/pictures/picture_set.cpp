#include "content/pictures/picture_set.h"

#include "content/pictures/effects.h"
#include "content/pictures/figure.h"
#include "content/pictures/logo.h"
#include "content/pictures/objects3d.h"
#include "content/pictures/pixel_font.h"
#include "content/pictures/scenery.h"
#include "content/pictures/typography.h"

#include "host/files/png_writer.h"

#include <fstream>
#include <string>

namespace pictures {

namespace {

// One run of consecutive frames drawn by one routine with the frame's index within the run.
struct Run {
    int first;
    int count;
    Bitmap (*draw)(int);
};

Bitmap logo_letters(int) {
    return draw_logo_letters();
}
Bitmap logo_outline(int) {
    return draw_logo_outline();
}
Bitmap logo_shadow(int) {
    return draw_logo_shadow();
}
Bitmap part_title(int) {
    return draw_part_title();
}
Bitmap presents(int) {
    return draw_presents_card();
}
Bitmap closing(int) {
    return draw_closing_card();
}
Bitmap bars(int index) {
    return draw_beat_bars(index + 1);
}

constexpr Run plan[] = {
    {logo_letters_frame, 1, logo_letters},
    {logo_outline_frame, 1, logo_outline},
    {logo_shadow_frame, 1, logo_shadow},
    {part_title_frame, 1, part_title},
    {presents_frame, 1, presents},
    {first_credit_frame, credit_page_count, draw_credit_page},
    {first_greeting_frame, greeting_page_count, draw_greeting_page},
    {closing_frame, 1, closing},
    {first_solid_frame, object_frame_count, draw_solid_faces},
    {first_edge_frame, object_frame_count, draw_solid_edges},
    {first_torus_frame, object_frame_count, draw_torus_wireframe},
    {first_tunnel_frame, tunnel_frame_count, draw_tunnel},
    {first_ripple_frame, ripple_frame_count, draw_ripples},
    {first_rotozoom_frame, rotozoom_frame_count, draw_rotozoom},
    {first_walk_frame, walk_frame_count, draw_walking_figure},
    {first_flag_frame, flag_frame_count, draw_flag},
    {first_mountain_frame, 2, draw_mountains},
    {first_skyline_frame, 2, draw_skyline},
    {first_moon_frame, 2, draw_moon},
    {first_cloud_frame, 2, draw_clouds},
    {first_sphere_frame, sphere_frame_count, draw_sphere},
    {first_bar_frame, bar_level_count, bars},
    {first_burst_frame, burst_frame_count, draw_burst},
    {first_star_frame, starfield_frame_count, draw_starfield},
    {first_grid_frame, grid_frame_count, draw_grid},
};

// The plan covers every frame exactly once, in order.
constexpr bool plan_is_contiguous() {
    int next = 0;
    for (const Run& run : plan) {
        if (run.first != next) return false;
        next += run.count;
    }
    return next == picture_count;
}
static_assert(plan_is_contiguous());

} // namespace

Bitmap draw_picture(int frame) {
    for (const Run& run : plan)
        if (frame >= run.first && frame < run.first + run.count) return run.draw(frame - run.first);
    return Bitmap{};
}

std::vector<PlanePage> render_all_pictures() {
    std::vector<PlanePage> pages;
    pages.reserve(picture_count);
    for (int frame = 0; frame < picture_count; ++frame)
        pages.push_back(draw_picture(frame).to_plane_page());
    return pages;
}

std::vector<std::uint8_t> contact_sheet_rgb(const std::vector<PlanePage>& pages, int& width, int& height) {
    constexpr int gap = 2;
    const int count = static_cast<int>(pages.size());
    const int rows = (count + contact_columns - 1) / contact_columns;
    width = contact_columns * (screen_width + gap) + gap;
    height = rows * (screen_height + gap) + gap;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 48);
    const auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        rgb[at] = r;
        rgb[at + 1] = g;
        rgb[at + 2] = b;
    };
    for (int i = 0; i < count; ++i) {
        const int left = gap + (i % contact_columns) * (screen_width + gap);
        const int top = gap + (i / contact_columns) * (screen_height + gap);
        const Bitmap picture = Bitmap::from_plane_page(pages[i]);
        // The number goes on a label of its own; where it covers the picture, the picture loses.
        Bitmap label;
        draw_text(label, 3, 3, std::to_string(i), TextStyle{});
        const Bitmap label_box = label.dilated(1);
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                if (label.get(x, y))
                    put(left + x, top + y, 255, 200, 40);
                else if (label_box.get(x, y))
                    put(left + x, top + y, 0, 0, 0);
                else if (picture.get(x, y))
                    put(left + x, top + y, 255, 255, 255);
                else
                    put(left + x, top + y, 16, 16, 16);
            }
    }
    return rgb;
}

std::string write_picture_files(const std::vector<PlanePage>& pages, const std::string& content_dir,
                                const std::vector<std::string>& sheet_dirs) {
    const std::string bin_path = content_dir + "/pictures.bin";
    {
        std::ofstream out(bin_path, std::ios::binary | std::ios::trunc);
        for (const PlanePage& page : pages)
            out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        if (!out) return "cannot write " + bin_path;
    }
    int width = 0;
    int height = 0;
    const auto sheet = contact_sheet_rgb(pages, width, height);
    std::vector<std::string> dirs{content_dir};
    dirs.insert(dirs.end(), sheet_dirs.begin(), sheet_dirs.end());
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/contact_sheet.png";
        if (std::string error; !host::write_png_rgb(path, width, height, sheet, error)) return error;
    }
    return {};
}

} // namespace pictures

#include "content/pictures/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pictures {

namespace {

constexpr double pi = std::numbers::pi;

double loop_phase(int frame, int count) {
    return static_cast<double>(((frame % count) + count) % count) / count;
}

} // namespace

Bitmap draw_tunnel(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, tunnel_frame_count);
    constexpr double spacing = 1.0;
    constexpr int segments = 12;
    // Rings are drawn far to near so that the near ones cut across the far ones. Everything about a ring
    // (bend, twist, fog) is a function of its depth alone, so moving each ring one spacing closer over
    // the loop gives back the first frame.
    for (int k = 10; k >= 0; --k) {
        const double z = 0.7 + (k + 1 - phase) * spacing;
        // Past this depth rings would crowd into noise; the far end stays dark.
        if (z > 8.5) continue;
        const double radius = 150 / z;
        const double thickness = std::max(2.0, 30 / z);
        // The tunnel bends: far rings slide towards the upper right.
        const double bend = std::max(0.0, 1 - 1.6 / z);
        const double cx = 160 + 56 * bend;
        const double cy = 100 - 28 * bend;
        // Fog in three steps: solid near, then lighter patterns.
        const int level = z < 4.5 ? full_level : 32;
        Bitmap ring;
        fill_ring(ring, cx, cy, radius - thickness / 2, radius + thickness / 2, Ink{level, false});
        // Blocks of the ring are cut out along a twist, so the walls seem to spiral past.
        const double twist = 0.35 * z;
        for (int s = 0; s < segments; ++s) {
            const double a = twist + 2 * pi * s / segments;
            const double gap = 0.06 + 0.05 / (z + 0.5);
            const Vec2 wedge[] = {{cx, cy},
                                  {cx + 400 * std::cos(a - gap), cy + 400 * std::sin(a - gap)},
                                  {cx + 400 * std::cos(a + gap), cy + 400 * std::sin(a + gap)}};
            fill_polygon(ring, wedge, erase_ink);
        }
        // Clear a little around each ring so that overlapping rings stay apart.
        Bitmap halo = ring.dilated(1);
        bitmap.subtract(halo).unite(ring);
    }
    return bitmap;
}

Bitmap draw_ripples(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, ripple_frame_count);
    // A pond seen from above its bank: each screen row below the horizon is one depth on the water, so
    // the rings crowd together towards the far shore.
    constexpr double horizon = 34;
    constexpr double focal = 220; // eye height × focal length, in pixels
    constexpr double wavelength = 0.32;
    constexpr double centre_depth = focal / (118 - horizon);
    for (int y = static_cast<int>(horizon) + 1; y < screen_height; ++y) {
        const double depth = focal / (y + 0.5 - horizon);
        // Rows per wave: where a wave gets thinner than a few rows it is faded out instead of aliased.
        const double rows_per_wave = wavelength * focal / (depth * depth);
        const double crisp = std::clamp((rows_per_wave - 4) / 5, 0.0, 1.0);
        for (int x = 0; x < screen_width; ++x) {
            const double across = (x + 0.5 - 160) * depth / focal;
            const double r = std::sqrt(across * across + (depth - centre_depth) * (depth - centre_depth));
            const double angle = 2 * pi * (r / wavelength - phase);
            const double height = std::cos(angle) * std::exp(-r / 1.8) * crisp;
            // Crests catch the light; the slope facing us shows as a lighter pattern.
            if (height > 0.28)
                bitmap.set(x, y);
            else if (height > 0.08 && std::sin(angle) > 0)
                bitmap.plot(x, y, Ink{24, false});
        }
    }
    // The splash where the stone went in.
    const double splash = 1 + 0.5 * std::sin(2 * pi * phase);
    fill_disc(bitmap, 160, 118 - 3 * splash, 3 * splash);
    return bitmap;
}

Bitmap draw_rotozoom(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, rotozoom_frame_count);
    // A quarter turn over the loop about the centre of a square maps the board onto itself, colours
    // included; the zoom breathes once per loop.
    const double angle = pi / 2 * phase + 0.3;
    const double size = 32 * (1 + 0.35 * std::sin(2 * pi * phase));
    const double c = std::cos(angle) / size;
    const double s = std::sin(angle) / size;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const double dx = x + 0.5 - 160;
            const double dy = y + 0.5 - 100;
            const double fu = dx * c + dy * s + 0.5;
            const double fv = -dx * s + dy * c + 0.5;
            const long u = std::lround(std::floor(fu));
            const long v = std::lround(std::floor(fv));
            if (((u + v) & 1) != 0) continue;
            // Each lit tile carries an inlaid frame, so the board reads as tiles and not as a test card.
            const double inset = std::max(std::abs(fu - u - 0.5), std::abs(fv - v - 0.5));
            if (inset > 0.3 && inset < 0.36) continue;
            bitmap.set(x, y);
        }
    return bitmap;
}

Bitmap draw_flag(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, flag_frame_count);
    constexpr double pole_x = 70;
    constexpr double cloth_top = 40;
    constexpr double cloth_width = 180;
    constexpr double cloth_height = 104;
    // Pole with a ball on top, standing to the bottom of the screen.
    fill_rect(bitmap, static_cast<int>(pole_x) - 4, 32, static_cast<int>(pole_x) - 1, screen_height - 1);
    fill_disc(bitmap, pole_x - 2.5, 29, 5);
    // The cloth is cut into small quads that follow a travelling wave whose swing grows away from the pole.
    const auto surface = [&](double u, double v, double* depth) {
        const double swing = std::pow(u, 0.9);
        const double wave = std::sin(2 * pi * (1.5 * u - phase) + 0.8 * v);
        *depth = wave * swing;
        return Vec2{pole_x + u * cloth_width - 6 * swing * (1 - std::cos(2 * pi * (1.5 * u - phase))) / 2,
                    cloth_top + v * cloth_height + 9 * wave * swing + 4 * u * u};
    };
    constexpr int columns = 90;
    constexpr int rows = 52;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            const double u0 = static_cast<double>(i) / columns;
            const double u1 = static_cast<double>(i + 1) / columns;
            const double v0 = static_cast<double>(j) / rows;
            const double v1 = static_cast<double>(j + 1) / rows;
            double d00, d10, d01, d11;
            const Vec2 quad[] = {surface(u0, v0, &d00), surface(u1, v0, &d10), surface(u1, v1, &d11),
                                 surface(u0, v1, &d01)};
            // The design: the group's dark disc in a ring, between two pinstripes.
            const double uc = (u0 + u1) / 2;
            const double vc = (v0 + v1) / 2;
            const double ex = (uc - 0.36) * cloth_width;
            const double ey = (vc - 0.5) * cloth_height;
            const double r = std::sqrt(ex * ex + ey * ey);
            const double border = std::min(vc, 1 - vc);
            const bool cut = (r < 21) || (r > 26 && r < 30) || (border > 0.1 && border < 0.15 && uc > 0.08);
            if (cut) continue;
            // Light from the upper left: slopes turned towards it are lit, the others fall into shade.
            const double slope = (d10 + d11 - d00 - d01) * columns / 2;
            const double light = std::clamp(0.68 - 0.12 * slope, 0.2, 1.0);
            const int level = static_cast<int>(std::lround(light * 8)) * 8;
            fill_polygon(bitmap, quad, shade_ink(level));
        }
    return bitmap;
}

Bitmap draw_sphere(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, sphere_frame_count);
    constexpr double cx = 160;
    constexpr double cy = 100;
    constexpr double radius = 84;
    // The light circles the sphere on a tilted orbit that never quite passes behind it.
    const double a = 2 * pi * phase;
    double lx = std::cos(a);
    double ly = -0.45;
    double lz = 0.55 + 0.45 * std::sin(a);
    const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= length;
    ly /= length;
    lz /= length;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const double nx = (x + 0.5 - cx) / radius;
            const double ny = (y + 0.5 - cy) / radius;
            const double rest = 1 - nx * nx - ny * ny;
            if (rest < 0) continue;
            const double nz = std::sqrt(rest);
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            // Blinn highlight with the viewer straight ahead.
            const double hx = lx;
            const double hy = ly;
            const double hz = lz + 1;
            const double h = std::sqrt(hx * hx + hy * hy + hz * hz);
            const double specular = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / h), 40);
            const double value = std::min(1.0, 0.9 * diffuse + 0.6 * specular);
            bitmap.plot(x, y, Ink{static_cast<int>(std::lround(value * full_level)), false});
        }
    // A fine rim keeps the unlit side from vanishing.
    fill_ring(bitmap, cx, cy, radius, radius + 1.2);
    return bitmap;
}

Bitmap draw_beat_bars(int level) {
    Bitmap bitmap;
    const int height_step = std::clamp(level, 1, bar_level_count);
    constexpr int bars = 16;
    constexpr int block_height = 6;
    constexpr int block_gap = 2;
    constexpr int max_blocks = 22;
    constexpr int floor_y = 190;
    for (int i = 0; i < bars; ++i) {
        // An equaliser's shape: strong lows, a lift in the presence range, a falling top end.
        const double t = static_cast<double>(i) / (bars - 1);
        const double profile = std::clamp(
            0.78 + 0.22 * std::cos(2 * pi * t * 0.9) * (1 - t) + 0.12 * std::sin(7.3 * i) * t, 0.45, 1.0);
        const int blocks =
            std::max(1, static_cast<int>(std::lround(profile * max_blocks * height_step / bar_level_count)));
        const int left = i * 20 + 2;
        for (int b = 0; b < blocks; ++b) {
            const int bottom = floor_y - b * (block_height + block_gap);
            fill_rect(bitmap, left, bottom - block_height + 1, left + 15, bottom);
        }
        // A floating peak marker two blocks above each bar.
        const int peak = floor_y - (blocks + 1) * (block_height + block_gap) - 1;
        fill_rect(bitmap, left, peak - 1, left + 15, peak);
    }
    return bitmap;
}

Bitmap draw_burst(int frame) {
    Bitmap bitmap;
    const int step = std::clamp(frame, 0, burst_frame_count - 1);
    const double grow = (step + 1.0) / burst_frame_count;
    constexpr double cx = 160;
    constexpr double cy = 100;
    const double outer = 18 + 96 * grow;
    const double inner = outer * 0.42;
    constexpr int spikes = 14;
    // Uneven spike lengths keep the star from looking stamped.
    constexpr double lengths[spikes] = {1.0,  0.8, 0.95, 0.72, 1.0, 0.85, 0.9,
                                        0.75, 1.0, 0.82, 0.96, 0.7, 0.92, 0.8};
    std::vector<Vec2> star;
    const double turn = 0.12 * step;
    for (int i = 0; i < spikes * 2; ++i) {
        const double angle = turn + pi * i / spikes;
        const double r = i % 2 == 0 ? outer * lengths[i / 2] : inner;
        star.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle) * 0.85});
    }
    fill_polygon(bitmap, star);
    // As it grows the burst opens up: a hole in the middle, then a ring of flying sparks.
    if (step >= 2) fill_disc(bitmap, cx, cy, inner * (0.25 + 0.15 * step), erase_ink);
    if (step >= 1) {
        for (int i = 0; i < spikes; ++i) {
            const double angle = turn + pi * (2 * i + 1) / spikes;
            const double from = inner * 1.15;
            const double to = outer * (0.55 + 0.1 * (i % 3));
            draw_line(bitmap, {cx + from * std::cos(angle), cy + from * std::sin(angle) * 0.85},
                      {cx + to * std::cos(angle), cy + to * std::sin(angle) * 0.85}, 1);
        }
    }
    if (step >= 3) {
        const double sparks_at = outer * 1.12;
        for (int i = 0; i < 28; ++i) {
            const double angle = turn * 2 + 2 * pi * i / 28;
            const double r = sparks_at * (1 + 0.06 * ((i * 7) % 5));
            fill_disc(bitmap, cx + r * std::cos(angle), cy + r * std::sin(angle) * 0.85,
                      1.2 + 0.5 * (step - 3));
        }
    }
    return bitmap;
}

Bitmap draw_starfield(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, starfield_frame_count);
    constexpr double near = 0.45;
    constexpr double far = 4.45;
    constexpr double focal = 90;
    Lcg random(0x5eed5);
    for (int s = 0; s < 150; ++s) {
        const double x = random.range(-1.8, 1.8);
        const double y = random.range(-1.2, 1.2);
        const double start = random.unit();
        if (x * x + y * y < 0.02) continue; // a star dead ahead would never move
        // Each star flies the whole depth range once per loop and comes back at the far end.
        double where = start - phase;
        where -= std::floor(where);
        const double z = near + where * (far - near);
        const double trail = z + (far - near) / starfield_frame_count * 0.7;
        const Vec2 head{160 + focal * x / z, 100 + focal * y / z};
        const Vec2 tail{160 + focal * x / trail, 100 + focal * y / trail};
        const double width = z < 1.2 ? 3 : (z < 2.4 ? 2 : 1);
        draw_line(bitmap, tail, head, width);
    }
    return bitmap;
}

Bitmap draw_grid(int frame) {
    Bitmap bitmap;
    const double phase = loop_phase(frame, grid_frame_count);
    constexpr double horizon = 84;
    constexpr double eye_height = 1.0;
    constexpr double focal = 280;
    constexpr double spacing = 1.0;
    // Cross lines stop where they would come closer than three rows; the long lines go on further,
    // until they too would merge.
    constexpr double farthest_cross = 9.6;
    constexpr double farthest = 18;
    // The horizon itself, and a thin second line above it as a glow.
    fill_rect(bitmap, 0, static_cast<int>(horizon) - 1, screen_width - 1, static_cast<int>(horizon));
    fill_rect(bitmap, 0, static_cast<int>(horizon) - 4, screen_width - 1, static_cast<int>(horizon) - 4);
    // Cross lines come one spacing closer over the loop.
    for (int k = 0; k < 40; ++k) {
        const double z = (k + 1 - phase) * spacing + 0.35;
        if (z > farthest_cross) break;
        const double y = horizon + focal * eye_height / z;
        if (y > screen_height + 4) continue;
        const double thickness = std::clamp(16 / z, 1.0, 5.0);
        fill_rect(bitmap, 0, static_cast<int>(std::lround(y - thickness / 2)), screen_width - 1,
                  static_cast<int>(std::lround(y + thickness / 2)) - 1);
    }
    // Long lines run to the vanishing point; they stop short of it where they would merge.
    const double far_y = horizon + focal * eye_height / farthest;
    for (int j = -40; j <= 40; ++j) {
        const double x = (j + 0.5) * spacing;
        const double near_z = 0.4;
        const Vec2 near_point{160 + focal * x / near_z, horizon + focal * eye_height / near_z};
        const Vec2 far_point{160 + focal * x / farthest, far_y};
        draw_line(bitmap, far_point, near_point, 1.5);
    }
    return bitmap;
}

} // namespace pictures

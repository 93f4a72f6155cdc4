#include "content/pictures/scenery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pictures {

namespace {

constexpr double pi = std::numbers::pi;

// Height of a ridge at x, periodic over the screen width so the range tiles.
double ridge(double x, std::span<const std::array<double, 3>> peaks, double jag_seed) {
    double top = screen_height;
    for (const auto& [px, py, slope] : peaks)
        for (double wrap : {-screen_width, 0, screen_width}) {
            const double d = std::abs(x - px - wrap);
            top = std::min(top, py + d * slope);
        }
    const double w = 2 * pi * x / screen_width;
    return top + 2.5 * std::sin(w * 13 + jag_seed) + 1.2 * std::sin(w * 29 + 2 * jag_seed);
}

} // namespace

Bitmap draw_mountains(int frame) {
    // peak x, peak y, flank steepness
    constexpr std::array<double, 3> back_peaks[] = {
        {30, 92, 0.62}, {112, 74, 0.7}, {150, 96, 0.6}, {208, 88, 0.58}, {276, 80, 0.66}};
    constexpr std::array<double, 3> front_peaks[] = {{70, 118, 0.42}, {172, 112, 0.5}, {248, 126, 0.4}};
    Bitmap back;
    Bitmap front;
    for (int x = 0; x < screen_width; ++x) {
        const double b = ridge(x + 0.5, back_peaks, 0.7);
        const double f = ridge(x + 0.5, front_peaks, 2.1);
        for (int y = 0; y < screen_height; ++y) {
            if (y + 0.5 >= b) back.set(x, y);
            if (y + 0.5 >= f) front.set(x, y);
        }
    }
    // Snowfields on the high summits: a lighter pattern from the peak down to a ragged line.
    Bitmap snow;
    for (int x = 0; x < screen_width; ++x) {
        const double snow_line = 96 + 3 * std::sin(x * 0.37) + 2 * std::sin(x * 1.3);
        fill_rect(snow, x, 0, x, static_cast<int>(snow_line), Ink{20, false});
    }
    back.subtract(snow.intersect(back));
    // The nearer range is set off from the farther one by a one-pixel gap along its crest.
    back.subtract(front.dilated(1)).unite(front);
    return back.rolled(frame == 0 ? 0 : -4);
}

Bitmap draw_skyline(int frame) {
    Bitmap city;
    Lcg random(1996);
    fill_rect(city, 0, ground_line, screen_width - 1, screen_height - 1);
    int x = 0;
    int index = 0;
    while (x < screen_width) {
        const int width = 14 + static_cast<int>(random.next() % 22);
        const int right = std::min(screen_width - 1, x + width - 1);
        const int height = 28 + static_cast<int>(random.next() % 58);
        const int top = ground_line - height;
        const int roof = static_cast<int>(random.next() % 6);
        fill_rect(city, x, top, right, ground_line - 1);
        const int mid = (x + right) / 2;
        switch (roof) {
        case 0: // antenna mast
            fill_rect(city, mid, top - 14, mid, top - 1);
            fill_rect(city, mid - 2, top - 8, mid + 2, top - 8);
            break;
        case 1: // stepped crown
            fill_rect(city, x + 3, top - 5, right - 3, top - 1);
            fill_rect(city, x + 6, top - 9, right - 6, top - 5);
            break;
        case 2: // dome
            fill_disc(city, mid + 0.5, top, (right - x) * 0.35);
            break;
        case 3: { // spire
            const Vec2 spire[] = {
                {x + 3.0, double(top)}, {mid + 0.5, top - 20.0}, {right - 2.0, double(top)}};
            fill_polygon(city, spire);
            break;
        }
        case 4: // water tank on legs
            fill_rect(city, x + 3, top - 9, x + 9, top - 4);
            fill_rect(city, x + 3, top - 4, x + 3, top - 1);
            fill_rect(city, x + 9, top - 4, x + 9, top - 1);
            break;
        default: // flat roof with a parapet
            fill_rect(city, x, top - 2, x + 1, top - 1);
            fill_rect(city, right - 1, top - 2, right, top - 1);
            break;
        }
        // Lit windows are holes in the silhouette; about a third of them are on.
        const int columns = (width - 4) / 4;
        for (int row = top + 4; row + 3 < ground_line - 4; row += 6)
            for (int c = 0; c < columns; ++c)
                if (random.next() % 100 < 34)
                    fill_rect(city, x + 3 + c * 4, row, x + 4 + c * 4, row + 2, erase_ink);
        // Buildings stand shoulder to shoulder, now and then with a narrow alley.
        x = right + 1 + ((index++ % 3 == 2) ? 3 : 0);
    }
    return city.rolled(frame == 0 ? 0 : -10);
}

Bitmap draw_moon(int frame) {
    Bitmap moon;
    const double cx = frame == 0 ? 250 : 246;
    const double cy = frame == 0 ? 50 : 54;
    constexpr double radius = 32;
    fill_disc(moon, cx, cy, radius);
    // Seas are a sparse pattern of missing pixels with a denser core; craters are rims of shadow with
    // the floor left lit.
    struct Spot {
        double dx, dy, r;
    };
    constexpr Spot seas[] = {{-9, -8, 10}, {5, -5, 7}, {-4, 9, 8}, {9, 12, 4.5}};
    for (const Spot& s : seas) {
        Bitmap sea;
        fill_disc(sea, cx + s.dx, cy + s.dy, s.r, Ink{16, false});
        fill_disc(sea, cx + s.dx, cy + s.dy, s.r * 0.6, Ink{28, false});
        moon.subtract(sea);
    }
    constexpr Spot craters[] = {{14, -15, 3.5}, {-17, 7, 2.5}, {5, 21, 3}, {-12, -21, 2}, {19, 4, 2}};
    for (const Spot& s : craters)
        fill_ring(moon, cx + s.dx, cy + s.dy, s.r - 1, s.r, erase_ink);
    if (frame != 0) {
        // The second frame wanes to a crescent: the shadow's edge takes the seas with it.
        Bitmap shade;
        fill_disc(shade, cx - 13, cy - 5, radius - 1);
        moon.subtract(shade);
    }
    return moon;
}

Bitmap draw_clouds(int frame) {
    Bitmap sky;
    struct Puff {
        double dx, dy, r;
    };
    struct Cloud {
        double x, base;
        std::array<Puff, 6> puffs;
    };
    constexpr Cloud clouds[] = {
        {34, 52, {{{0, 0, 10}, {14, -6, 13}, {30, -3, 11}, {44, 0, 8}, {-12, 2, 7}, {22, -14, 9}}}},
        {168, 30, {{{0, 0, 8}, {12, -5, 11}, {26, -2, 9}, {38, 1, 6}, {-10, 2, 5}, {17, -12, 7}}}},
        {226, 84, {{{0, 0, 12}, {18, -8, 15}, {38, -4, 13}, {56, 0, 9}, {-14, 2, 8}, {28, -18, 10}}}},
    };
    for (const Cloud& cloud : clouds) {
        Bitmap shape;
        for (const Puff& p : cloud.puffs)
            fill_disc(shape, cloud.x + 1.3 * p.dx, cloud.base + 1.3 * p.dy, 1.3 * p.r);
        // Flat underside, and the lower part in shade as a dither.
        fill_rect(shape, 0, static_cast<int>(cloud.base) + 4, screen_width - 1, screen_height - 1, erase_ink);
        Bitmap shaded = shape;
        fill_rect(shaded, 0, 0, screen_width - 1, static_cast<int>(cloud.base) - 3, erase_ink);
        Bitmap pattern;
        fill_rect(pattern, 0, 0, screen_width - 1, screen_height - 1, Ink{36, false});
        shape.subtract(shaded).unite(shaded.intersect(pattern));
        sky.unite(shape);
    }
    return sky.rolled(frame == 0 ? 0 : 12);
}

} // namespace pictures

#pragma once
// The drawing surface every picture is made on: a 320×200 one-bit bitmap, a few fill primitives and the
// ordered-dither ink that stands in for shading where a layer has only "covered" and "not covered".
#include <array>
#include <cstdint>
#include <span>

namespace pictures {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int line_bytes = screen_width / 8;
constexpr int page_bytes = line_bytes * screen_height;

// One bit plane as the show stores it: 40 bytes a line, most significant bit = leftmost pixel.
using PlanePage = std::array<std::uint8_t, page_bytes>;

struct Vec2 {
    double x = 0;
    double y = 0;
};

// Brightness 0..64 of the 8×8 Bayer pattern: level 0 sets nothing, 64 sets every pixel, 32 a checkerboard.
constexpr int full_level = 64;

// Threshold of the 8×8 Bayer matrix at (x, y), 0..63; a pixel is lit when its threshold is below the level.
int bayer_threshold(int x, int y);

// How a primitive marks the pixels it covers. `level` picks the dither pattern; an opaque ink also clears the
// covered pixels its pattern leaves out, a transparent one leaves them as they were.
struct Ink {
    int level = full_level;
    bool opaque = false;

    bool lights(int x, int y) const { return bayer_threshold(x, y) < level; }
};

constexpr Ink solid_ink{full_level, false};
constexpr Ink erase_ink{0, true};
constexpr Ink shade_ink(int level) {
    return Ink{level, true};
}

class Bitmap {
  public:
    bool get(int x, int y) const {
        return x >= 0 && y >= 0 && x < screen_width && y < screen_height && pixels_[index(x, y)] != 0;
    }
    void set(int x, int y, bool on = true) {
        if (x >= 0 && y >= 0 && x < screen_width && y < screen_height) pixels_[index(x, y)] = on ? 1 : 0;
    }
    // Applies an ink at one pixel; outside the screen nothing happens.
    void plot(int x, int y, Ink ink) {
        if (ink.lights(x, y))
            set(x, y, true);
        else if (ink.opaque)
            set(x, y, false);
    }
    int count() const;
    void clear() { pixels_.fill(0); }

    // Set operations, pixel by pixel.
    Bitmap& unite(const Bitmap& other);
    Bitmap& subtract(const Bitmap& other);
    Bitmap& intersect(const Bitmap& other);

    // Moved by (dx, dy); what moves in from outside is empty.
    Bitmap shifted(int dx, int dy) const;
    // Moved sideways with wrap-around, for pictures that tile horizontally.
    Bitmap rolled(int dx) const;
    // Every pixel within `radius` (Euclidean, pixel centres) of a set pixel.
    Bitmap dilated(int radius) const;
    // The ring of pixels the dilation adds: an outline around the shape.
    Bitmap outline(int radius) const;

    PlanePage to_plane_page() const;
    static Bitmap from_plane_page(const PlanePage& page);

  private:
    static int index(int x, int y) { return y * screen_width + x; }
    std::array<std::uint8_t, screen_width * screen_height> pixels_{};
};

// Axis-aligned box, corners inclusive, clipped to the screen.
void fill_rect(Bitmap& bitmap, int x0, int y0, int x1, int y1, Ink ink = solid_ink);

// Scanline fill with the even-odd rule, sampling pixel centres: pixel (x, y) is inside when (x + ½, y + ½)
// is. Shapes that share an edge therefore tile without gaps or double coverage; several contours in one
// call make holes.
void fill_polygon(Bitmap& bitmap, std::span<const Vec2> points, Ink ink = solid_ink);
void fill_contours(Bitmap& bitmap, std::span<const std::span<const Vec2>> contours, Ink ink = solid_ink);

// Pixels whose centre lies within `radius` of (cx, cy).
void fill_disc(Bitmap& bitmap, double cx, double cy, double radius, Ink ink = solid_ink);
// Pixels whose centre lies between the two radii.
void fill_ring(Bitmap& bitmap, double cx, double cy, double inner_radius, double outer_radius,
               Ink ink = solid_ink);
// A stroke of the given width with round ends; width 1 or less draws a one-pixel Bresenham line.
void draw_line(Bitmap& bitmap, Vec2 from, Vec2 to, double width, Ink ink = solid_ink);

// Fixed-seed generator for the few places that want irregularity (skyline windows, star positions).
class Lcg {
  public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next()) / static_cast<double>(1u << 24); }
    double range(double low, double high) { return low + (high - low) * unit(); }

  private:
    std::uint32_t state_;
};

} // namespace pictures

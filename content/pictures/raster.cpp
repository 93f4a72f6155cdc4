#include "content/pictures/raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pictures {

namespace {

// Built by the usual recursion: each doubling interleaves four copies of the smaller matrix, so every
// level 0..64 spreads its lit pixels as evenly as 8×8 allows.
constexpr std::array<std::array<int, 8>, 8> make_bayer() {
    std::array<std::array<int, 8>, 8> m{};
    m[0][0] = 0;
    for (int size = 1; size < 8; size *= 2) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int v = m[y][x] * 4;
                m[y][x] = v;
                m[y][x + size] = v + 2;
                m[y + size][x] = v + 3;
                m[y + size][x + size] = v + 1;
            }
        }
    }
    return m;
}

constexpr auto bayer = make_bayer();

int clamp_y(int y) {
    return std::clamp(y, 0, screen_height - 1);
}

// Columns whose pixel centre lies in [xa, xb).
void span_fill(Bitmap& bitmap, int y, double xa, double xb, Ink ink) {
    const int first = std::max(0, static_cast<int>(std::ceil(xa - 0.5)));
    const int last = std::min(screen_width - 1, static_cast<int>(std::ceil(xb - 0.5)) - 1);
    for (int x = first; x <= last; ++x)
        bitmap.plot(x, y, ink);
}

} // namespace

int bayer_threshold(int x, int y) {
    return bayer[y & 7][x & 7];
}

int Bitmap::count() const {
    return static_cast<int>(std::count(pixels_.begin(), pixels_.end(), std::uint8_t{1}));
}

Bitmap& Bitmap::unite(const Bitmap& other) {
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        pixels_[i] |= other.pixels_[i];
    return *this;
}

Bitmap& Bitmap::subtract(const Bitmap& other) {
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        pixels_[i] &= other.pixels_[i] ^ 1;
    return *this;
}

Bitmap& Bitmap::intersect(const Bitmap& other) {
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        pixels_[i] &= other.pixels_[i];
    return *this;
}

Bitmap Bitmap::shifted(int dx, int dy) const {
    Bitmap out;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (get(x - dx, y - dy)) out.set(x, y);
    return out;
}

Bitmap Bitmap::rolled(int dx) const {
    Bitmap out;
    const int shift = ((dx % screen_width) + screen_width) % screen_width;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (get(x, y)) out.set((x + shift) % screen_width, y);
    return out;
}

Bitmap Bitmap::dilated(int radius) const {
    std::vector<std::pair<int, int>> stamp;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius + radius / 2) stamp.emplace_back(dx, dy);
    Bitmap out;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (get(x, y))
                for (const auto& [dx, dy] : stamp)
                    out.set(x + dx, y + dy);
    return out;
}

Bitmap Bitmap::outline(int radius) const {
    return dilated(radius).subtract(*this);
}

PlanePage Bitmap::to_plane_page() const {
    PlanePage page{};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (get(x, y)) page[y * line_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return page;
}

Bitmap Bitmap::from_plane_page(const PlanePage& page) {
    Bitmap out;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (page[y * line_bytes + x / 8] & (0x80 >> (x % 8))) out.set(x, y);
    return out;
}

void fill_rect(Bitmap& bitmap, int x0, int y0, int x1, int y1, Ink ink) {
    const int left = std::max(0, std::min(x0, x1));
    const int right = std::min(screen_width - 1, std::max(x0, x1));
    const int top = std::max(0, std::min(y0, y1));
    const int bottom = std::min(screen_height - 1, std::max(y0, y1));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            bitmap.plot(x, y, ink);
}

void fill_contours(Bitmap& bitmap, std::span<const std::span<const Vec2>> contours, Ink ink) {
    double low = screen_height;
    double high = -1;
    for (const auto& contour : contours)
        for (const Vec2& p : contour) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    if (high < low) return;
    std::vector<double> crossings;
    for (int y = clamp_y(static_cast<int>(std::floor(low))); y <= clamp_y(static_cast<int>(std::ceil(high)));
         ++y) {
        const double centre = y + 0.5;
        crossings.clear();
        for (const auto& contour : contours) {
            const std::size_t n = contour.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Vec2 a = contour[i];
                const Vec2 b = contour[(i + 1) % n];
                // Half-open in y so that a vertex on the sample line counts once, never twice.
                if ((a.y <= centre && centre < b.y) || (b.y <= centre && centre < a.y))
                    crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            span_fill(bitmap, y, crossings[i], crossings[i + 1], ink);
    }
}

void fill_polygon(Bitmap& bitmap, std::span<const Vec2> points, Ink ink) {
    const std::span<const Vec2> one[] = {points};
    fill_contours(bitmap, one, ink);
}

void fill_disc(Bitmap& bitmap, double cx, double cy, double radius, Ink ink) {
    fill_ring(bitmap, cx, cy, -1, radius, ink);
}

void fill_ring(Bitmap& bitmap, double cx, double cy, double inner_radius, double outer_radius, Ink ink) {
    if (outer_radius <= 0) return;
    const double outer2 = outer_radius * outer_radius;
    const double inner2 = inner_radius < 0 ? -1 : inner_radius * inner_radius;
    for (int y = clamp_y(static_cast<int>(std::floor(cy - outer_radius)));
         y <= clamp_y(static_cast<int>(std::ceil(cy + outer_radius))); ++y) {
        const double dy = y + 0.5 - cy;
        const double rest = outer2 - dy * dy;
        if (rest < 0) continue;
        const double half = std::sqrt(rest);
        const int first = std::max(0, static_cast<int>(std::ceil(cx - half - 0.5)));
        const int last = std::min(screen_width - 1, static_cast<int>(std::floor(cx + half - 0.5)));
        for (int x = first; x <= last; ++x) {
            const double dx = x + 0.5 - cx;
            if (dx * dx + dy * dy > inner2) bitmap.plot(x, y, ink);
        }
    }
}

void draw_line(Bitmap& bitmap, Vec2 from, Vec2 to, double width, Ink ink) {
    if (width <= 1) {
        // Clamped so that the conversion stays defined for wild coordinates.
        const auto whole = [](double v) {
            return static_cast<int>(std::floor(std::clamp(v, -8192.0, 8192.0)));
        };
        int x0 = whole(from.x);
        int y0 = whole(from.y);
        const int x1 = whole(to.x);
        const int y1 = whole(to.y);
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        // Bounded by the line's length, so a far-off endpoint cannot make this spin.
        for (int steps = dx - dy; steps >= 0; --steps) {
            bitmap.plot(x0, y0, ink);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
        return;
    }
    const double half = width / 2;
    const double vx = to.x - from.x;
    const double vy = to.y - from.y;
    const double length2 = vx * vx + vy * vy;
    const int left = std::max(0, static_cast<int>(std::floor(std::min(from.x, to.x) - half)));
    const int right = std::min(screen_width - 1, static_cast<int>(std::ceil(std::max(from.x, to.x) + half)));
    const int top = std::max(0, static_cast<int>(std::floor(std::min(from.y, to.y) - half)));
    const int bottom =
        std::min(screen_height - 1, static_cast<int>(std::ceil(std::max(from.y, to.y) + half)));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5 - from.x;
            const double py = y + 0.5 - from.y;
            const double t = length2 > 0 ? std::clamp((px * vx + py * vy) / length2, 0.0, 1.0) : 0.0;
            const double ex = px - t * vx;
            const double ey = py - t * vy;
            if (ex * ex + ey * ey <= half * half) bitmap.plot(x, y, ink);
        }
    }
}

} // namespace pictures

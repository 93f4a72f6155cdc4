#include "content/pictures/pixel_font.h"
#include "content/pictures/raster.h"

#include <gtest/gtest.h>

#include <string>

namespace pictures {
namespace {

struct Box {
    int left, top, right, bottom;
};

// Bounding box of the set pixels; right/bottom are -1 when nothing is set.
Box extent(const Bitmap& bitmap) {
    Box box{screen_width, screen_height, -1, -1};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (bitmap.get(x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(PlanePage, BitOrderAndLineStride) {
    struct Case {
        int x, y, byte;
        std::uint8_t mask;
    };
    const Case cases[] = {
        {0, 0, 0, 0x80}, {7, 0, 0, 0x01}, {8, 0, 1, 0x80}, {9, 1, 41, 0x40}, {319, 199, 7999, 0x01}};
    for (const Case& c : cases) {
        Bitmap bitmap;
        bitmap.set(c.x, c.y);
        const PlanePage page = bitmap.to_plane_page();
        for (int i = 0; i < page_bytes; ++i)
            ASSERT_EQ(page[i], i == c.byte ? c.mask : 0) << "pixel " << c.x << "," << c.y << " byte " << i;
        EXPECT_TRUE(Bitmap::from_plane_page(page).get(c.x, c.y));
    }
}

TEST(PolygonFill, SamplesPixelCentres) {
    Bitmap bitmap;
    const Vec2 square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    fill_polygon(bitmap, square);
    EXPECT_EQ(bitmap.count(), 100);
    const Box box = extent(bitmap);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 19);
    EXPECT_EQ(box.bottom, 19);
}

TEST(PolygonFill, SharedEdgeTilesWithoutGapOrOverlap) {
    // Two triangles along a diagonal, and two quads along a slanted edge, must cover their union once.
    const Vec2 a[] = {{3, 5}, {41, 5}, {3, 37}};
    const Vec2 b[] = {{41, 5}, {41, 37}, {3, 37}};
    const Vec2 c[] = {{50, 2.3}, {77.7, 9.1}, {71.2, 48.6}, {50, 40}};
    const Vec2 d[] = {{77.7, 9.1}, {99, 3}, {99, 60}, {71.2, 48.6}};
    const std::pair<std::span<const Vec2>, std::span<const Vec2>> pairs[] = {{a, b}, {c, d}};
    for (const auto& [first, second] : pairs) {
        Bitmap one;
        Bitmap two;
        fill_polygon(one, first);
        fill_polygon(two, second);
        Bitmap both = one;
        EXPECT_EQ(both.intersect(two).count(), 0);
        Bitmap joined;
        const std::span<const Vec2> pieces[] = {first};
        fill_contours(joined, pieces);
        fill_polygon(joined, second);
        EXPECT_EQ(joined.count(), one.count() + two.count());
    }
    // The two triangles make up exactly their square.
    Bitmap square;
    fill_polygon(square, a);
    fill_polygon(square, b);
    EXPECT_EQ(square.count(), 38 * 32);
}

TEST(PolygonFill, InnerContourCutsAHole) {
    Bitmap bitmap;
    const Vec2 outer[] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    const Vec2 inner[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    const std::span<const Vec2> contours[] = {outer, inner};
    fill_contours(bitmap, contours);
    EXPECT_EQ(bitmap.count(), 900 - 100);
    EXPECT_FALSE(bitmap.get(15, 15));
    EXPECT_TRUE(bitmap.get(5, 15));
}

TEST(Clipping, PrimitivesStopAtTheScreenBorder) {
    struct Case {
        const char* name;
        void (*draw)(Bitmap&);
        int expected_count;
    };
    const Case cases[] = {
        {"polygon over the top-left corner",
         [](Bitmap& b) {
             const Vec2 p[] = {{-50, -50}, {10, -50}, {10, 10}, {-50, 10}};
             fill_polygon(b, p);
         },
         100},
        {"polygon over the bottom-right corner",
         [](Bitmap& b) {
             const Vec2 p[] = {{310, 190}, {900, 190}, {900, 900}, {310, 900}};
             fill_polygon(b, p);
         },
         100},
        {"polygon wholly outside",
         [](Bitmap& b) {
             const Vec2 p[] = {{-90, 5}, {-10, 5}, {-10, 50}};
             fill_polygon(b, p);
         },
         0},
        {"rectangle larger than the screen", [](Bitmap& b) { fill_rect(b, -5, -5, 999, 999); },
         screen_width * screen_height},
        {"line across the screen",
         [](Bitmap& b) {
             draw_line(b, {-100, 50.5}, {500, 50.5}, 1);
         },
         screen_width},
        {"thick line across the screen",
         [](Bitmap& b) {
             draw_line(b, {-100, 50}, {500, 50}, 4);
         },
         4 * screen_width},
        {"line from far away",
         [](Bitmap& b) {
             draw_line(b, {-1e12, 3.5}, {0.5, 3.5}, 1);
         },
         1},
        {"disc centred off screen", [](Bitmap& b) { fill_disc(b, -100, -100, 50); }, 0},
        {"disc cut by the left edge", [](Bitmap& b) { fill_disc(b, 0, 100, 10); }, -1},
    };
    for (const Case& c : cases) {
        Bitmap bitmap;
        c.draw(bitmap);
        if (c.expected_count >= 0) {
            EXPECT_EQ(bitmap.count(), c.expected_count) << c.name;
        } else {
            EXPECT_NEAR(bitmap.count(), 3.14159 * 100 / 2, 8) << c.name;
        }
    }
}

TEST(Dither, LevelsAreNestedAndEven) {
    int previous = -1;
    for (int level = 0; level <= full_level; ++level) {
        int lit = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Ink ink{level, false};
                const Ink brighter{level + 1, false};
                const bool on = ink.lights(x, y);
                lit += on;
                // A pixel lit at one level stays lit at every brighter level.
                if (on && level < full_level) {
                    EXPECT_TRUE(brighter.lights(x, y));
                }
            }
        EXPECT_EQ(lit, level);
        EXPECT_GT(lit, previous);
        previous = lit;
    }
    // Half brightness is a checkerboard.
    const Ink half{32, false};
    for (int x = 0; x < 8; ++x)
        EXPECT_NE(half.lights(x, 0), half.lights(x, 1));
}

TEST(PixelFont, EveryGlyphHasInkInsideItsCell) {
    for (int code = 33; code < 127; ++code) {
        const std::string text(1, static_cast<char>(code));
        Bitmap bitmap;
        draw_text(bitmap, 20, 20, text, TextStyle{});
        const Box box = extent(bitmap);
        ASSERT_GE(box.right, 0) << "glyph '" << text << "' is empty";
        EXPECT_EQ(box.right - box.left + 1, text_width(text, TextStyle{})) << text;
        EXPECT_LE(text_width(text, TextStyle{}), 8) << text;
        EXPECT_GE(box.top, 20) << text;
        EXPECT_LT(box.bottom, 20 + font_cell_height) << text;
    }
    // Capitals sit on the baseline, descenders go below it.
    Bitmap capital;
    draw_text(capital, 0, 0, "H", TextStyle{});
    EXPECT_EQ(extent(capital).bottom, font_cap_height - 1);
    Bitmap descender;
    draw_text(descender, 0, 0, "g", TextStyle{});
    EXPECT_EQ(extent(descender).bottom, font_cell_height - 1);
}

TEST(PixelFont, ScaledWidthMatchesDrawing) {
    const TextStyle style{.scale_x = 3, .scale_y = 2, .tracking = 2};
    Bitmap bitmap;
    const int end = draw_text(bitmap, 10, 10, "Wave 96!", style);
    EXPECT_EQ(end - 10, text_width("Wave 96!", style));
    EXPECT_EQ(extent(bitmap).right, end - 1);
}

} // namespace
} // namespace pictures

#include "colour_tables.h"

#include <gtest/gtest.h>

#include <array>

namespace show_content {
namespace {

struct Anchor {
    int colour;
    int r, g, b;
};

TEST(ColourTables, AnchorColours) {
    const ColourTables t = make_colour_tables();
    static constexpr std::array<Anchor, 16> anchors{{
        {0, 0, 0, 0},
        {1, 0, 0, 42},
        {6, 42, 21, 0},
        {7, 42, 42, 42},
        {8, 21, 21, 21},
        {15, 63, 63, 63},
        {16, 63, 63, 63},
        {30, 4, 4, 4},
        {31, 8, 8, 8},
        {32, 63, 54, 54},
        {39, 63, 0, 0},
        {47, 16, 0, 0},
        {192, 63, 58, 55},
        {223, 10, 8, 3},
        {224, 55, 0, 0},
        {254, 47, 0, 0},
    }};
    for (const Anchor& a : anchors) {
        SCOPED_TRACE("colour " + std::to_string(a.colour));
        EXPECT_EQ(t.red[a.colour], a.r);
        EXPECT_EQ(t.green[a.colour], a.g);
        EXPECT_EQ(t.blue[a.colour], a.b);
    }
    EXPECT_EQ(t.red[255] + t.green[255] + t.blue[255], 3 * 63);
}

// Every ramp is pale at its start, pure in its eighth entry and about a quarter strength at its end, with
// each step no brighter than the one before: a flash that walks down a ramp must only ever fade.
TEST(ColourTables, RampsFadeFromPaleThroughPureToDark) {
    const ColourTables t = make_colour_tables();
    const auto sum = [&](int n) { return t.red[n] + t.green[n] + t.blue[n]; };
    const auto max = [&](int n) { return std::max({t.red[n], t.green[n], t.blue[n]}); };
    const auto min = [&](int n) { return std::min({t.red[n], t.green[n], t.blue[n]}); };
    for (int h = 0; h < ramp_count; ++h) {
        SCOPED_TRACE("ramp " + std::to_string(h));
        const int first = ramp(h, 0);
        EXPECT_EQ(max(first), 63);
        EXPECT_GT(min(first), 40);
        EXPECT_EQ(max(ramp(h, ramp_pure_step)), 63);
        EXPECT_EQ(min(ramp(h, ramp_pure_step)), 0);
        EXPECT_EQ(max(ramp(h, 15)), 16);
        for (int s = 1; s < ramp_length; ++s)
            EXPECT_LE(sum(ramp(h, s)), sum(ramp(h, s - 1)));
    }
    for (int n = 0; n < 256; ++n)
        EXPECT_LE(max(n), 63) << "colour " << n;
}

TEST(ColourTables, StoredRedThenGreenThenBlue) {
    ColourTables t;
    t.red[3] = 1;
    t.green[3] = 2;
    t.blue[3] = 4;
    const auto bytes = serialise(t);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[256 + 3], 2);
    EXPECT_EQ(bytes[512 + 3], 4);
    const ColourTables back = parse_colour_tables(bytes);
    EXPECT_EQ(back.red, t.red);
    EXPECT_EQ(back.green, t.green);
    EXPECT_EQ(back.blue, t.blue);
}

TEST(ColourTables, HelpersStayInTheirFamily) {
    EXPECT_EQ(ramp(Hue::red, 7), 39);
    EXPECT_EQ(ramp(Hue::magenta, 99), 191);
    EXPECT_EQ(ramp(-1, 0), ramp(Hue::magenta, 0));
    EXPECT_EQ(grey(-5), 16);
    EXPECT_EQ(grey(40), 30);
    EXPECT_EQ(hue_circle(-1), 254);
    EXPECT_EQ(hue_circle(31), 224);
    EXPECT_EQ(skin(100), 223);
}

} // namespace
} // namespace show_content

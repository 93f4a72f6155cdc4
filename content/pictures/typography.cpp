#include "content/pictures/typography.h"

#include "content/pictures/pixel_font.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace pictures {

namespace {

constexpr TextStyle body_text{};
constexpr TextStyle label_text{.scale_x = 2, .scale_y = 2, .tracking = 2, .slant_rows = 4};
constexpr TextStyle display_text{.scale_x = 4, .scale_y = 4, .tracking = 4, .slant_rows = 4, .stripes = true};

// The group's mark: a dark disc eclipsing a sun, a sliver of light left at its rim and a ragged corona.
void draw_eclipse(Bitmap& bitmap, double cx, double cy, double radius) {
    fill_ring(bitmap, cx, cy, radius + 1, radius + 3);
    constexpr int rays = 24;
    for (int i = 0; i < rays; ++i) {
        const double angle = 2 * std::numbers::pi * i / rays;
        const double length = radius * (i % 2 ? 0.35 : (i % 4 ? 0.6 : 0.85));
        const Vec2 from{cx + std::cos(angle) * (radius + 5), cy + std::sin(angle) * (radius + 5)};
        const Vec2 to{cx + std::cos(angle) * (radius + 5 + length),
                      cy + std::sin(angle) * (radius + 5 + length)};
        draw_line(bitmap, from, to, i % 2 ? 1 : 2);
    }
    Bitmap sliver;
    fill_disc(sliver, cx, cy, radius - 1);
    Bitmap moon;
    fill_disc(moon, cx + radius * 0.22, cy - radius * 0.14, radius - 1);
    bitmap.unite(sliver.subtract(moon));
}

void draw_rule(Bitmap& bitmap, int x0, int x1, int y, int thickness = 2) {
    if (x1 < x0) std::swap(x0, x1);
    fill_rect(bitmap, x0, y, x1, y + thickness - 1);
}

// A slab-serif roman one drawn from geometry, leaning like the display type.
void draw_roman_one(Bitmap& bitmap, double left, double top, double height) {
    const double slant = 0.25;
    const double stem = height * 0.3;
    const double serif = height * 0.16;
    const double width = stem * 2.6;
    const double s = (width - stem) / 2;
    const Vec2 shape[] = {{0, 0},
                          {width, 0},
                          {width, serif},
                          {s + stem, serif + 3},
                          {s + stem, height - serif - 3},
                          {width, height - serif},
                          {width, height},
                          {0, height},
                          {0, height - serif},
                          {s, height - serif - 3},
                          {s, serif + 3},
                          {0, serif}};
    Vec2 placed[std::size(shape)];
    for (std::size_t i = 0; i < std::size(shape); ++i)
        placed[i] = {left + shape[i].x + slant * (height - shape[i].y), top + shape[i].y};
    fill_polygon(bitmap, placed);
}

} // namespace

Bitmap draw_part_title() {
    Bitmap bitmap;
    constexpr TextStyle part_text{.scale_x = 3, .scale_y = 3, .tracking = 3, .slant_rows = 4};
    constexpr int top = 110;
    constexpr double numeral_height = 34;
    const int word = text_width("part", part_text);
    const int numeral_width = 30;
    const int group = word + 12 + numeral_width;
    const int left = (screen_width - group) / 2;
    const int baseline = top + 7 * part_text.scale_y;
    draw_text(bitmap, left, top, "part", part_text);
    draw_roman_one(bitmap, left + word + 12, baseline - numeral_height, numeral_height);
    draw_rule(bitmap, 16, left - 12, baseline - 8);
    draw_rule(bitmap, left + group + 14, screen_width - 17, baseline - 8);
    fill_rect(bitmap, 16, baseline - 12, 17, baseline - 3);
    fill_rect(bitmap, screen_width - 18, baseline - 12, screen_width - 17, baseline - 3);
    return bitmap;
}

Bitmap draw_presents_card() {
    Bitmap bitmap;
    draw_eclipse(bitmap, 160, 62, 20);
    constexpr TextStyle group_text{.scale_x = 3, .scale_y = 3, .tracking = 3, .slant_rows = 4};
    draw_text_centred(bitmap, 160, 104, "UMBRA WORKS", group_text);
    draw_rule(bitmap, 40, 280, 132, 1);
    draw_text_centred(bitmap, 160, 142, "presents", label_text);
    return bitmap;
}

Bitmap draw_credit_page(int page) {
    struct Credit {
        std::string_view role;
        std::string_view handle;
        std::string_view note;
    };
    constexpr Credit credits[credit_page_count] = {
        {"code", "KESTREL", "planes, palettes and a steady retrace"},
        {"music", "NIGHTJAR", "four channels, one ultrasound"},
        {"graphics", "ARDENT", "every frame one bit deep"},
        {"gus player", "QUILL", "thirty-two voices, fourteen awake"},
        {"design", "MORROW", "light, shadow and the beat"},
        {"thanks", "ALL OF YOU", "who kept the lights on all night"},
    };
    const Credit& credit = credits[std::clamp(page, 0, credit_page_count - 1)];
    Bitmap bitmap;
    // Pages alternate between the left and the right margin so that a sequence of them swings.
    const bool from_left = page % 2 == 0;
    constexpr int margin = 22;
    const auto place = [&](int width) { return from_left ? margin : screen_width - margin - width; };
    const int role_width = text_width(credit.role, label_text);
    const int role_left = place(role_width);
    draw_text(bitmap, role_left, 66, credit.role, label_text);
    if (from_left)
        draw_rule(bitmap, role_left + role_width + 10, screen_width - margin, 72);
    else
        draw_rule(bitmap, margin, role_left - 10, 72);
    draw_text(bitmap, place(text_width(credit.handle, display_text) + 7), 90, credit.handle, display_text);
    draw_text(bitmap, place(text_width(credit.note, body_text)), 132, credit.note, body_text);
    return bitmap;
}

Bitmap draw_greeting_page(int page) {
    constexpr std::string_view groups[greeting_page_count][4] = {
        {"copper orchard", "hollow tide", "paper lanterns", "quiet voltage"},
        {"lumen foundry", "cinder park", "low orbit choir", "marrow & brine"},
        {"pale meridian", "tinfoil owls", "amber relay", "slow mercury"},
        {"rust cathedral", "sodium lamps", "ninth lagoon", "glass harbour"},
        {"moth engine", "velvet dynamo", "salt & signal", "northwind kitchen"},
        {"sleepy magnetics", "orchid circuit", "tidal clerks", "frost parlour"},
    };
    const int index = std::clamp(page, 0, greeting_page_count - 1);
    Bitmap bitmap;
    draw_text(bitmap, 24, 34, "greetings to", body_text);
    draw_rule(bitmap, 24 + text_width("greetings to", body_text) + 8, 296, 37, 1);
    // Names step across the page in a diagonal; odd pages run the other way.
    for (int line = 0; line < 4; ++line) {
        const std::string_view name = groups[index][line];
        const int width = text_width(name, label_text);
        const int step = index % 2 == 0 ? line : 3 - line;
        const int left = 24 + step * (screen_width - 48 - width) / 3;
        const int top = 56 + line * 28;
        draw_text(bitmap, left, top, name, label_text);
        fill_rect(bitmap, left - 10, top + 5, left - 6, top + 9);
    }
    return bitmap;
}

Bitmap draw_closing_card() {
    Bitmap bitmap;
    constexpr TextStyle end_text{.scale_x = 5, .scale_y = 5, .tracking = 5, .slant_rows = 4, .stripes = true};
    draw_text_centred(bitmap, 156, 40, "the end", end_text);
    draw_rule(bitmap, 60, 260, 88, 1);
    draw_text_centred(bitmap, 160, 100, "thanks for watching", label_text);
    draw_text_centred(bitmap, 160, 128, "umbra works  1996", body_text);
    draw_eclipse(bitmap, 160, 168, 10);
    return bitmap;
}

} // namespace pictures

#pragma once
// Where the picture goes in the window. A VGA monitor shows every mode (320×200, 640×480, 720×400) on the
// same 4:3 tube, so the picture is stretched to the largest 4:3 rectangle that fits and centred, with
// black bars on the other sides. Pixels are scaled by nearest neighbour, so they stay sharp.
namespace host {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect fit_4_3(int window_width, int window_height) {
    if (window_width <= 0 || window_height <= 0) return {};
    Rect r;
    if (window_width * 3 >= window_height * 4) { // wider than 4:3: bars left and right
        r.height = window_height;
        r.width = window_height * 4 / 3;
    } else {
        r.width = window_width;
        r.height = window_width * 3 / 4;
    }
    r.x = (window_width - r.width) / 2;
    r.y = (window_height - r.height) / 2;
    return r;
}

static_assert(fit_4_3(640, 480) == Rect{0, 0, 640, 480});
static_assert(fit_4_3(1920, 1080) == Rect{240, 0, 1440, 1080});

} // namespace host

#pragma once
// Which picture is which: the frame numbers the picture generator draws, grouped into animation cycles.
#include <cstdint>

namespace show_content {

struct FrameCycle {
    int first;
    int length;

    // Any step, negative or past the end, wraps round the cycle: animations loop.
    constexpr std::uint8_t at(int step) const {
        return static_cast<std::uint8_t>(first + ((step % length) + length) % length);
    }
    // For things that grow once and stay (bursts, bars): steps beyond the ends hold the end frame.
    constexpr std::uint8_t held(int step) const {
        return static_cast<std::uint8_t>(first + (step < 0 ? 0 : (step >= length ? length - 1 : step)));
    }
};

namespace frames {
inline constexpr std::uint8_t logo_letters = 0;
inline constexpr std::uint8_t logo_outline = 1;
inline constexpr std::uint8_t logo_shadow = 2;
inline constexpr std::uint8_t part_one = 3;
inline constexpr std::uint8_t presents = 4;
inline constexpr FrameCycle credits{5, 6};
inline constexpr FrameCycle greetings{11, 6};
inline constexpr std::uint8_t the_end = 17;
inline constexpr FrameCycle object_faces{18, 16};
inline constexpr FrameCycle object_edges{34, 16}; // frame-matched to the faces
inline constexpr FrameCycle wireframe{50, 16};
inline constexpr FrameCycle tunnel{66, 8};
inline constexpr FrameCycle ripples{74, 8};
inline constexpr FrameCycle checkerboard{82, 12};
inline constexpr FrameCycle walker{94, 12};
inline constexpr FrameCycle flag{106, 8};
inline constexpr FrameCycle mountains{114, 2};
inline constexpr FrameCycle skyline{116, 2};
inline constexpr FrameCycle moon{118, 2};
inline constexpr FrameCycle clouds{120, 2};
inline constexpr FrameCycle sphere{122, 8};
inline constexpr FrameCycle bars{130, 8};   // lowest to full height
inline constexpr FrameCycle bursts{138, 6}; // small to big
inline constexpr FrameCycle starfield{144, 8};
inline constexpr FrameCycle grid{152, 4};
} // namespace frames

} // namespace show_content

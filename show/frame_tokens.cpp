// The C++ form of the token loop, storing through the Hw (frame_tokens.h): the emulated PC's.
#include "show/frame_tokens.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "show/show.h"

namespace show {

// Every step decodes its records, store by store, where the emulated PC's events see them.
void keep_decoded_frames(Demo&) {}
void release_decoded_frames(Demo&) {}

void decode_frame_tokens(hw::Hw& hw, const FrameTokens& tokens, std::uint16_t draw_offset) {
    const std::uint8_t* p = tokens.next;
    std::uint32_t d = draw_offset;
    do {
        const std::uint8_t b = *p++;
        if (b == tokens.escape) {
            const std::uint8_t value = p[0];
            std::uint32_t count = p[1];
            p += 2;
            // differs: output stops at the end of the plane's 64 KiB instead of wrapping to its start.
            if (count > plane_size - d) count = plane_size - d;
            if (count)
                hw.display_fill(static_cast<std::uint16_t>(d), value, static_cast<std::uint16_t>(count));
            d += count;
        } else {
            // The literal bytes up to the next escape (or the tokens' or the plane's end) go as one copy.
            const std::size_t to_end = p < tokens.end ? static_cast<std::size_t>(tokens.end - p) : 0;
            std::size_t more = std::min<std::size_t>(to_end, plane_size - d - 1);
            // Many runs are one byte: the next escape is looked for only past the next byte.
            if (more && *p == tokens.escape)
                more = 0;
            else if (const void* next_escape = std::memchr(p, tokens.escape, more))
                more = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next_escape) - p);
            const auto count = static_cast<std::uint16_t>(more + 1);
            hw.display_copy(static_cast<std::uint16_t>(d), p - 1, count);
            p += more;
            d += count;
        }
    } while (p < tokens.end && d < plane_size);
}

} // namespace show

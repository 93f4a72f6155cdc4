// Frame records decoded straight into one bit plane of the hidden page, and the plane clear.
#include <algorithm>
#include <cstring>

#include "hw/vga_operations.h"
#include "show/show.h"

namespace show {

namespace {
constexpr std::uint16_t record_header_size = 6;
constexpr std::uint16_t escape_byte = 5;
constexpr std::uint16_t first_token_end = record_header_size + 3;
constexpr std::uint32_t plane_size = 0x10000;
constexpr std::uint16_t clear_stores = data::page_size / 4;
} // namespace

void clear_plane(Demo& demo, std::uint8_t map_mask) {
    hw::select_plane(demo.hw, map_mask);
    demo.hw.display_fill32(demo.state.draw_offset, 0, clear_stores);
}

void draw_frame(Demo& demo, std::uint8_t map_mask, std::uint8_t frame) {
    hw::Hw& hw = demo.hw;
    hw::select_plane(hw, map_mask);
    const hw::FarAddress reference =
        demo.data.at(static_cast<std::uint16_t>(data::layout::frame_table + frame * 4));
    const hw::FarAddress record{
        hw.peek16(reference),
        hw.peek16({static_cast<std::uint16_t>(reference.offset + 2), reference.segment})};
    const std::uint16_t length = hw.peek16(record);
    // differs: a record too short to hold a token after its header draws nothing.
    if (length <= record_header_size) return;
    // The decoder reads the record as the PC would with a string instruction; a record that would run
    // past the first mebibyte draws nothing. The first token is decoded whatever the length, so even a
    // shorter record is read up to its ninth byte.
    const std::uint8_t* bytes = hw.bytes(record, length < first_token_end ? first_token_end : length);
    if (!bytes) return;
    const std::uint8_t escape = bytes[escape_byte];
    // intended: the end position lies two bytes before the record's end and is tested after each token,
    // so a token that begins before it is decoded whole and one that begins in the last two bytes is not.
    const std::uint16_t end = static_cast<std::uint16_t>(length - 2);
    std::uint16_t p = record_header_size;
    std::uint32_t d = demo.state.draw_offset;
    do {
        const std::uint8_t b = bytes[p++];
        if (b == escape) {
            const std::uint8_t value = bytes[p];
            std::uint32_t count = bytes[p + 1];
            p = static_cast<std::uint16_t>(p + 2);
            // differs: output stops at the end of the plane's 64 KiB instead of wrapping to its start.
            if (count > plane_size - d) count = plane_size - d;
            if (count)
                hw.display_fill(static_cast<std::uint16_t>(d), value, static_cast<std::uint16_t>(count));
            d += count;
        } else {
            // The literal bytes up to the next escape (or the record's or the plane's end) go as one copy.
            const std::uint32_t limit = std::min<std::uint32_t>(end, p + (plane_size - d - 1));
            // Many runs are one byte: the next escape is looked for only past the next byte.
            auto run_end = static_cast<std::uint16_t>(std::max<std::uint32_t>(limit, p));
            if (p < run_end && bytes[p] == escape)
                run_end = p;
            else if (const void* next_escape = std::memchr(bytes + p, escape, run_end - p))
                run_end = static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(next_escape) - bytes);
            const auto count = static_cast<std::uint16_t>(run_end - p + 1);
            hw.display_copy(static_cast<std::uint16_t>(d), bytes + p - 1, count);
            p = run_end;
            d += count;
        }
    } while (p < end && d < plane_size);
}

} // namespace show

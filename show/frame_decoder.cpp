// Frame records decoded straight into one bit plane of the hidden page, and the plane clear.
#include "hw/vga_operations.h"
#include "show/frame_tokens.h"
#include "show/show.h"

namespace show {

namespace {
constexpr std::uint16_t record_header_size = 6;
constexpr std::uint16_t escape_byte = 5;
constexpr std::uint16_t first_token_end = record_header_size + 3;
constexpr std::uint16_t clear_stores = data::page_size / 4;
} // namespace

void clear_plane(Demo& demo, std::uint8_t map_mask) {
    hw::select_plane(demo.hw, map_mask);
    demo.hw.display_fill32(demo.state.draw_offset, 0, clear_stores);
}

FrameTokens frame_tokens(Demo& demo, std::uint8_t frame) {
    hw::Hw& hw = demo.hw;
    const hw::FarAddress reference =
        demo.data.at(static_cast<std::uint16_t>(data::layout::frame_table + frame * 4));
    const hw::FarAddress record{
        hw.peek16(reference),
        hw.peek16({static_cast<std::uint16_t>(reference.offset + 2), reference.segment})};
    const std::uint16_t length = hw.peek16(record);
    // differs: a record too short to hold a token after its header draws nothing.
    if (length <= record_header_size) return {};
    // The decoder reads the record as the PC would with a string instruction; a record that would run
    // past the first mebibyte draws nothing. The first token is decoded whatever the length, so even a
    // shorter record is read up to its ninth byte.
    const std::uint8_t* bytes = hw.bytes(record, length < first_token_end ? first_token_end : length);
    if (!bytes) return {};
    // intended: the end position lies two bytes before the record's end and is tested after each token,
    // so a token that begins before it is decoded whole and one that begins in the last two bytes is not.
    return {bytes + record_header_size, bytes + (length - 2), bytes[escape_byte], frame};
}

void draw_frame(Demo& demo, std::uint8_t map_mask, std::uint8_t frame) {
    hw::select_plane(demo.hw, map_mask);
    const FrameTokens tokens = frame_tokens(demo, frame);
    if (tokens.next) decode_frame_tokens(demo.hw, tokens, demo.state.draw_offset);
}

} // namespace show

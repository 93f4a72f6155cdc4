// Frame records decoded before the show into extended memory. A heavy row costs a slow 386 more than a
// frame to decode (some 2,800 tokens); copied, a layer's frame is about 2,000 dword moves. Each record is
// decoded once by the token loop itself, so a copy holds exactly the bytes that decoding it into a page
// writes, and the show looks the same with or without the copies (docs/speed.md).
#include "dos/decoded_frames.h"

#include "dos/frame_tokens_x86.h"
#include "hw/hw_real.h"
#include "realpc/extended_memory.h"
#include "show/show.h"

namespace dos {

namespace {

struct DecodedFrame {
    const std::uint8_t* tokens = nullptr; // the record's first token; nullptr: not kept
    std::uint32_t linear = 0;             // where its decoded bytes begin
    std::uint16_t length = 0;             // how many bytes decoding it writes
};

// A decoded frame is about a page, 8,000 bytes; the memory asked for holds every frame at 8 KiB.
constexpr std::uint16_t kibibytes_per_frame = 8;
// The least room a page has before the plane's end: a record whose output reaches it would be cut
// there when drawn into the second page, so it is not kept.
constexpr std::uint32_t page_room = show::plane_size - show::data::page_size;

// Indexed by frame number, which is 8 bits: whatever a script entry holds stays in bounds.
DecodedFrame decoded[256];
realpc::ExtendedMemory memory;

// The frames in the order they are kept: the longest records, the costliest to decode, first.
void order_by_length(show::Demo& demo, std::uint8_t (&order)[show::data::frame_count]) {
    std::uint16_t lengths[show::data::frame_count];
    for (std::uint16_t frame = 0; frame < show::data::frame_count; ++frame) {
        const show::FrameTokens tokens = show::frame_tokens(demo, static_cast<std::uint8_t>(frame));
        const auto length = static_cast<std::uint16_t>(tokens.next ? tokens.end - tokens.next : 0);
        std::uint16_t at = frame;
        for (; at > 0 && lengths[at - 1] < length; --at) {
            lengths[at] = lengths[at - 1];
            order[at] = order[at - 1];
        }
        lengths[at] = length;
        order[at] = static_cast<std::uint8_t>(frame);
    }
}

} // namespace

bool copy_decoded_frame(const show::FrameTokens& tokens, std::uint16_t draw_offset) {
    const DecodedFrame& frame = decoded[tokens.frame];
    if (!frame.tokens || frame.tokens != tokens.next) return false;
    if (draw_offset + static_cast<std::uint32_t>(frame.length) > show::plane_size) return false;
    std::uint32_t source = frame.linear;
    std::uint32_t destination = hw::display_memory + draw_offset;
    std::uint32_t dwords = frame.length / 4;
    const std::uint32_t bytes = frame.length % 4;
    std::uint16_t scratch;
    // Linear addresses both: the source through FS, the destination through ES pointed at FS for the
    // copy and given DS's value back. Nothing here moves SP.
    asm volatile("movw %%fs, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "rep movsl %%fs:(%%esi), %%es:(%%edi)\n\t"
                 "movl %[bytes], %%ecx\n\t"
                 "rep movsb %%fs:(%%esi), %%es:(%%edi)\n\t"
                 "movw %%ds, %%ax\n\t"
                 "movw %%ax, %%es"
                 : "+S"(source), "+D"(destination), "+c"(dwords), "=&a"(scratch)
                 : [bytes] "m"(bytes)
                 : "memory");
    return true;
}

} // namespace dos

namespace show {

// Before the player starts, with interrupts still off: about two million instructions for the show's
// 156 frames, half a second on a 386SX-25.
void keep_decoded_frames(Demo& demo) {
    if (!dos::memory.acquire(data::frame_count * dos::kibibytes_per_frame)) return;
    std::uint8_t order[data::frame_count];
    dos::order_by_length(demo, order);
    std::uint32_t next = dos::memory.linear();
    const std::uint32_t end = next + dos::memory.size();
    for (const std::uint8_t frame : order) {
        const FrameTokens tokens = frame_tokens(demo, frame);
        if (!tokens.next) continue;
        // The token loop writes at least a byte: it wants room for one.
        const std::uint32_t left = end > next ? end - next : 0;
        const std::uint32_t room = left < dos::page_room ? left : dos::page_room;
        if (room == 0) break;
        const auto stop = static_cast<std::uint32_t>(
            dos::decode_frame_tokens_x86(tokens, hw::program_base(), next, next + room));
        if (stop - next >= room) {
            if (room < dos::page_room) break; // the memory is full
            continue;
        }
        dos::decoded[frame] = {tokens.next, next, static_cast<std::uint16_t>(stop - next)};
        next = (stop + 3) & ~std::uint32_t{3};
    }
}

void release_decoded_frames(Demo&) {
    for (dos::DecodedFrame& frame : dos::decoded)
        frame = {};
    dos::memory.release();
}

} // namespace show

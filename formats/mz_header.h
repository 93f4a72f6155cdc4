#pragma once
// The header of an "MZ" executable, the DOS program file, as every writer and reader of ours sees it:
// the load-image builder, modplay's DOS program, the emulated DOS, the real-DOS program's start, the
// release's program facts and the tests. Each field's type says its byte order (formats/byte_order.h), so
// the struct is the file's bytes on any host. It is freestanding (the real-DOS program includes it):
// nothing beyond <cstdint>.
#include <cstdint>

#include "formats/byte_order.h"

namespace formats {

struct MzHeader {
    Le16 signature;       // "MZ"
    Le16 last_page_bytes; // bytes used in the last 512-byte page; 0 when it is full
    Le16 pages;           // 512-byte pages of header and image
    Le16 relocation_count;
    Le16 header_paragraphs;    // the header with its relocation table; the image follows
    Le16 min_extra_paragraphs; // memory the program needs beyond its image
    Le16 max_extra_paragraphs; // 0xFFFF: all there is
    Le16 stack_segment;        // relative to the image
    Le16 stack_pointer;
    Le16 checksum;
    Le16 entry_offset;
    Le16 code_segment;     // relative to the image
    Le16 relocation_table; // file offset of the first MzRelocation
    Le16 overlay;

    constexpr bool is_executable() const { return signature.bytes[0] == 'M' && signature.bytes[1] == 'Z'; }
    constexpr void set_executable() {
        signature.bytes[0] = 'M';
        signature.bytes[1] = 'Z';
    }
    // What DOS loads from the file: header and image, not what may stand behind them.
    constexpr std::uint32_t file_bytes() const {
        const std::uint32_t last = last_page_bytes.get();
        return last ? (pages.get() - 1u) * 512 + last : pages.get() * 512u;
    }
    constexpr void set_file_bytes(std::uint32_t bytes) {
        last_page_bytes.set(static_cast<std::uint16_t>(bytes % 512));
        pages.set(static_cast<std::uint16_t>((bytes + 511) / 512));
    }
};
static_assert(sizeof(MzHeader) == 0x1C);

// A far reference in the image to which DOS adds the segment it loaded the image at.
struct MzRelocation {
    Le16 offset;
    Le16 segment;
};
static_assert(sizeof(MzRelocation) == 4);

// Our writers put the relocation table right behind the header's fixed part.
inline constexpr std::uint16_t mz_relocation_table = sizeof(MzHeader);

// The demo's load image asks for a 256-byte stack right behind it (the real-DOS program keeps its stacks
// in its code segment and writes a header of its own).
inline constexpr std::uint16_t program_stack_paragraphs = 16;

} // namespace formats

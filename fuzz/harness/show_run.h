#pragma once
// The show's drawing on hostile data: a frame record anywhere in memory, any frame number, any map mask
// and any script entry, in the demo's own loaded image. The bytes of `input` say all of it:
//
//   0      bit 0: apply a script step (else draw one frame); bit 1: the hidden page is page 0 (else 1)
//   1..2   draw offset for a frame drawn alone (little-endian)
//   3      frame number; its frame_table entry is pointed at the record
//   4      map mask for a frame drawn alone
//   5..8   the record's far reference: offset, segment (little-endian)
//   9..10  script offset for a step (little-endian)
//   11..18 the script entry the step reads
//   19..   the record's bytes, written at its reference (what the input lacks is what memory holds)
//
// The drawing may only write into the planes it selects, from the draw offset on, and may change no byte
// of conventional memory; the script step leaves its offset on the next entry.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hardening {

inline constexpr std::size_t show_input_header_bytes = 19;

// The same input by its fields.
struct ShowInput {
    bool step = false;          // a script step, else one frame drawn alone
    bool hidden_page_0 = false; // for a step: the page drawn is page 0 (else page 1)
    std::uint16_t draw_offset = 0;
    std::uint8_t frame = 0;
    std::uint8_t map_mask = 1;
    std::uint16_t record_offset = 0;
    std::uint16_t record_segment = 0x9000;
    std::uint16_t script_offset = 0;
    std::array<std::uint8_t, 8> entry = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    std::vector<std::uint8_t> record;

    std::vector<std::uint8_t> bytes() const;
};

// A frame record: its length, the magic, the escape byte and the token stream.
std::vector<std::uint8_t> frame_record(std::uint8_t escape, std::span<const std::uint8_t> stream);

struct ShowRun {
    bool stepped = false;          // a script step ran (else one frame was drawn)
    std::uint32_t bytes_drawn = 0; // plane bytes that changed
    std::string fault;
};

ShowRun run_show(std::span<const std::uint8_t> input);

} // namespace hardening

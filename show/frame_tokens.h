#pragma once
// The tokens of a frame record and the loop that decodes them into one bit plane of display memory. A
// byte other than the record's escape byte is a literal pixel byte; the escape byte, a value and a count
// are a run of that many bytes of the value.
//
// The loop has two forms of one algorithm. frame_tokens.cpp is C++ and stores through the Hw's display
// fills and copies, so that the emulated PC (native program and web page) sees every store. The real PC
// runs frame_tokens_x86.cpp, the same loop in x86 assembly that writes display memory itself, bound to
// decode_frame_tokens by dos/frame_tokens_real.cpp: a heavy row is some 2,800 tokens, and compiled code
// spent most of a slow 386's frame on their bookkeeping (docs/speed.md). A test decodes every frame
// record of the show with both forms and compares the planes byte for byte. The real PC also decodes
// each record once with it before the show, where extended memory allows, and then draws the record
// from that copy (keep_decoded_frames, show.h).
#include <cstdint>

#include "hw/hw.h"

namespace show {

inline constexpr std::uint32_t plane_size = 0x10000;

// Where a record's tokens lie, read from its header by frame_tokens() (show.h).
struct FrameTokens {
    const std::uint8_t* next = nullptr; // the first token; nullptr: the record draws nothing
    // No token begins here or later, and a run of literal bytes stops here; a run of one value that
    // begins before it is decoded whole, and the first token is decoded whatever it says.
    const std::uint8_t* end = nullptr;
    std::uint8_t escape = 0;
    std::uint8_t frame = 0; // the record's number in the frame table
};

// Decodes the tokens into the plane the map mask selects, from draw_offset on. Output stops at the end
// of the plane's 64 KiB: a run is cut there and decoding ends.
void decode_frame_tokens(hw::Hw& hw, const FrameTokens& tokens, std::uint16_t draw_offset);

// The x86 form, reading the tokens at their pointers plus source_base and writing bytes from `destination`
// up to `plane_end` (exclusive, at most 64 KiB further), all linear addresses: on the real PC the
// program's segment base and display memory's; in a 64-bit test on the host, 0 and a buffer's pointers.
// Returns where the output stopped: every byte from `destination` up to there was written.
std::uintptr_t decode_frame_tokens_x86(const FrameTokens& tokens, std::uintptr_t source_base,
                                       std::uintptr_t destination, std::uintptr_t plane_end);

} // namespace show

#pragma once
// The tokens of a frame record and the loop that decodes them into one bit plane of display memory. A
// byte other than the record's escape byte is a literal pixel byte; the escape byte, a value and a count
// are a run of that many bytes of the value.
//
// The loop has two forms of one algorithm, decode_frame_tokens (replaced_on_real_pc.h names both
// definitions). frame_tokens.cpp is C++ and stores through the Hw's display fills and copies, so that the
// emulated PC (native program and web page) sees every store. The real PC runs dos/frame_tokens_x86.cpp,
// the same loop in x86 assembly that writes display memory itself: a heavy row is some 2,800 tokens, and
// compiled code spent most of a slow 386's frame on their bookkeeping (docs/speed.md). A test decodes
// every frame record of the show with both forms and compares the planes byte for byte. The real PC also
// decodes each record once with it before the show, where extended memory allows, and then draws the
// record from that copy (keep_decoded_frames).
#include <cstdint>

#include "show/replaced_on_real_pc.h"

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

} // namespace show

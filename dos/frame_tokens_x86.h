#pragma once
// The x86 form of the frame records' token loop (show/frame_tokens.h), which the real PC runs in place of
// the C++ form: the same algorithm in x86 assembly, writing display memory itself.
#include <cstdint>

#include "show/frame_tokens.h"

namespace dos {

// Decodes the tokens, read at their pointers plus source_base, into bytes from `destination` up to
// `plane_end` (exclusive, at most 64 KiB further), all linear addresses: on the real PC the program's
// segment base and display memory's; in a 64-bit test on the host, 0 and a buffer's pointers. Returns
// where the output stopped: every byte from `destination` up to there was written.
std::uintptr_t decode_frame_tokens_x86(const show::FrameTokens& tokens, std::uintptr_t source_base,
                                       std::uintptr_t destination, std::uintptr_t plane_end);

} // namespace dos

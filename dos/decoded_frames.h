#pragma once
// The real PC's decoded frames (show/replaced_on_real_pc.h: keep_decoded_frames): frame records decoded once
// before the show into extended memory, so that a step copies a layer's frame instead of decoding it again.
#include <cstdint>

#include "show/frame_tokens.h"

namespace dos {

// Copies the decoded form of the tokens' record into the plane the map mask selects, from draw_offset on,
// and returns true; false, writing nothing, when that record is not kept.
bool copy_decoded_frame(const show::FrameTokens& tokens, std::uint16_t draw_offset);

} // namespace dos

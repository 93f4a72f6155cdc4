// The real PC decodes frame records with the x86 form of the token loop (show/frame_tokens.h), which
// writes display memory itself, in place of the C++ form the emulated PC runs.
#include "hw/hw_real.h"
#include "show/frame_tokens.h"

namespace show {

void decode_frame_tokens(hw::Hw&, const FrameTokens& tokens, std::uint16_t draw_offset) {
    decode_frame_tokens_x86(tokens, hw::program_base(), hw::display_memory + draw_offset,
                            hw::display_memory + plane_size);
}

} // namespace show

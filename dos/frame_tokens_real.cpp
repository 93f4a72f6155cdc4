// The real PC draws a frame record from its decoded copy when one was kept (decoded_frames.cpp), and
// otherwise with the x86 form of the token loop (frame_tokens_x86.h), which writes display memory itself,
// in place of the C++ form the emulated PC runs.
#include "dos/decoded_frames.h"
#include "dos/frame_tokens_x86.h"
#include "hw/hw_real.h"
#include "show/frame_tokens.h"

namespace show {

void decode_frame_tokens(hw::Hw&, const FrameTokens& tokens, std::uint16_t draw_offset) {
    if (dos::copy_decoded_frame(tokens, draw_offset)) return;
    dos::decode_frame_tokens_x86(tokens, hw::program_base(), hw::display_memory + draw_offset,
                                 hw::display_memory + plane_size);
}

} // namespace show

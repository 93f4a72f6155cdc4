#pragma once
// The show's functions that the real PC replaces at link time, each defined twice:
// - for the emulated PC (the native program and the web page) in show/frame_tokens.cpp: the C++ token loop,
//   which stores through the Hw so that the machine's events see every store, and no decoded frames;
// - for the real PC in dos/frame_tokens_real.cpp (decode_frame_tokens: a decoded frame's copy when one was
//   kept, else the x86 token loop of dos/frame_tokens_x86.cpp) and dos/decoded_frames.cpp
//   (keep_decoded_frames, release_decoded_frames: frame records decoded once into extended memory).
// dos/CMakeLists.txt leaves show/frame_tokens.cpp out of the DOS program (its list `emulated_pc_only`), and
// scripts/check-layers lets dos/ define these functions of the show and no others.
#include <cstdint>

#include "hw/hw.h"

namespace show {

struct Demo;
struct FrameTokens;

// Decodes the tokens into the plane the map mask selects, from draw_offset on. Output stops at the end
// of the plane's 64 KiB: a run is cut there and decoding ends.
void decode_frame_tokens(hw::Hw& hw, const FrameTokens& tokens, std::uint16_t draw_offset);

// Frames decoded before the show, which a step then copies instead of decoding them again, and the
// memory that holds them given back after it. The emulated PC keeps none; the real PC as many as its
// extended memory holds.
void keep_decoded_frames(Demo& demo);
void release_decoded_frames(Demo& demo);

} // namespace show

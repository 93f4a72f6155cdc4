#pragma once
// Uncompressed RGB pictures with their times, framed as a minimal Matroska stream for the encoder's
// input. The recording sends a picture only when it changed (about one retrace in nine during the
// show); the encoder learns from the timestamps how long each one stays on screen, so a still picture
// costs nothing to send or to encode. Raw video through a pipe carries no times, hence this framing.
//
// The stream is written once, front to back: the segment has no size (it ends where the pipe ends) and
// each cluster holds exactly one picture.
#include <cstdint>
#include <vector>

#include "host/scaling/frame_scaler.h"

namespace host {

// The start of the stream: the file header, the segment, timestamps in microseconds and one video track
// of pictures of `size` in `format` (as FrameScaler makes them), each lasting `frame_ns` unless a later
// one follows sooner.
std::vector<std::uint8_t> raw_video_stream_header(PictureSize size, PixelFormat format,
                                                  std::uint64_t frame_ns);

// What goes in front of one picture's `pixel_bytes` bytes: a cluster at `time_us` holding one key block.
std::vector<std::uint8_t> raw_video_frame_header(std::uint64_t time_us, std::uint64_t pixel_bytes);

} // namespace host

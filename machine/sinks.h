#pragma once
// Where the machine's outputs go: pictures, sound, console text and trace events. The front ends
// implement these; the machine only calls them.
#include <cstdint>
#include <span>
#include <string_view>

#include "machine/virtual_clock.h"

namespace machine {

struct VideoFrame {
    std::uint64_t number = 0; // counts vertical retraces since power-on
    Ticks time = 0;           // virtual time of the retrace that ended this frame's scan
    bool changed = false;     // anything visible differs from the previous frame
    int width = 0;            // 0 when the sink did not ask for pixels
    int height = 0;
    std::span<const std::uint8_t> rgb; // width × height × 3 bytes, rows top to bottom
    // On the first frame of a new page in a planar mode, when the sink asked: the same page under the
    // previous frame's colours. An adapter that shows a new start address at once, rather than at the
    // retrace (QEMU's), shows this between a program's page flip and its colours for the new page.
    std::span<const std::uint8_t> flip_rgb;
};

class VideoSink {
  public:
    virtual ~VideoSink() = default;
    // Composing a picture costs time; the machine only does it when the sink wants the pixels.
    virtual bool wants_pixels() const = 0;
    virtual bool wants_flip_pictures() const { return false; }
    virtual void frame(const VideoFrame& frame) = 0;
};

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // Interleaved 16-bit stereo (left, right) at `rate` samples a second, exact (the card's is 617,400 / N
    // for N voices), the first sample at virtual time `time`.
    virtual void samples(Ticks time, Rate rate, std::span<const std::int16_t> stereo) = 0;
};

class ConsoleSink {
  public:
    virtual ~ConsoleSink() = default;
    // Bytes the program printed through DOS, unchanged.
    virtual void text(std::string_view bytes) = 0;
};

// One trace event: a name and up to three integer fields, written by the front ends as a JSON line.
struct TraceEvent {
    std::string_view name;
    std::string_view field_names[3] = {};
    std::int64_t field_values[3] = {};
    int field_count = 0;
};

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void event(Ticks time, const TraceEvent& event) = 0;
};

} // namespace machine

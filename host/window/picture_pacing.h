#pragma once
// When the window shows each picture, without the window. The machine's thread queues the pictures of
// its retraces; the display thread takes each one when the sound heard reaches the start of that
// picture's scan, less the time drawing takes (a running estimate), so it appears with its sound. Of
// the pictures due together only the newest is drawn (a stalled display drops the rest, never the
// sound); all of them are recorded as shown, with their offset from the sound, for the trace and the
// statistics. Without sound every picture is due at once and the wall clock paces the machine.
//
// The sound's place comes in as an argument (the timeline's sample heard now, or nothing without
// sound), so that every rule here can be tried with a clock a test sets.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "host/files/trace_writer.h"
#include "host/stats/run_stats.h"
#include "machine/sinks.h"

namespace host {

struct QueuedPicture {
    machine::Ticks time = 0;       // the retrace that ended the scan
    machine::Ticks scan_start = 0; // the retrace before it
    std::uint64_t number = 0;
    bool changed = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // only for a changed picture
};

struct ShownFrame {
    machine::Ticks time = 0;
    std::uint64_t number = 0;
    bool changed = false;
    FramePresentation presentation;
};

// More pictures than this waiting means the display has stalled for seconds: the oldest are dropped.
inline constexpr std::size_t max_queued_pictures = 256;
// A picture is started at most this much (a 70 Hz frame, in sound samples) before its moment.
inline constexpr std::int64_t max_draw_lead_frames = 630;

class PicturePacing {
  public:
    // --- the machine's thread ---
    // Queues the frame. True when the display thread should look at once: a new picture, which can move
    // its next moment, or any frame when no sound paces the show.
    bool queue(const machine::VideoFrame& frame, bool paced_by_sound);
    // The frames shown since the last call, oldest first.
    std::vector<ShownFrame> take_shown();
    bool nothing_queued() const;

    // --- the display thread; `heard` is the timeline's sample heard now, or nothing without sound ---
    // How long the display thread may sleep before the next new picture is due, within the bounds.
    std::chrono::microseconds sleep_before_next(std::optional<std::int64_t> heard,
                                                std::chrono::microseconds shortest,
                                                std::chrono::microseconds longest) const;
    // The pictures due now, oldest first.
    std::vector<QueuedPicture> take_due(std::optional<std::int64_t> heard);
    // The newest changed picture among `due`, the one worth drawing; nullptr when none changed.
    static QueuedPicture* newest_changed(std::vector<QueuedPicture>& due);
    // Drawing a picture took `took`: the lead moves by an eighth of the difference, so one slow
    // picture moves it little, and never beyond a frame.
    void drawn(std::chrono::microseconds took);
    std::int64_t draw_lead_frames() const { return draw_lead_frames_; }
    // The due pictures appeared at `wall_us` with sample `heard_now` sounding: they are recorded as
    // shown, the newest changed one's offset from its sound is counted, and their buffers are kept for
    // reuse.
    void shown(std::vector<QueuedPicture>& due, std::int64_t wall_us, std::optional<std::int64_t> heard_now);

    // Of the pictures shown so far.
    OffsetStats offsets() const;

  private:
    machine::Ticks last_frame_time_ = 0; // machine thread only
    std::int64_t draw_lead_frames_ = 0;  // display thread only

    mutable std::mutex mutex_;
    std::deque<QueuedPicture> queued_;
    std::vector<std::vector<std::uint8_t>> spare_pixels_;
    std::vector<ShownFrame> shown_;
    OffsetStats offsets_;
};

// The timeline's sample during which virtual time `time` falls, and a count of samples in microseconds.
std::int64_t audio_frame_of(machine::Ticks time);
std::int64_t audio_frames_to_us(std::int64_t frames);

} // namespace host

#pragma once
// The recording side of every run: WAV, pictures and trace, each present only when asked for, and the
// sinks that hand the machine's outputs to them (and to a window, when there is one). Nothing here sleeps
// or waits: a headless run goes as fast as the machine can be stepped.
#include <memory>
#include <optional>
#include <string>

#include "host/files/frame_writer.h"
#include "host/files/trace_writer.h"
#include "host/files/wav_writer.h"
#include "machine/sinks.h"
#include "sound/audio_timeline.h"

namespace host {

struct RecordingPaths {
    std::string wav;         // empty: none
    std::string frames;      // empty: none
    std::string trace;       // empty: none
    std::string flip_frames; // empty: none
};

class Recorder {
  public:
    // False with a one-line `error` when a file or folder cannot be made.
    bool open(const RecordingPaths& paths, std::string& error);

    machine::AudioSink* audio() { return wav_ ? &wav_->sink : nullptr; }
    sound::AudioTimeline* sound_timeline() { return wav_ ? &wav_->timeline : nullptr; }
    TraceWriter* trace() { return trace_ ? &*trace_ : nullptr; }
    PngFrameWriter* pictures() { return pictures_ ? &*pictures_ : nullptr; }
    PngFrameWriter* flip_pictures() { return flip_pictures_ ? &*flip_pictures_ : nullptr; }

    // Pads the sound with silence up to `end` (so the WAV lasts as long as the run) and completes every
    // file. False with the first error.
    bool finish(machine::Ticks end, std::string& error);

  private:
    struct Wav {
        WavWriter writer;
        sound::AudioTimeline timeline{writer};
        sound::TimelineAudioSink sink{timeline};
    };
    std::unique_ptr<Wav> wav_;
    std::optional<TraceWriter> trace_;
    std::optional<PngFrameWriter> pictures_;
    std::optional<PngFrameWriter> flip_pictures_;
};

// Every frame goes to the trace; changed frames with pixels to the pictures, and a page flip's picture
// under the colours before it to the flip pictures; then to the video
// recording and the window, either of which may switch the machine off (and so they come last). A
// window writes its frames to the trace itself, when it shows them: pass no trace here then.
class ShowVideoSink : public machine::VideoSink {
  public:
    ShowVideoSink(TraceWriter* trace, PngFrameWriter* pictures, machine::VideoSink* window,
                  machine::VideoSink* recording = nullptr, PngFrameWriter* flip_pictures = nullptr)
        : trace_(trace), pictures_(pictures), window_(window), recording_(recording),
          flip_pictures_(flip_pictures) {}

    bool wants_pixels() const override {
        return pictures_ || flip_pictures_ || (window_ && window_->wants_pixels()) ||
               (recording_ && recording_->wants_pixels());
    }
    bool wants_flip_pictures() const override { return flip_pictures_ != nullptr; }
    void frame(const machine::VideoFrame& frame) override;
    std::uint64_t frames() const { return frames_; }

  private:
    std::uint64_t frames_ = 0;
    TraceWriter* trace_;
    PngFrameWriter* pictures_;
    machine::VideoSink* window_;
    machine::VideoSink* recording_;
    PngFrameWriter* flip_pictures_;
};

// The program's DOS text on standard output, bytes unchanged, flushed at once so that it interleaves
// with the picture as it did on the PC.
class StdoutConsole : public machine::ConsoleSink {
  public:
    void text(std::string_view bytes) override;
};

} // namespace host

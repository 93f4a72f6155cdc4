#pragma once
// A recording to a video file: the pictures scaled sharp to the recording size and the card's sound,
// both placed by virtual time, handed to the encoder. Video frame n belongs to the retrace scan that
// ran from n / 70.086 s to (n + 1) / 70.086 s of virtual time, sound sample k to k / 44,100 s, so the
// two stay together for the whole show whatever the speed of the host. The file is written under a
// temporary name and renamed only when the encoder finished it.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/scaling/frame_scaler.h"
#include "host/video/record_progress.h"
#include "host/video/video_encoder.h"
#include "machine/sinks.h"
#include "sound/audio_timeline.h"

namespace host {

// The video frame that shows the scan which ended with the retrace at `retrace_time`: the nearest
// 70.086 Hz frame boundary, less one.
std::uint64_t video_frame_of(machine::Ticks retrace_time);
// Where video frame n starts, in whole microseconds.
std::uint64_t video_frame_start_us(std::uint64_t frame);

struct RecordingSettings {
    std::string path;
    PictureSize size{1600, 1200};
};

class VideoRecording : public machine::VideoSink, private sound::AudioTimeline::Output {
  public:
    VideoRecording() = default;
    VideoRecording(const VideoRecording&) = delete;
    VideoRecording& operator=(const VideoRecording&) = delete;
    ~VideoRecording() override; // an unfinished recording leaves no file behind

    // Checks that the file can be made and starts the encoder. False with a one-line `error`.
    bool open(const RecordingSettings& settings, std::string& error);
    // Progress is reported for every frame (optional).
    void set_progress(RecordProgress* progress) { progress_ = progress; }

    machine::AudioSink* audio() { return &audio_sink_; }
    bool wants_pixels() const override { return true; }
    // Throws machine::PowerOff{1} when the encoder failed: the rest of the show would be lost anyway.
    void frame(const machine::VideoFrame& frame) override;
    // Sound up to `end`, the last picture held to `end`, the encoder finished and the file in place.
    bool finish(machine::Ticks end, std::string& error);

  private:
    // A picture waiting for the sound to get ahead of it (see sound_lead).
    struct Held {
        std::uint64_t video_frame = 0;
        machine::Ticks time = 0;
        PictureSize size;
        std::vector<std::uint8_t> rgb;
    };

    void write(std::span<const std::int16_t> stereo) override;
    void send_held(bool all);
    bool send_picture(std::uint64_t video_frame);
    void discard();

    std::string path_;
    std::string temporary_;
    std::unique_ptr<FrameScaler> scaler_;
    VideoEncoder encoder_;
    sound::AudioTimeline timeline_{*this};
    sound::TimelineAudioSink audio_sink_{timeline_};
    RecordProgress* progress_ = nullptr;
    std::deque<Held> held_;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::optional<std::uint64_t> last_frame_; // the video frame of the latest picture
    PictureSize last_size_;
    std::vector<std::uint8_t> last_picture_; // its pixels, as the machine made them
    bool open_ = false;
};

} // namespace host

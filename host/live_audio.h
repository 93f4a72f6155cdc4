#pragma once
// The card's output on the host's speakers through SDL2. The machine renders sound ahead of the device;
// the queue between them is kept short (a few tens of milliseconds) by whoever drives the machine, which
// waits on this queue: the audio device's clock is then the clock of the whole run, and picture and sound
// cannot drift apart however long it lasts.
#include <cstdint>
#include <functional>
#include <string>

#include "host/audio_timeline.h"

namespace host {

inline constexpr std::uint32_t target_latency_ms = 30;

class LiveAudio : public AudioTimeline::Output {
  public:
    LiveAudio() = default;
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;
    ~LiveAudio() override;

    // False with `error` when there is no audio device.
    bool open(std::string& error);
    machine::AudioSink* sink() { return &sink_; }
    AudioTimeline& timeline() { return timeline_; }

    void write(std::span<const std::int16_t> stereo) override;
    std::uint32_t queued_ms() const;
    // Returns once at most `latency_ms` of sound is waiting; `poll` runs between short sleeps.
    void wait_for_queue(std::uint32_t latency_ms, const std::function<void()>& poll);
    // Lets the device play what is queued (at most `limit_ms`), so the last notes are heard.
    void drain(std::uint32_t limit_ms, const std::function<void()>& poll);
    void close();

  private:
    std::uint32_t device_ = 0;
    bool subsystem_ = false;
    AudioTimeline timeline_{*this};
    TimelineAudioSink sink_{timeline_};
};

} // namespace host

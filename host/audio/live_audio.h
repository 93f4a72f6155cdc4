#pragma once
// The card's output on the host's speakers through SDL2. The machine renders sound ahead of the device
// into a ring that the device's callback empties; whoever drives the machine keeps the ring at the
// chosen latency (a few tens of milliseconds) by waiting on it. The device's clock is then the clock of
// the whole run, and picture and sound cannot drift apart however long it lasts.
//
// The ring also tells where the device is: which sample of the timeline is being heard now (for showing
// each picture at its moment) and how often the device found the ring empty (an underrun: a gap).
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sound/audio_timeline.h"

namespace host {

class LiveAudio : public sound::AudioTimeline::Output {
  public:
    LiveAudio() = default;
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;
    ~LiveAudio() override;

    // False with `error` when there is no audio device. The device starts playing once `latency_ms`
    // of sound is queued, so the first notes do not run dry.
    bool open(std::uint32_t latency_ms, std::string& error);
    machine::AudioSink* sink() { return &sink_; }
    sound::AudioTimeline& timeline() { return timeline_; }

    void write(std::span<const std::int16_t> stereo) override;
    // Sample frames written and not yet taken by the device.
    std::uint64_t queued_frames();
    // The timeline's sample being heard now (negative before the first one).
    std::int64_t heard_frame();
    std::uint64_t underruns();
    // Returns once no more than the latency is queued; `poll` (if any) runs between short sleeps. This is
    // what paces a run by the sound device, the window's and modplay's alike.
    void wait_for_queue(const std::function<void()>& poll);
    // The sound ends: an empty ring is no longer an underrun, and the device plays what is queued.
    void end_of_sound();
    // end_of_sound(), then waits until the device has played everything (at most `limit_ms`).
    void drain(std::uint32_t limit_ms);
    void close();

  private:
    static void fill(void* self, Uint8* stream, int length);
    // Sleeps until the device next takes sound from the ring, or until `deadline`.
    void wait_for_device(std::chrono::steady_clock::time_point deadline);
    void start_playing();

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    bool playing_ = false;
    std::uint64_t latency_frames_ = 0;
    std::uint32_t device_frames_ = 0;
    sound::AudioTimeline timeline_{*this};
    sound::TimelineAudioSink sink_{timeline_};

    // Shared with the device's callback, under the device's lock.
    std::vector<std::int16_t> ring_;
    std::uint64_t written_ = 0; // frames ever written
    std::uint64_t taken_ = 0;   // frames ever taken by the device
    std::uint64_t last_fill_start_ = 0;
    std::uint32_t last_fill_frames_ = 0;
    std::chrono::steady_clock::time_point last_fill_at_{};
    bool ended_ = false;
    std::uint64_t underruns_ = 0;

    // The callback counts its calls here, for whoever sleeps until the next one.
    std::mutex fill_mutex_;
    std::condition_variable filled_;
    std::uint64_t fills_ = 0;
};

} // namespace host

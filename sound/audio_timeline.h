#pragma once
// Places the card's output on one 44,100 Hz stereo timeline that starts at virtual time 0. Sample n of
// the timeline belongs to virtual time n / 44,100 s, so a recording lines up with the pictures by time
// alone. The card runs at 44,100 Hz with 14 voices, as it starts and as every program of ours sets it;
// with another voice count its rate (617,400 / N Hz, taken exactly) differs, and such chunks are held
// sample by sample onto the grid. Gaps become silence; overlaps are dropped. The native front ends and
// the web core both place their sound here.
#include <cstdint>
#include <span>
#include <vector>

#include "machine/sinks.h"
#include "machine/virtual_clock.h"

namespace sound {

class AudioTimeline {
  public:
    // Receives the timeline in order, interleaved left/right, any number of frames per call.
    class Output {
      public:
        virtual ~Output() = default;
        virtual void write(std::span<const std::int16_t> stereo) = 0;
    };

    explicit AudioTimeline(Output& output) : output_(output) {}

    void add(machine::Ticks time, machine::Rate rate, std::span<const std::int16_t> stereo);
    // A timeline may start later than power-on: until begin_at() everything is dropped, and from then on
    // the first sample written is the one at `time`.
    void hold() { holding_ = true; }
    void begin_at(machine::Ticks time);
    // Silence up to `time`, so that the timeline is as long as the run.
    void pad_until(machine::Ticks time);
    std::uint64_t frames_written() const { return next_frame_ - first_frame_; }

  private:
    void silence(std::uint64_t frames);

    Output& output_;
    std::uint64_t first_frame_ = 0; // grid index of the first frame written
    std::uint64_t next_frame_ = 0;
    bool holding_ = false;
    std::int16_t last_left_ = 0, last_right_ = 0;
    std::vector<std::int16_t> scratch_;
};

// An AudioSink that feeds a timeline.
class TimelineAudioSink : public machine::AudioSink {
  public:
    explicit TimelineAudioSink(AudioTimeline& timeline) : timeline_(timeline) {}
    void samples(machine::Ticks time, machine::Rate rate, std::span<const std::int16_t> stereo) override {
        timeline_.add(time, rate, stereo);
    }

  private:
    AudioTimeline& timeline_;
};

// Hands every chunk to two sinks (a recording and the speakers).
class SplitAudioSink : public machine::AudioSink {
  public:
    SplitAudioSink(machine::AudioSink* first, machine::AudioSink* second) : first_(first), second_(second) {}
    void samples(machine::Ticks time, machine::Rate rate, std::span<const std::int16_t> stereo) override {
        if (first_) first_->samples(time, rate, stereo);
        if (second_) second_->samples(time, rate, stereo);
    }

  private:
    machine::AudioSink* first_;
    machine::AudioSink* second_;
};

} // namespace sound

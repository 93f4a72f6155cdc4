#include "sound/audio_timeline.h"

#include <algorithm>

#include "machine/gf1/gf1_registers.h"

namespace sound {

namespace {
constexpr machine::Ticks grid_step = machine::units_per_audio_sample;
constexpr std::size_t silence_block_frames = 4096;

// The card at the 14 voices every program of ours sets (and a card starts with) makes exactly the grid's
// rate, which is what keeps the whole show on the one-to-one path below.
static_assert(machine::Rate{machine::gf1::voice_loop_hz, machine::gf1::min_active_voices} ==
                  machine::audio_rate,
              "the card's 14-voice rate must be the timeline's grid");
} // namespace

void AudioTimeline::silence(std::uint64_t frames) {
    scratch_.assign(std::min<std::uint64_t>(frames, silence_block_frames) * 2, 0);
    while (frames > 0) {
        const std::uint64_t now = std::min<std::uint64_t>(frames, silence_block_frames);
        output_.write(std::span<const std::int16_t>(scratch_.data(), now * 2));
        frames -= now;
        next_frame_ += now;
    }
    last_left_ = last_right_ = 0;
}

void AudioTimeline::begin_at(machine::Ticks time) {
    holding_ = false;
    first_frame_ = next_frame_ = (time + grid_step - 1) / grid_step;
    last_left_ = last_right_ = 0;
}

void AudioTimeline::pad_until(machine::Ticks time) {
    if (holding_) return;
    const std::uint64_t end = (time + grid_step - 1) / grid_step;
    if (end > next_frame_) silence(end - next_frame_);
}

void AudioTimeline::add(machine::Ticks time, machine::Rate rate, std::span<const std::int16_t> stereo) {
    const std::uint64_t frames = stereo.size() / 2;
    if (frames == 0 || rate.numerator == 0 || rate.denominator == 0 || holding_) return;

    if (rate == machine::audio_rate) {
        // The usual case: the card's samples are the grid's, one to one.
        const std::uint64_t first = (time + grid_step - 1) / grid_step;
        if (first > next_frame_) silence(first - next_frame_);
        const std::uint64_t skip = next_frame_ - first;
        if (skip >= frames) return;
        output_.write(stereo.subspan(skip * 2, (frames - skip) * 2));
        next_frame_ = first + frames;
        last_left_ = stereo[stereo.size() - 2];
        last_right_ = stereo[stereo.size() - 1];
        return;
    }

    const machine::Ticks end = time + rate.time_of(frames);
    const std::uint64_t end_frame = (end + grid_step - 1) / grid_step;
    if (end_frame <= next_frame_) return;
    // A chunk that continues the last one holds its final sample up to this chunk's first; after a gap
    // the grid is silent until the chunk begins.
    const bool continues = next_frame_ * grid_step + rate.time_of(1) >= time;
    scratch_.clear();
    scratch_.reserve((end_frame - next_frame_) * 2);
    for (std::uint64_t n = next_frame_; n < end_frame; ++n) {
        const machine::Ticks t = n * grid_step;
        if (t < time) {
            scratch_.push_back(continues ? last_left_ : 0);
            scratch_.push_back(continues ? last_right_ : 0);
            continue;
        }
        const std::uint64_t k = std::min<std::uint64_t>(rate.count_before(t - time + 1), frames) - 1;
        scratch_.push_back(stereo[k * 2]);
        scratch_.push_back(stereo[k * 2 + 1]);
    }
    output_.write(scratch_);
    next_frame_ = end_frame;
    last_left_ = stereo[stereo.size() - 2];
    last_right_ = stereo[stereo.size() - 1];
}

} // namespace sound

#include "machine/gf1/gf1_voice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/gf1/gf1_volume.h"

namespace machine::gf1 {

namespace {

// x (an interpolated 8-bit sample in 1/512 steps, |x| <= 2^16) times a gain (2^24 = unity) lands in
// output LSBs after 2^(9 + 24 - 8) for the 8-bit sample's place in a 16-bit word; keep mix_fraction_bits.
constexpr unsigned mix_shift = fraction_bits + volume_gain_bits - 8 - mix_fraction_bits;

// hw: linear interpolation between the byte at the position and the next byte in memory, always:
// s0 × (1 - f) + s1 × f in 1/512 steps, written as s0 × (512 - f) + s1 × f, which is exact in 32 bits.
std::int32_t interpolated(const std::uint8_t* dram, std::uint32_t pos) {
    const std::uint8_t* at = dram + (pos >> fraction_bits);
    const auto fraction = static_cast<std::int32_t>(pos & ((1u << fraction_bits) - 1));
    const std::int32_t s0 = static_cast<std::int8_t>(at[0]);
    const std::int32_t s1 = static_cast<std::int8_t>(at[1]);
    return s0 * ((1 << fraction_bits) - fraction) + s1 * fraction;
}

// Adds `frames` samples of a voice at pos, pos + step, pos + 2 step … to the interleaved left/right sum (the
// step wraps, so a voice moving backward passes its negated step) and returns the position after them.
// A sample is scaled in single precision: each product stays within one mixing unit (1/256 of an output
// LSB) of the exact one, since the sample and the gain are exact and the product is below 2^23.
// Where SSE2 is there (every x86-64) four samples go at a time: each sample's two bytes come in as one
// 16-bit load, are widened to a pair of signed words and meet the pair of weights (512 - f, f) in one
// multiply-add — the same integer as the scalar form, scaled and truncated the same way.
std::uint32_t mix_samples(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t step,
                          std::uint32_t frames, float left, float right, std::int32_t* mix) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const auto bytes_at = [dram](std::uint32_t p) {
        std::uint16_t pair;
        std::memcpy(&pair, dram + (p >> fraction_bits), sizeof pair);
        return pair;
    };
    const __m128i fraction_mask = _mm_set1_epi32((1 << fraction_bits) - 1);
    const __m128i whole = _mm_set1_epi32(1 << fraction_bits);
    const __m128i step4 = _mm_set1_epi32(static_cast<std::int32_t>(4 * step));
    const __m128 left4 = _mm_set1_ps(left);
    const __m128 right4 = _mm_set1_ps(right);
    __m128i positions =
        _mm_setr_epi32(static_cast<std::int32_t>(pos), static_cast<std::int32_t>(pos + step),
                       static_cast<std::int32_t>(pos + 2 * step), static_cast<std::int32_t>(pos + 3 * step));
    for (; i + 4 <= frames; i += 4, pos += 4 * step) {
        __m128i pairs = _mm_cvtsi32_si128(bytes_at(pos));
        pairs = _mm_insert_epi16(pairs, bytes_at(pos + step), 1);
        pairs = _mm_insert_epi16(pairs, bytes_at(pos + 2 * step), 2);
        pairs = _mm_insert_epi16(pairs, bytes_at(pos + 3 * step), 3);
        pairs = _mm_srai_epi16(_mm_unpacklo_epi8(pairs, pairs), 8); // (s0, s1) per sample, sign-extended
        // (f << 16) - f + 512 holds the word pair (512 - f, f), low word first.
        const __m128i fraction = _mm_and_si128(positions, fraction_mask);
        const __m128i weights = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(fraction, 16), fraction), whole);
        const __m128 samples = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, weights));
        const __m128i l = _mm_cvttps_epi32(_mm_mul_ps(samples, left4));
        const __m128i r = _mm_cvttps_epi32(_mm_mul_ps(samples, right4));
        auto* sum = reinterpret_cast<__m128i*>(mix + 2 * i);
        _mm_storeu_si128(sum, _mm_add_epi32(_mm_loadu_si128(sum), _mm_unpacklo_epi32(l, r)));
        _mm_storeu_si128(sum + 1, _mm_add_epi32(_mm_loadu_si128(sum + 1), _mm_unpackhi_epi32(l, r)));
        positions = _mm_add_epi32(positions, step4);
    }
#endif
    for (; i < frames; ++i, pos += step) {
        const auto sample = static_cast<float>(interpolated(dram, pos));
        mix[2 * i] += static_cast<std::int32_t>(sample * left);
        mix[2 * i + 1] += static_cast<std::int32_t>(sample * right);
    }
    return pos;
}

// hw: the voice control and the ramp control registers hold the same bits for what happens at a bound,
// and the chip runs the same logic on both.
static_assert(VoiceControl::stopped == RampControl::stopped && VoiceControl::loop == RampControl::loop &&
              VoiceControl::bidirectional == RampControl::bidirectional &&
              VoiceControl::irq_enable == RampControl::irq_enable &&
              VoiceControl::backward == RampControl::down &&
              VoiceControl::irq_pending == RampControl::irq_pending);

// What the wave (position between loop start and end) and the ramp (volume between ramp start and end)
// do once `value` has met `low` going down or `high` going up; returns where it goes on. The interrupt
// is flagged if enabled. Without loop the engine stops on the bound it met. A loop carries the overshoot
// past the bound on from the other bound, or, in a bidirectional loop, back from the same bound with the
// direction turned, so a loop whose length is not a whole number of steps keeps its pitch or pace; a loop
// without length (low at or past high) carries the whole overshoot.
std::int64_t meet_bound(std::uint8_t& control, std::int64_t value, std::int64_t low, std::int64_t high) {
    if (control & VoiceControl::irq_enable) control |= VoiceControl::irq_pending;
    const bool down = (control & VoiceControl::backward) != 0;
    if (!(control & VoiceControl::loop)) {
        control |= VoiceControl::stopped;
        return down ? low : high;
    }
    std::int64_t overshoot = down ? low - value : value - high;
    if (high > low) overshoot %= high - low;
    if (control & VoiceControl::bidirectional) {
        control ^= VoiceControl::backward;
        return down ? low + overshoot : high - overshoot;
    }
    return down ? high - overshoot : low + overshoot;
}

} // namespace

void Voice::set_volume(std::uint16_t value) {
    volume = value;
    update_gain();
}

void Voice::set_pan(std::uint8_t value) {
    pan = value & 0x0F;
    update_gain();
}

void Voice::start_ramp_control(std::uint8_t value) {
    ramp_control = value;
    ramp_count = 0;
}

void Voice::update_gain() {
    const std::int64_t gain = volume_gain[volume >> 4];
    const PanGain& p = pan_gain()[pan];
    gain_left = gain * p.left >> pan_gain_bits;
    gain_right = gain * p.right >> pan_gain_bits;
}

// hw: the chip compares after every step, `position >= end` going up and `position <= start` going down.
bool Voice::at_boundary() const {
    return (control & VoiceControl::backward) ? position <= loop_start : position >= end;
}

// Output samples until the position meets its boundary. A degenerate loop (start at or past end) sits on
// its boundary after every wrap; it still moves one sample at a time.
std::uint32_t Voice::samples_to_boundary() const {
    const std::uint32_t step = frequency >> 1;
    if (step == 0) return std::numeric_limits<std::uint32_t>::max();
    std::uint32_t distance = 0;
    if (control & VoiceControl::backward) {
        if (position <= loop_start) return 1;
        distance = position - loop_start;
    } else {
        if (position >= end) return 1;
        distance = end - position;
    }
    return (distance + step - 1) / step;
}

// The wave's bounds are the loop start and the end; where it goes on from wraps in the 29-bit position
// word, as the chip's address counter does.
void Voice::reach_boundary() {
    position = static_cast<std::uint32_t>(meet_bound(control, position, loop_start, end)) & position_mask;
}

// hw: the whole step is applied every 1, 8, 64 or 512 output samples (a staircase, as the SDK describes
// it), and the ramp clamps to its bound, which the bound registers hold as the top 8 bits of the volume.
void Voice::step_ramp() {
    const std::int64_t step = (ramp_rate & RampRate::step_mask) << 4;
    const std::int64_t low = ramp_start << 8;
    const std::int64_t high = ramp_end << 8;
    const bool down = (ramp_control & RampControl::down) != 0;
    std::int64_t v = volume + (down ? -step : step);
    if (down ? v <= low : v >= high) v = meet_bound(ramp_control, v, low, high);
    set_volume(static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF)));
}

// The hot loop: a run that meets no boundary, no ramp step and no register write, so the gains are constant.
void Voice::mix_run(std::uint32_t frames, const std::uint8_t* dram, std::int32_t* mix) {
    constexpr float to_mix = 1.0f / static_cast<float>(1u << mix_shift);
    const std::uint32_t step = frequency >> 1;
    const bool backward = (control & VoiceControl::backward) != 0;
    position =
        mix_samples(dram, position, backward ? 0u - step : step, frames,
                    static_cast<float>(gain_left) * to_mix, static_cast<float>(gain_right) * to_mix, mix) &
        position_mask;
}

void Voice::skip_run(std::uint32_t frames) {
    const std::uint32_t distance = frames * (frequency >> 1);
    position =
        ((control & VoiceControl::backward) ? position - distance : position + distance) & position_mask;
}

bool Voice::render(std::uint32_t frames, const std::uint8_t* dram, std::int32_t* mix) {
    if (!playing() && !ramping()) return false;
    if (playing() && at_boundary()) reach_boundary();
    bool mixed = false;
    std::uint32_t done = 0;
    while (done < frames) {
        const bool sounding = playing();
        const bool moving = ramping();
        if (!sounding && !moving) break;
        std::uint32_t run = frames - done;
        std::uint32_t divider = 0;
        if (moving) {
            divider = RampRate::divider(ramp_rate);
            run = std::min(run, ramp_count < divider ? divider - ramp_count : 1u);
        }
        // differs: a stopped voice on the card keeps sending its frozen sample × volume. Ours sends nothing;
        // that only drops a DC offset and the pops of moving a stopped voice's position.
        if (sounding) {
            run = std::min(run, samples_to_boundary());
            if (mix && (gain_left | gain_right)) {
                mix_run(run, dram, mix + 2 * done);
                mixed = true;
            } else {
                skip_run(run);
            }
            if (at_boundary()) reach_boundary();
        }
        if (moving) {
            ramp_count += run;
            if (ramp_count >= divider) {
                ramp_count = 0;
                step_ramp();
            }
        }
        done += run;
    }
    return mixed;
}

} // namespace machine::gf1

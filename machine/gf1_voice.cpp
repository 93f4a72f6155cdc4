#include "machine/gf1_voice.h"

#include <algorithm>
#include <limits>

#include "machine/gf1_volume.h"

namespace machine::gf1 {

namespace {

// x (an interpolated 8-bit sample in 1/512 steps, |x| <= 2^16) times a gain (2^24 = unity) lands in
// output LSBs after 2^(9 + 24 - 8) for the 8-bit sample's place in a 16-bit word; keep mix_fraction_bits.
constexpr unsigned mix_shift = fraction_bits + volume_gain_bits - 8 - mix_fraction_bits;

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
    return (control & VoiceControl::backward) ? position <= loop_start : position >= loop_end;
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
        if (position >= loop_end) return 1;
        distance = loop_end - position;
    }
    return (distance + step - 1) / step;
}

// The loop carries the overshoot past the boundary into the loop (reflected for a bidirectional loop), so a
// loop whose length is not a whole number of steps still keeps its pitch.
void Voice::reach_boundary() {
    if (control & VoiceControl::irq_enable) control |= VoiceControl::irq_pending;
    const bool backward = (control & VoiceControl::backward) != 0;
    if (!(control & VoiceControl::loop)) {
        control |= VoiceControl::stopped;
        position = backward ? loop_start : loop_end;
        return;
    }
    const std::uint32_t length = loop_end > loop_start ? loop_end - loop_start : 0;
    std::uint32_t overshoot = backward ? loop_start - position : position - loop_end;
    if (length != 0) overshoot %= length;
    if (control & VoiceControl::bidirectional) {
        control ^= VoiceControl::backward;
        position = backward ? loop_start + overshoot : loop_end - overshoot;
    } else {
        position = backward ? loop_end - overshoot : loop_start + overshoot;
    }
    position &= position_mask;
}

// hw: the whole step is applied every 1, 8, 64 or 512 output samples (a staircase, as the SDK describes
// it), and the ramp clamps to its bound, which the bound registers hold as the top 8 bits of the volume.
void Voice::step_ramp() {
    const std::int32_t step = (ramp_rate & RampRate::step_mask) << 4;
    const std::int32_t low = ramp_start << 8;
    const std::int32_t high = ramp_end << 8;
    const bool down = (ramp_control & RampControl::down) != 0;
    std::int32_t v = volume + (down ? -step : step);
    if (down ? v <= low : v >= high) {
        if (ramp_control & RampControl::irq_enable) ramp_control |= RampControl::irq_pending;
        if ((ramp_control & RampControl::loop) && high > low) {
            const std::int32_t overshoot = (down ? low - v : v - high) % (high - low);
            if (ramp_control & RampControl::bidirectional) {
                ramp_control ^= RampControl::down;
                v = down ? low + overshoot : high - overshoot;
            } else {
                v = down ? high - overshoot : low + overshoot;
            }
        } else {
            v = down ? low : high;
            ramp_control |= RampControl::stopped;
        }
    }
    set_volume(static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)));
}

// The hot loop: a run that meets no boundary, no ramp step and no register write, so the gains are constant.
// hw: linear interpolation between the byte at the position and the next byte in memory, always.
// The samples are read a chunk at a time and then scaled and added in a second pass, which the compiler
// turns into vector code. In single precision each product stays within one mixing unit (1/256 of an
// output LSB) of the exact one: the sample and the gain are exact, the product below 2^23.
template <bool backward>
void Voice::mix_run(std::uint32_t frames, const std::uint8_t* dram, std::int32_t* mix) {
    constexpr float to_mix = 1.0f / static_cast<float>(1u << mix_shift);
    const float left = static_cast<float>(gain_left) * to_mix;
    const float right = static_cast<float>(gain_right) * to_mix;
    const std::uint32_t step = frequency >> 1;
    std::uint32_t pos = position;
    constexpr std::uint32_t chunk = 64;
    std::int32_t x[chunk];
    for (std::uint32_t done = 0; done < frames; done += chunk, mix += 2 * chunk) {
        const std::uint32_t n = std::min(chunk, frames - done);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* at = dram + (pos >> fraction_bits);
            const auto fraction = static_cast<std::int32_t>(pos & ((1u << fraction_bits) - 1));
            const std::int32_t s0 = static_cast<std::int8_t>(at[0]);
            const std::int32_t s1 = static_cast<std::int8_t>(at[1]);
            x[i] = (s0 << fraction_bits) + (s1 - s0) * fraction;
            if constexpr (backward)
                pos -= step;
            else
                pos += step;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto sample = static_cast<float>(x[i]);
            mix[2 * i] += static_cast<std::int32_t>(sample * left);
            mix[2 * i + 1] += static_cast<std::int32_t>(sample * right);
        }
    }
    position = pos & position_mask;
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
                if (control & VoiceControl::backward)
                    mix_run<true>(run, dram, mix + 2 * done);
                else
                    mix_run<false>(run, dram, mix + 2 * done);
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

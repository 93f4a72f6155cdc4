#pragma once
// One GF1 voice: its registers and the engine that steps its position and volume ramp one output sample at
// a time and mixes it into the card's sum.
#include <cstdint>

#include "machine/gf1/gf1_registers.h"

namespace machine::gf1 {

// Scale of the mixing sum: one output LSB is this many units, so that quiet voices keep their sub-LSB
// detail until the sum is rounded.
inline constexpr unsigned mix_fraction_bits = 8;

struct Voice {
    // Registers, as the host writes and reads them.
    std::uint8_t control = VoiceControl::halted;
    std::uint16_t frequency = 0x0400;
    std::uint32_t loop_start = 0; // position words, see gf1_registers.h
    std::uint32_t end = 0;
    std::uint32_t position = 0;
    std::uint8_t ramp_rate = 0;
    std::uint8_t ramp_start = 0;
    std::uint8_t ramp_end = 0;
    std::uint8_t ramp_control = RampControl::halted;
    std::uint16_t volume = 0; // bits 15..4 are the 12-bit volume
    std::uint8_t pan = 7;

    // Engine state.
    std::uint32_t ramp_count = 0; // output samples since the ramp's last step
    std::int64_t gain_left = 0;   // volume × pan, 2^24 = unity
    std::int64_t gain_right = 0;

    bool playing() const { return (control & VoiceControl::halted) == 0; }
    bool ramping() const { return (ramp_control & RampControl::halted) == 0; }

    void set_volume(std::uint16_t value);
    void set_pan(std::uint8_t value);
    void start_ramp_control(std::uint8_t value);

    // Advances the voice by `frames` output samples. When `mix` is given (interleaved left/right, in
    // mix_fraction_bits units) the voice adds itself to it; returns whether it added anything.
    // `dram` holds 1 MiB plus one byte mirroring address 0, for the interpolation's next byte.
    bool render(std::uint32_t frames, const std::uint8_t* dram, std::int32_t* mix);

  private:
    void update_gain();
    bool at_boundary() const;
    std::uint32_t samples_to_boundary() const;
    void reach_boundary();
    void step_ramp();
    void mix_run(std::uint32_t frames, const std::uint8_t* dram, std::int32_t* mix);
    void skip_run(std::uint32_t frames);
};

} // namespace machine::gf1

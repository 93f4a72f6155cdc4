#pragma once
// A GF1 card on its own: a clock the test sets by hand, a sink that keeps every sample, and the register
// access forms the player uses, so a test drives the card exactly as the program does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "machine/gf1/gf1_card.h"
#include "support/gf1_port_access.h"

namespace gf1_test {

using machine::Ticks;

class CollectingSink : public machine::AudioSink {
  public:
    struct Chunk {
        Ticks time = 0;
        machine::Rate rate{0, 1};
        std::size_t frames = 0;
    };

    void samples(Ticks time, machine::Rate rate, std::span<const std::int16_t> stereo) override {
        chunks.push_back({time, rate, stereo.size() / 2});
        this->stereo.insert(this->stereo.end(), stereo.begin(), stereo.end());
    }
    std::size_t frames() const { return stereo.size() / 2; }
    std::int16_t left(std::size_t frame) const { return stereo[2 * frame]; }
    std::int16_t right(std::size_t frame) const { return stereo[2 * frame + 1]; }

    std::vector<std::int16_t> stereo;
    std::vector<Chunk> chunks;
};

constexpr std::uint16_t base = 0x240;

// A DRAM address as a position word (no fraction).
constexpr std::uint32_t at(std::uint32_t address) {
    return address << 9;
}

// Voice and register numbers the tests use.
enum : std::uint8_t {
    voice_control = 0x00,
    frequency = 0x01,
    loop_start = 0x02,
    end = 0x04,
    ramp_rate = 0x06,
    ramp_start = 0x07,
    ramp_end = 0x08,
    volume = 0x09,
    position = 0x0A,
    pan = 0x0C,
    ramp_control = 0x0D,
    active_voices = 0x0E,
    read = 0x80,
    irq_source = 0x8F,
    reset = 0x4C,
};

class Gf1Test : public ::testing::Test, protected support::Gf1PortAccess {
  protected:
    explicit Gf1Test(std::uint32_t dram_kib = 1024)
        : Gf1PortAccess(card, base), card(clock, {base, dram_kib}) {
        card.attach_sink(&sink);
    }

    void upload(std::uint32_t address, const std::vector<std::int8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            poke(static_cast<std::uint32_t>(address + i), static_cast<std::uint8_t>(bytes[i]));
    }

    // Out of reset with the DAC on, line out enabled, 14 voices: what the player's set-up leaves.
    void power_up() {
        write_byte(reset, 0);
        write_byte(reset, 1);
        write_byte(reset, 7);
        card.write8(base, 0);
        write_byte(active_voices, 0xCD);
    }

    // Starts `voice` at `start` with its loop start at `from` and its end at `to` (position words), in the
    // given mode.
    void play(std::uint8_t voice, std::uint32_t start, std::uint32_t from, std::uint32_t to, std::uint16_t fc,
              std::uint8_t mode, std::uint16_t vol = 0xDFC0, std::uint8_t pan_position = 7) {
        select_voice(voice);
        write_byte(voice_control, 3);
        write_position(position, start);
        write_position(loop_start, from);
        write_position(end, to);
        write_word(frequency, fc);
        write_word(volume, vol);
        write_byte(pan, pan_position);
        write_byte(voice_control, mode);
    }

    // Moves time on and renders: with 14 voices from time 0, `frames` output samples in all.
    void run_to_frame(std::uint64_t frames) { run_to(frames * machine::units_per_audio_sample); }
    void run_to(Ticks time) {
        clock.set(time);
        card.render_until(time);
    }

    support::ManualClock clock;
    CollectingSink sink;
    machine::Gf1Card card;
};

// One period of a sine, plus the first byte again past its end for the interpolation at the loop point.
inline std::vector<std::int8_t> sine_period(int length, double amplitude) {
    std::vector<std::int8_t> bytes;
    for (int i = 0; i <= length; ++i)
        bytes.push_back(
            static_cast<std::int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / length))));
    return bytes;
}

} // namespace gf1_test

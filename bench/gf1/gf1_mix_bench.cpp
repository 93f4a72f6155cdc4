// How fast the GF1 model mixes: voice-samples per second with 4, 8 and 14 sounding voices at 14 active
// voices (44,100 Hz), rendered in large blocks and in the 1 ms steps the player's timer interrupt makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "machine/gf1/gf1_card.h"

namespace {

using machine::Ticks;

constexpr std::uint16_t base = 0x220;

class BenchClock : public machine::Clock {
public:
    void set(Ticks time) { now_ = time; }
};

class DiscardSink : public machine::AudioSink {
public:
    void samples(Ticks, std::uint32_t, std::span<const std::int16_t> stereo) override {
        benchmark::DoNotOptimize(stereo.data());
    }
};

struct Bench {
    BenchClock clock;
    DiscardSink sink;
    machine::Gf1Card card{clock, {base, 1024}};

    void write_byte(std::uint8_t reg, std::uint8_t value) {
        card.write8(base + 0x103, reg);
        card.write8(base + 0x105, value);
    }
    void write_word(std::uint8_t reg, std::uint16_t value) {
        card.write8(base + 0x103, reg);
        card.write16(base + 0x104, value);
    }
    void write_address(std::uint8_t high_reg, std::uint32_t address) {
        write_word(static_cast<std::uint8_t>(high_reg + 1), static_cast<std::uint16_t>(address << 9));
        write_word(high_reg, static_cast<std::uint16_t>(address >> 7));
    }

    // Samples of a fixed-seed random walk, the voices looping over their own 48 KiB each at unrelated
    // pitches, with the loudness and pans of the player's voices.
    explicit Bench(int sounding) {
        card.attach_sink(&sink);
        std::uint32_t state = 0x9E3779B9u;
        int level = 0;
        for (std::uint32_t a = 0; a < (1u << 20); ++a) {
            state = state * 1664525u + 1013904223u;
            level = (level * 15 + static_cast<int>(state >> 24) - 128) / 16;
            write_word(0x43, static_cast<std::uint16_t>(a));
            write_byte(0x44, static_cast<std::uint8_t>(a >> 16));
            card.write8(base + 0x107, static_cast<std::uint8_t>(level * 4));
        }
        write_byte(0x4C, 0);
        write_byte(0x4C, 1);
        write_byte(0x4C, 7);
        card.write8(base, 1);
        write_byte(0x0E, 0xCD);
        for (int v = 0; v < sounding; ++v) {
            const std::uint32_t start = static_cast<std::uint32_t>(v) * 0x10000;
            card.write8(base + 0x102, static_cast<std::uint8_t>(v));
            write_address(0x0A, start);
            write_address(0x02, start + 0x1000);
            write_address(0x04, start + 0xC000);
            write_word(0x01, static_cast<std::uint16_t>(150 + 97 * v));
            write_word(0x09, 0xDFC0);
            write_byte(0x0C, static_cast<std::uint8_t>(v % 2 ? 4 : 11));
            write_byte(0x00, 0x08);
        }
    }
};

void BM_Gf1Mix(benchmark::State& state) {
    const int sounding = static_cast<int>(state.range(0));
    const auto frames_per_call = static_cast<std::uint64_t>(state.range(1));
    Bench bench(sounding);
    Ticks now = bench.clock.now();
    for (auto _ : state) {
        now += frames_per_call * machine::units_per_audio_sample;
        bench.clock.set(now);
        bench.card.render_until(now);
    }
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(frames_per_call);
    state.counters["voice_samples/s"] = benchmark::Counter(frames * sounding, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Gf1Mix)
    ->ArgNames({"voices", "frames"})
    ->Args({0, 1024})
    ->Args({4, 1024})
    ->Args({8, 1024})
    ->Args({14, 1024})
    ->Args({4, 44});

} // namespace

BENCHMARK_MAIN();

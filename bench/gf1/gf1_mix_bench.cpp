// How fast the GF1 model mixes: voice-samples per second with 4, 8 and 14 sounding voices at 14 active
// voices (44,100 Hz), rendered in large blocks and in the 1 ms steps the player's timer interrupt makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "machine/gf1/gf1_card.h"
#include "support/gf1_port_access.h"

namespace {

using machine::Ticks;

constexpr std::uint16_t base = 0x220;

class DiscardSink : public machine::AudioSink {
  public:
    void samples(Ticks, machine::Rate, std::span<const std::int16_t> stereo) override {
        benchmark::DoNotOptimize(stereo.data());
    }
};

struct Bench {
    support::ManualClock clock;
    DiscardSink sink;
    machine::Gf1Card card{clock, {base, 1024}};

    support::Gf1PortAccess ports{card, base};

    // Samples of a fixed-seed random walk, the voices looping over their own 48 KiB each at unrelated
    // pitches, with the loudness and pans of the player's voices.
    explicit Bench(int sounding) {
        card.attach_sink(&sink);
        std::uint32_t state = 0x9E3779B9u;
        int level = 0;
        for (std::uint32_t a = 0; a < (1u << 20); ++a) {
            state = state * 1664525u + 1013904223u;
            level = (level * 15 + static_cast<int>(state >> 24) - 128) / 16;
            ports.poke(a, static_cast<std::uint8_t>(level * 4));
        }
        ports.write_byte(0x4C, 0);
        ports.write_byte(0x4C, 1);
        ports.write_byte(0x4C, 7);
        card.write8(base, 1);
        ports.write_byte(0x0E, 0xCD);
        for (int v = 0; v < sounding; ++v) {
            const std::uint32_t start = static_cast<std::uint32_t>(v) * 0x10000;
            ports.select_voice(static_cast<std::uint8_t>(v));
            ports.write_position(0x0A, start << 9);
            ports.write_position(0x02, (start + 0x1000) << 9);
            ports.write_position(0x04, (start + 0xC000) << 9);
            ports.write_word(0x01, static_cast<std::uint16_t>(150 + 97 * v));
            ports.write_word(0x09, 0xDFC0);
            ports.write_byte(0x0C, static_cast<std::uint8_t>(v % 2 ? 4 : 11));
            ports.write_byte(0x00, 0x08);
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

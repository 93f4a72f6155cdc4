// What the voices sound like: pitch, ends and loops, ramps, levels, pan, sample-exact writes, no clicks.
#include <algorithm>
#include <cstdlib>

#include "tests/gf1/gf1_test_support.h"

namespace gf1_test {
namespace {

class Voices : public Gf1Test {
  protected:
    void SetUp() override { power_up(); }
};

// Rising zero crossings of the left channel, interpolated between samples, give the tone's frequency.
double measured_frequency(const CollectingSink& sink, double rate_hz, std::size_t skip) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = skip + 1; i < sink.frames(); ++i) {
        const double a = sink.left(i - 1);
        const double b = sink.left(i);
        if (a < 0 && b >= 0) {
            const double t = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * rate_hz;
}

struct PitchCase {
    std::uint16_t fc;
    std::uint8_t active_voices_value;
};

class Pitch : public Voices, public ::testing::WithParamInterface<PitchCase> {};

// The player's period 428 gives fc 194; bit 0 of fc is not used.
TEST_P(Pitch, LoopingSinePlaysAtFcOver1024SamplesPerOutputSample) {
    const auto [fc, active_voices_value] = GetParam();
    constexpr int period = 64;
    upload(0, sine_period(period, 100));
    write_byte(active_voices, active_voices_value);
    play(0, at(0), at(0), at(period), fc, 0x08);
    run_to(2 * machine::units_per_second);

    const machine::Rate rate = card.output_rate();
    const double rate_hz = static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
    const double expected = (fc & ~1) / 1024.0 * rate_hz / period;
    EXPECT_NEAR(measured_frequency(sink, rate_hz, 100), expected, expected * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Gf1, Pitch,
                         ::testing::Values(PitchCase{194, 0xCD}, PitchCase{0x0400, 0xCD},
                                           PitchCase{2049, 0xCD}, PitchCase{194, 0xDB}));

struct OneShotCase {
    std::uint16_t fc;
    std::uint32_t start;
    std::uint32_t end; // position words
};

TEST_F(Voices, OneShotParksAtItsEndSetsBitZeroAndFallsSilent) {
    const OneShotCase cases[] = {
        {0x0400, at(100), at(200)},
        {194, at(1000), at(1010)},
        {0x7FFF, at(0), at(5000) + 0x1E0}, // end with a fraction, almost 32 bytes per step
    };
    std::vector<std::int8_t> loud(6000, 100);
    upload(0, loud);
    std::uint64_t frame = 0;
    for (const OneShotCase& c : cases) {
        SCOPED_TRACE(c.fc);
        const std::uint32_t step = c.fc >> 1;
        const std::uint64_t last = (c.end - c.start + step - 1) / step; // samples before the end is met
        play(0, c.start, c.start, c.end, c.fc, 0x00);
        const std::uint64_t first = frame;
        run_to_frame(frame + last - 1);
        EXPECT_EQ(read_byte(read | voice_control) & 0x01, 0);
        run_to_frame(frame + last);
        EXPECT_EQ(read_byte(read | voice_control) & 0x01, 1);
        EXPECT_EQ(read_position(position), c.end);
        frame += last + 50;
        run_to_frame(frame);
        for (std::uint64_t i = first; i < frame; ++i)
            EXPECT_EQ(sink.left(i) != 0, i < first + last) << "frame " << i - first;
    }
}

struct LoopCase {
    const char* what;
    std::uint8_t mode;
    std::uint16_t fc;
    std::uint32_t begin;
    std::uint32_t end;
};

// The loop carries the overshoot past its end, so the position after n samples is exact arithmetic.
TEST_F(Voices, LoopsWrapCarryingTheOvershoot) {
    const LoopCase cases[] = {
        {"forward", 0x08, 3001, at(16), at(48)},
        {"forward, end with a fraction", 0x08, 194, at(0), at(64) + 0x100},
        {"bidirectional", 0x18, 3001, at(16), at(48)},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t step = c.fc >> 1;
        std::uint32_t expected = 0;
        bool backward = false;
        play(0, 0, c.begin, c.end, c.fc, c.mode);
        const std::uint64_t origin = sink.frames();
        for (std::uint64_t n = 1; n <= 3000; ++n) {
            if (!backward) {
                expected += step;
                if (expected >= c.end) {
                    backward = c.mode & 0x10;
                    expected = backward ? c.end - (expected - c.end) : c.begin + (expected - c.end);
                }
            } else {
                expected -= step;
                if (expected <= c.begin) {
                    backward = false;
                    expected = c.begin + (c.begin - expected);
                }
            }
            if (n % 7 == 0 || n == 3000) {
                run_to_frame(origin + n);
                ASSERT_EQ(read_position(position), expected) << "after " << n << " samples";
                ASSERT_EQ((read_byte(read | voice_control) & 0x40) != 0, backward);
            }
        }
        EXPECT_EQ(read_byte(read | voice_control) & 0x01, 0);
    }
}

struct RampCase {
    std::uint8_t rate;
    std::uint16_t from;
    std::uint8_t bound_low;
    std::uint8_t bound_high;
    bool down;
};

class Ramps : public Voices, public ::testing::WithParamInterface<RampCase> {};

// The whole step every 1, 8, 64 or 512 samples, in 12-bit units, clamped at the bound, with bit 0 set on
// the sample that reaches it. The voice itself is stopped: ramps run regardless.
TEST_P(Ramps, MoveAtTheirRateAndStopAtTheBound) {
    const RampCase c = GetParam();
    const std::uint32_t divider = 1u << (3 * (c.rate >> 6));
    const int step = c.rate & 0x3F;
    const int from = c.from >> 4;
    const int target = (c.down ? c.bound_low : c.bound_high) << 4;
    const int steps = (std::abs(target - from) + step - 1) / step;

    select_voice(2);
    write_word(volume, c.from);
    write_byte(ramp_rate, c.rate);
    write_byte(ramp_start, c.bound_low);
    write_byte(ramp_end, c.bound_high);
    write_byte(ramp_control, c.down ? 0x40 : 0x00);

    run_to_frame(std::uint64_t{divider} * steps - 1);
    EXPECT_EQ(read_word(read | volume) >> 4, from + (c.down ? -1 : 1) * step * (steps - 1));
    EXPECT_EQ(read_byte(read | ramp_control) & 0x01, 0);
    run_to_frame(std::uint64_t{divider} * steps);
    EXPECT_EQ(read_word(read | volume), target << 4);
    EXPECT_EQ(read_byte(read | ramp_control) & 0x01, 1);
    EXPECT_EQ(read_byte(read | volume), c.down ? c.bound_low : c.bound_high);
}

INSTANTIATE_TEST_SUITE_P(Gf1, Ramps,
                         ::testing::Values(RampCase{0x3F, 0x0400, 0x04, 0xF0, false},  // fastest, up
                                           RampCase{0x3F, 0xDFC0, 0x6D, 0xDF, true},   // the player's fade
                                           RampCase{0x45, 0x8000, 0x40, 0xF0, true},   // every 8 samples
                                           RampCase{0x81, 0x1000, 0x10, 0x18, false},  // every 64
                                           RampCase{0xC2, 0x5000, 0x4E, 0x80, true})); // every 512

// A looping ramp wraps as a looping voice does, the chip running one logic for both: the overshoot past
// the bound carries on from the other bound, or back from the same one in a bidirectional loop.
TEST_F(Voices, LoopingRampsWrapCarryingTheOvershoot) {
    const struct {
        const char* what;
        std::uint8_t mode;
    } cases[] = {{"forward", 0x08}, {"bidirectional", 0x18}};
    constexpr std::int32_t low = 0x4000, high = 0x5000, step = 0x3F << 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select_voice(1);
        write_byte(ramp_control, 3);
        write_word(volume, low);
        write_byte(ramp_rate, 0x3F); // the whole step every sample
        write_byte(ramp_start, low >> 8);
        write_byte(ramp_end, high >> 8);
        write_byte(ramp_control, c.mode);
        const std::uint64_t origin = sink.frames();
        std::int32_t expected = low;
        bool down = false;
        for (std::uint64_t n = 1; n <= 100; ++n) {
            expected += down ? -step : step;
            if (!down && expected >= high) {
                down = (c.mode & 0x10) != 0;
                expected = down ? high - (expected - high) : low + (expected - high);
            } else if (down && expected <= low) {
                down = false;
                expected = low + (low - expected);
            }
            if (n % 3 == 0) {
                run_to_frame(origin + n);
                ASSERT_EQ(read_word(read | volume), expected) << "after " << n << " samples";
                ASSERT_EQ((read_byte(read | ramp_control) & 0x40) != 0, down);
            }
        }
        EXPECT_EQ(read_byte(read | ramp_control) & 0x01, 0);
    }
}

struct LevelCase {
    const char* what;
    std::uint16_t vol;
    int voices;
    std::int8_t data;
    int expected_left;
};

// One voice at 0xFFF is full scale; the volume is linear inside each octave; the sum is hard-clipped.
TEST_F(Voices, LevelsFollowTheVolumeLawAndClip) {
    const LevelCase cases[] = {
        {"full scale", 0xFFF0, 1, 127, 32448},
        {"one octave down", 0xF000, 1, 64, 8192},
        {"mid-octave is linear", 0xF800, 1, 64, 12288},
        {"two voices clip high", 0xFFF0, 2, 127, 32767},
        {"two voices clip low", 0xFFF0, 2, -128, -32768},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        upload(0, std::vector<std::int8_t>(65, c.data));
        for (std::uint8_t v = 0; v < 2; ++v)
            play(v, at(0), at(0), at(64), 0x0400, v < c.voices ? 0x08 : 0x03, c.vol, 0);
        const std::uint64_t frame = sink.frames();
        run_to_frame(frame + 10);
        EXPECT_NEAR(sink.left(frame + 5), c.expected_left, 1);
        EXPECT_EQ(sink.right(frame + 5), 0);
    }
}

// Constant power: the two sides' squares sum to the same at every position.
TEST_F(Voices, PanKeepsConstantPowerFromLeftToRight) {
    upload(0, std::vector<std::int8_t>(65, 100));
    double previous_left = 1e9;
    for (std::uint8_t p = 0; p < 16; ++p) {
        play(0, at(0), at(0), at(64), 0x0400, 0x08, 0xF000, p);
        const std::uint64_t frame = sink.frames();
        run_to_frame(frame + 4);
        const double left = sink.left(frame + 2);
        const double right = sink.right(frame + 2);
        EXPECT_NEAR(std::hypot(left, right), 12800, 13) << "pan " << int(p);
        EXPECT_LT(left, previous_left);
        if (p == 0) {
            EXPECT_EQ(right, 0);
        }
        if (p == 15) {
            EXPECT_EQ(left, 0);
        }
        if (p == 7) {
            EXPECT_NEAR(left, right, 1);
        }
        previous_left = left;
    }
}

// A write at virtual time t lands on output sample floor(t / units_per_audio_sample).
TEST_F(Voices, WriteShowsOnTheSampleWhosePeriodHoldsItsTime) {
    constexpr Ticks sample = machine::units_per_audio_sample;
    upload(0, std::vector<std::int8_t>(257, 64));
    for (const Ticks offset : {Ticks{0}, Ticks{1}, sample / 2, sample - 1}) {
        SCOPED_TRACE(offset);
        play(0, at(0), at(0), at(256), 0x0400, 0x08, 0xC000, 0); // 64 × 256 / 16 = 1024
        const std::uint64_t m = sink.frames() + 300;
        run_to(m * sample + offset);
        write_word(volume, 0xE000); // a quarter: 4096
        run_to_frame(m + 5);
        EXPECT_EQ(sink.left(m - 1), 1024);
        EXPECT_EQ(sink.left(m), 4096);
    }
}

// The player's restart: ramp the sounding voice down to 0x6D60, stop it, move it, start it again.
TEST_F(Voices, RestartAfterTheFadeIsInaudible) {
    upload(0, sine_period(64, 120));
    play(0, at(0), at(0), at(64), 0x0400, 0x08, 0xDFC0, 7);
    write_byte(ramp_rate, 0x3F);
    run_to_frame(1000);

    write_byte(ramp_control, 3);
    write_low_byte(volume, 0);
    const std::uint8_t b = read_byte(read | volume);
    write_byte(ramp_start, 0x6D);
    write_byte(ramp_end, b);
    write_byte(ramp_control, 0x40);
    run_to_frame(1044);
    ASSERT_EQ(read_byte(read | ramp_control) & 0x01, 1);
    write_word(volume, 0x6D60);
    run_to_frame(1050);
    write_byte(voice_control, 3);
    run_to_frame(1056);
    write_position(position, at(32)); // opposite phase
    run_to_frame(1060);
    write_byte(voice_control, 0x08);
    run_to_frame(1300);

    int loud_step = 0;
    for (std::size_t i = 1; i < 1000; ++i)
        loud_step = std::max(loud_step, std::abs(sink.left(i) - sink.left(i - 1)));
    int quiet_step = 0;
    for (std::size_t i = 1044; i < 1300; ++i)
        quiet_step = std::max(quiet_step, std::abs(sink.left(i) - sink.left(i - 1)));
    EXPECT_GT(loud_step, 400);
    EXPECT_LT(quiet_step, 128); // under -48 dB of full scale
}

// Whatever the registers hold, the card stays in its memory and keeps its stream going.
TEST_F(Voices, ArbitraryRegisterTrafficStaysInBounds) {
    std::uint32_t state = 0x1234567u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (std::uint32_t a = 0; a < 4096; ++a)
        poke(a, static_cast<std::uint8_t>(next()));
    poke(0xFFFFF, 0x7F);
    Ticks now = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t r = next();
        switch (r % 5) {
        case 0:
            select_voice(static_cast<std::uint8_t>(next()));
            break;
        case 1: {
            // Addresses mostly in the first 4 KiB, where the data is, and sometimes anywhere.
            const auto reg = static_cast<std::uint8_t>(next() % 0x10);
            const bool high_half = reg == loop_start || reg == end || reg == position;
            write_word(reg, static_cast<std::uint16_t>(high_half && next() % 4 ? next() % 0x20 : next()));
            break;
        }
        case 2: {
            const auto reg = static_cast<std::uint8_t>(next() % 0x10);
            const auto value = static_cast<std::uint8_t>(next());
            write_byte(reg, reg == voice_control ? value & 0xFC : value); // mostly running voices
            break;
        }
        case 3:
            read_word(static_cast<std::uint8_t>(0x80 | next() % 0x10));
            break;
        default:
            now += next() % (200 * machine::units_per_audio_sample);
            run_to(now);
            break;
        }
    }
    run_to(now + machine::units_per_second / 10);
    ASSERT_FALSE(sink.chunks.empty());
    for (std::size_t i = 1; i < sink.chunks.size(); ++i)
        EXPECT_GT(sink.chunks[i].time, sink.chunks[i - 1].time);
}

} // namespace
} // namespace gf1_test

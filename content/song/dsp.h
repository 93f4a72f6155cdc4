#pragma once
// Small signal-processing kit for the instrument synthesis: a seeded noise source, biquad filters, envelope
// shapes, a sine table for loops that must repeat bit for bit, and the conversion to 8-bit sample data.
#include <cstdint>
#include <vector>

namespace song::dsp {

inline constexpr double pi = 3.14159265358979323846;

// splitmix64. Every instrument seeds its own, so changing one sound never reshuffles another's noise.
class Prng {
  public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; } // [0, 1)
    double uniform() { return 2.0 * unit() - 1.0; }                         // [-1, 1)

  private:
    std::uint64_t state_;
};

// Direct form I biquad with the usual audio-cookbook coefficient recipes.
class Biquad {
  public:
    static Biquad lowpass(double cutoff_hz, double rate_hz, double q);
    static Biquad highpass(double cutoff_hz, double rate_hz, double q);
    static Biquad bandpass(double centre_hz, double rate_hz, double q);
    double process(double x);

  private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// State-variable filter in trapezoidal form: stays stable while its cutoff moves every sample, which a
// sweep needs.
class Svf {
  public:
    struct Outputs {
        double low, band, high;
    };
    Outputs process(double x, double cutoff_hz, double rate_hz, double q);

  private:
    double ic1_ = 0, ic2_ = 0;
};

// Magnitude response of an order-n Butterworth low-pass, used to shape harmonic amplitudes directly.
double lowpass_gain(double frequency_hz, double cutoff_hz, int order);

// (1 - t/length)^power for t < length, exactly 0 afterwards: an envelope segment that lands exactly on its
// end value, so the sustain that follows can loop without a seam.
double fall(double t, double length, double power);

// Raised-cosine fade from 1 to 0 over the last `length` samples of a buffer of `total` samples.
double tail_fade(std::size_t t, std::size_t total, std::size_t length);

// sin(2 pi k / size) for integer k: partials that complete whole cycles within `size` samples read the
// same values on every pass, so a loop of that size repeats exactly.
class SineTable {
  public:
    explicit SineTable(std::uint64_t size);
    double at(std::uint64_t index) const { return table_[index % size_]; }
    std::uint64_t size() const { return size_; }

  private:
    std::uint64_t size_;
    std::vector<double> table_;
};

// A band-limited square or pulse of `frequency_hz`, summed from harmonics below `limit_hz`.
double band_limited_square(double phase_cycles, double frequency_hz, double limit_hz);

// Scales so that the largest magnitude becomes `peak` (of 127) and rounds to two's-complement bytes.
std::vector<std::int8_t> quantise(const std::vector<double>& signal, double peak);

} // namespace song::dsp

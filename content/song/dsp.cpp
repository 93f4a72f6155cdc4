#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace song::dsp {

std::uint64_t Prng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}

Biquad Biquad::lowpass(double cutoff_hz, double rate_hz, double q) {
    const double w = 2.0 * pi * cutoff_hz / rate_hz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::highpass(double cutoff_hz, double rate_hz, double q) {
    const double w = 2.0 * pi * cutoff_hz / rate_hz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::bandpass(double centre_hz, double rate_hz, double q) {
    const double w = 2.0 * pi * centre_hz / rate_hz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return Biquad(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double Biquad::process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

Svf::Outputs Svf::process(double x, double cutoff_hz, double rate_hz, double q) {
    const double g = std::tan(pi * cutoff_hz / rate_hz);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = x - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, v1, x - k * v1 - v2};
}

double lowpass_gain(double frequency_hz, double cutoff_hz, int order) {
    return 1.0 / std::sqrt(1.0 + std::pow(frequency_hz / cutoff_hz, 2.0 * order));
}

double fall(double t, double length, double power) {
    if (t >= length) return 0.0;
    return std::pow(1.0 - t / length, power);
}

double tail_fade(std::size_t t, std::size_t total, std::size_t length) {
    if (t + length < total) return 1.0;
    if (t >= total) return 0.0;
    const double x = static_cast<double>(total - t) / static_cast<double>(length); // 1 .. 0
    return 0.5 - 0.5 * std::cos(pi * x);
}

SineTable::SineTable(std::uint64_t size) : size_(size), table_(size) {
    for (std::uint64_t k = 0; k < size; ++k)
        table_[k] = std::sin(2.0 * pi * static_cast<double>(k) / static_cast<double>(size));
}

double band_limited_square(double phase_cycles, double frequency_hz, double limit_hz) {
    double sum = 0.0;
    for (int h = 1; h * frequency_hz < limit_hz; h += 2)
        sum += std::sin(2.0 * pi * h * phase_cycles) / h;
    return sum * 4.0 / pi;
}

std::vector<std::int8_t> quantise(const std::vector<double>& signal, double peak) {
    double largest = 0.0;
    for (const double x : signal)
        largest = std::max(largest, std::abs(x));
    if (largest == 0.0) throw std::runtime_error("quantise: silent signal");
    const double scale = peak / largest;
    std::vector<std::int8_t> out(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double v = std::clamp(std::round(signal[i] * scale), -128.0, 127.0);
        out[i] = static_cast<std::int8_t>(v);
    }
    return out;
}

} // namespace song::dsp

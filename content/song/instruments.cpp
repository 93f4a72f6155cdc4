#include "instruments.h"

#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace song {
namespace {

const double rate_c2 = c2_rate_hz;           // 8,363 Hz: pitched instruments
const double rate_c3 = playback_rate_hz(24); // 16,726 Hz: kick, toms, percussion, riser
const double rate_b3 = playback_rate_hz(35); // 31,676 Hz: snare and cymbals, for their top end

// Sample sizes in bytes. The crash takes whatever is left of the module's sample budget.
constexpr std::size_t kick_bytes = 6'690;
constexpr std::size_t snare_bytes = 10'136;
constexpr std::size_t hat_bytes = 3'802;
constexpr std::size_t openhat_bytes = 19'006;
constexpr std::size_t tom_bytes = 8'364;
constexpr std::size_t kit_region_bytes = 4'096;
constexpr std::size_t riser_bytes = 32'114; // 16 rows of 0.12 s at the C-3 rate
constexpr std::size_t bell_bytes = 18'400;
constexpr std::size_t ending_bytes = 55'600; // 6.65 s: silent for the last rows of the song

struct Partial {
    std::uint64_t cycles; // whole cycles per loop
    std::uint64_t phase;  // table index offset
    double amplitude;
    double frequency_hz;
};

Sample one_shot(std::string name, const std::vector<double>& signal, double peak) {
    Sample sample;
    sample.name = std::move(name);
    sample.data = dsp::quantise(signal, peak);
    return sample;
}

// The loop runs to the end of the data. The player gives the card a loop that begins one byte before the
// stored loop start, so the byte before the loop must already repeat the loop's last byte; every looped
// instrument is periodic from before its loop start, which this checks.
Sample looped(std::string name, const std::vector<double>& signal, std::size_t loop_start, double peak) {
    Sample sample;
    sample.name = std::move(name);
    sample.data = dsp::quantise(signal, peak);
    sample.loop_start = loop_start;
    sample.loop_length = signal.size() - loop_start;
    const std::size_t length = sample.loop_length;
    for (std::size_t t = loop_start - 8; t < loop_start; ++t) {
        if (sample.data[t] != sample.data[t + length])
            throw std::runtime_error("instrument " + sample.name + ": loop is not seamless");
    }
    return sample;
}

double smooth_rise(double t, double length) {
    if (t >= length) return 1.0;
    return 0.5 - 0.5 * std::cos(dsp::pi * t / length);
}

// Partial sums over a loop: sample t of the sum, every partial read from the loop-sized sine table.
double partial_sum(const dsp::SineTable& table, const std::vector<Partial>& partials, std::uint64_t t,
                   const std::vector<double>& gains) {
    double sum = 0.0;
    for (std::size_t i = 0; i < partials.size(); ++i)
        sum += gains[i] * table.at(partials[i].cycles * t + partials[i].phase);
    return sum;
}

// Saw partials of one oscillator completing `cycles` per loop, below 45 % of the rate.
void add_saw(std::vector<Partial>& out, std::uint64_t cycles, std::uint64_t loop, double rate,
             double amplitude, std::uint64_t phase_shift_per_harmonic, dsp::Prng* random_phase) {
    for (std::uint64_t h = 1;; ++h) {
        const double f = static_cast<double>(h * cycles) * rate / static_cast<double>(loop);
        if (f > 0.45 * rate) break;
        std::uint64_t phase = random_phase ? random_phase->next() % loop : 0;
        phase = (phase + loop - (h * phase_shift_per_harmonic) % loop) % loop;
        out.push_back({h * cycles, phase, amplitude / static_cast<double>(h), f});
    }
}

// A pulse of duty d is a saw minus the same saw delayed by d cycles.
void add_pulse(std::vector<Partial>& out, std::uint64_t cycles, std::uint64_t loop, double rate,
               double amplitude, std::uint64_t duty_in_loop_units) {
    add_saw(out, cycles, loop, rate, amplitude, 0, nullptr);
    std::vector<Partial> delayed;
    add_saw(delayed, cycles, loop, rate, -amplitude, duty_in_loop_units, nullptr);
    out.insert(out.end(), delayed.begin(), delayed.end());
}

// ---- drums -------------------------------------------------------------------------------------------

std::vector<double> kick_signal(double rate, std::size_t length, std::uint64_t seed) {
    dsp::Prng noise(seed);
    dsp::Biquad click_filter = dsp::Biquad::highpass(1800.0, rate, 0.7);
    std::vector<double> out(length);
    double phase = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = 46.0 + 125.0 * std::exp(-t / 0.024) + 38.0 * std::exp(-t / 0.09);
        phase += f / rate;
        const double body = std::sin(2.0 * dsp::pi * phase) * std::exp(-t / 0.26) * smooth_rise(t, 0.0006);
        const double click = click_filter.process(noise.uniform()) * std::exp(-t / 0.0015) * 0.55;
        const double knock = std::sin(2.0 * dsp::pi * 1350.0 * t) * std::exp(-t / 0.004) * 0.25;
        out[i] = std::tanh(1.7 * (body + click + knock)) * smooth_rise(t, 0.0004) *
                 dsp::tail_fade(i, length, length / 5);
    }
    return out;
}

Sample make_kick() {
    return one_shot("kick", kick_signal(rate_c3, kick_bytes, 0x6b69636b), 124);
}

Sample make_snare() {
    dsp::Prng noise(0x736e617265);
    dsp::Biquad high = dsp::Biquad::highpass(1100.0, rate_b3, 0.7);
    dsp::Biquad low = dsp::Biquad::lowpass(9500.0, rate_b3, 0.7);
    dsp::Biquad snap = dsp::Biquad::bandpass(3800.0, rate_b3, 0.9);
    std::vector<double> out(snare_bytes);
    double phase_a = 0.0, phase_b = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate_b3;
        const double bend = 1.0 + 0.14 * std::exp(-t / 0.012);
        phase_a += 186.0 * bend / rate_b3;
        phase_b += 338.0 * bend / rate_b3;
        const double body = (std::sin(2.0 * dsp::pi * phase_a) + 0.6 * std::sin(2.0 * dsp::pi * phase_b)) *
                            std::exp(-t / 0.05);
        const double n = noise.uniform();
        const double hiss = low.process(high.process(n)) * std::exp(-t / 0.115) * smooth_rise(t, 0.0012);
        const double crack = snap.process(n) * std::exp(-t / 0.006);
        out[i] = std::tanh(1.4 * (0.75 * body + 1.1 * hiss + 0.9 * crack)) * smooth_rise(t, 0.0004) *
                 dsp::tail_fade(i, out.size(), out.size() / 4);
    }
    return one_shot("snare", out, 118);
}

// Six detuned band-limited squares through a high-pass: the metallic core of hats and cymbals.
std::vector<double> metal_signal(std::size_t length, double rate, double scale, double decay_s,
                                 double noise_mix, double highpass_hz, std::uint64_t seed) {
    static constexpr double base_hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    dsp::Prng noise(seed);
    dsp::Biquad high_a = dsp::Biquad::highpass(highpass_hz, rate, 0.7);
    dsp::Biquad high_b = dsp::Biquad::highpass(highpass_hz, rate, 0.7);
    dsp::Biquad noise_high = dsp::Biquad::highpass(highpass_hz * 1.1, rate, 0.7);
    std::vector<double> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        double metal = 0.0;
        for (const double f : base_hz)
            metal += dsp::band_limited_square(f * scale * t, f * scale, 0.45 * rate);
        const double shaped = high_b.process(high_a.process(metal / 6.0));
        const double hiss = noise_high.process(noise.uniform());
        const double envelope = std::exp(-t / decay_s) * smooth_rise(t, 0.0008);
        out[i] = (shaped + noise_mix * hiss) * envelope * dsp::tail_fade(i, length, length / 4);
    }
    return out;
}

Sample make_hat() {
    return one_shot("hihat closed", metal_signal(hat_bytes, rate_b3, 1.9, 0.028, 0.55, 7000.0, 0x686174),
                    110);
}

Sample make_openhat() {
    return one_shot("hihat open", metal_signal(openhat_bytes, rate_b3, 1.9, 0.2, 0.5, 6500.0, 0x6f686174),
                    84);
}

Sample make_crash(std::size_t length) {
    std::vector<double> metal = metal_signal(length, rate_b3, 2.6, 0.42, 0.9, 3800.0, 0x6372617368);
    const std::vector<double> kick =
        kick_signal(rate_b3, std::min<std::size_t>(length, 12'000), 0x6b69636b32);
    double metal_peak = 0.0;
    for (const double x : metal)
        metal_peak = std::max(metal_peak, std::abs(x));
    for (std::size_t i = 0; i < kick.size(); ++i)
        metal[i] = 0.75 * metal[i] / metal_peak + 0.85 * kick[i];
    for (std::size_t i = kick.size(); i < length; ++i)
        metal[i] = 0.75 * metal[i] / metal_peak;
    return one_shot("crash", metal, 112);
}

Sample make_tom() {
    dsp::Prng noise(0x746f6d);
    dsp::Biquad soften = dsp::Biquad::lowpass(2500.0, rate_c3, 0.7);
    std::vector<double> out(tom_bytes);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate_c3;
        phase += 150.0 * (1.0 + 0.5 * std::exp(-t / 0.045)) / rate_c3;
        const double body = (std::sin(2.0 * dsp::pi * phase) + 0.2 * std::sin(4.0 * dsp::pi * phase)) *
                            std::exp(-t / 0.2) * smooth_rise(t, 0.0008);
        const double stick = soften.process(noise.uniform()) * std::exp(-t / 0.005) * 0.6;
        out[i] = std::tanh(1.3 * (body + stick)) * dsp::tail_fade(i, out.size(), out.size() / 4);
    }
    return one_shot("tom", out, 112);
}

// Four hits, each at the start of its own 4,096-byte region and silent well before the next region, so
// the sample-offset command picks one and a cut two rows later keeps the next from sounding. Each hit is
// levelled on its own: the clap carries a backbeat, the shaker only decorates.
Sample make_perc() {
    std::vector<double> out(4 * kit_region_bytes, 0.0);
    dsp::Prng noise(0x70657263);
    auto region = [&](int index, std::size_t length, double level, const std::function<double(double)>& hit) {
        std::vector<double> sound(length);
        double peak = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / rate_c3;
            sound[i] = hit(t) * smooth_rise(t, 0.0003) * dsp::tail_fade(i, length, length / 4);
            peak = std::max(peak, std::abs(sound[i]));
        }
        for (std::size_t i = 0; i < length; ++i)
            out[index * kit_region_bytes + i] = sound[i] * level / peak;
    };
    region(0, 1'400, 0.75, [&](double t) { // rim click
        return (std::sin(2.0 * dsp::pi * 480.0 * t) + 0.8 * std::sin(2.0 * dsp::pi * 1650.0 * t)) *
                   std::exp(-t / 0.012) +
               noise.uniform() * std::exp(-t / 0.001);
    });
    dsp::Biquad clap_band = dsp::Biquad::bandpass(1250.0, rate_c3, 1.1);
    region(1, 3'300, 1.0, [&](double t) { // three quick slaps, then the room
        double envelope = 0.0;
        for (const double at : {0.0, 0.011, 0.022})
            if (t >= at) envelope = std::max(envelope, std::exp(-(t - at) / 0.0035));
        envelope = std::max(envelope, 0.55 * std::exp(-(t - 0.022) / 0.075) * (t >= 0.022 ? 1.0 : 0.0));
        return clap_band.process(noise.uniform()) * envelope;
    });
    dsp::Biquad shaker_high = dsp::Biquad::highpass(5200.0, rate_c3, 0.7);
    region(2, 1'800, 0.4, [&](double t) { // shaker: soft attack, short grain
        return shaker_high.process(noise.uniform()) * smooth_rise(t, 0.012) * std::exp(-t / 0.03);
    });
    dsp::Biquad blip_band = dsp::Biquad::bandpass(1700.0, rate_c3, 2.0);
    region(3, 2'600, 0.6, [&](double t) { // metallic blip, a cowbell's cousin
        const double tone = dsp::band_limited_square(587.0 * t, 587.0, 7000.0) +
                            dsp::band_limited_square(845.0 * t, 845.0, 7000.0);
        return blip_band.process(tone) * std::exp(-t / 0.05) * smooth_rise(t, 0.0006);
    });
    return one_shot("perc kit", out, 124);
}

// A reversed cymbal: band-passed noise and metal swelling over one bar, its centre rising as it grows.
Sample make_riser() {
    dsp::Prng noise(0x7269736572);
    dsp::Svf filter;
    std::vector<double> out(riser_bytes);
    const double seconds = static_cast<double>(riser_bytes) / rate_c3;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate_c3;
        const double x = t / seconds;
        const double centre = 600.0 * std::pow(10.0, x); // 600 Hz to 6 kHz
        const double metal = dsp::band_limited_square(553.0 * t, 553.0, 7500.0) * 0.3;
        const auto filtered = filter.process(noise.uniform() + metal, centre, rate_c3, 1.1);
        out[i] =
            (filtered.band + 0.35 * filtered.high) * std::pow(x, 2.6) * dsp::tail_fade(i, out.size(), 48);
    }
    return one_shot("riser", out, 116);
}

// ---- pitched, looped ---------------------------------------------------------------------------------

// One cycle of bass at C2 repeated: saw, a little square and a strong fundamental, under a low-pass that
// closes from bright to round over the first 0.18 s.
Sample make_bass() {
    constexpr std::uint64_t loop = 256, cycles = 2;
    constexpr std::size_t loop_start = 1'536, settle = 1'500;
    const dsp::SineTable table(loop);
    std::vector<Partial> partials;
    for (std::uint64_t h = 1;; ++h) {
        const double f = static_cast<double>(h * cycles) * rate_c2 / loop;
        if (f > 0.45 * rate_c2) break;
        double amplitude = 1.0 / static_cast<double>(h);
        if (h % 2 == 1) amplitude += 0.5 / static_cast<double>(h);
        if (h == 1) amplitude += 0.6;
        partials.push_back({h * cycles, 0, amplitude, f});
    }
    std::vector<double> out(loop_start + loop);
    std::vector<double> gains(partials.size());
    for (std::size_t t = 0; t < out.size(); ++t) {
        const double cutoff = 560.0 * (1.0 + 3.6 * dsp::fall(static_cast<double>(t), settle, 2.0));
        const double level = std::min(1.0, static_cast<double>(t) / 24.0) *
                             (0.8 + 0.2 * dsp::fall(static_cast<double>(t), settle, 1.5));
        for (std::size_t i = 0; i < partials.size(); ++i)
            gains[i] = level * partials[i].amplitude * dsp::lowpass_gain(partials[i].frequency_hz, cutoff, 2);
        out[t] = partial_sum(table, partials, t, gains);
    }
    return looped("bass", out, loop_start, 100);
}

// Pulse with its width swept once per loop (about 4 Hz at C-2), plucked: it falls to half level and holds.
Sample make_arp() {
    constexpr std::uint64_t loop = 2'048, cycles = 64;
    constexpr std::size_t loop_start = 2'304, settle = 2'200;
    std::vector<double> wave(loop);
    for (std::uint64_t tau = 0; tau < loop; ++tau) {
        const double width = 0.5 + 0.3 * std::sin(2.0 * dsp::pi * static_cast<double>(tau) / loop);
        double sum = 0.0;
        for (std::uint64_t h = 1; static_cast<double>(h * cycles) * rate_c2 / loop < 0.45 * rate_c2; ++h) {
            const double f = static_cast<double>(h * cycles) * rate_c2 / loop;
            const double angle = 2.0 * dsp::pi * static_cast<double>((h * cycles * tau) % loop) / loop;
            sum += dsp::lowpass_gain(f, 4200.0, 1) / static_cast<double>(h) *
                   (std::sin(angle) - std::sin(angle - 2.0 * dsp::pi * static_cast<double>(h) * width));
        }
        wave[tau] = sum;
    }
    std::vector<double> out(loop_start + loop);
    for (std::size_t t = 0; t < out.size(); ++t) {
        const double level = std::min(1.0, static_cast<double>(t) / 16.0) *
                             (0.5 + 0.5 * dsp::fall(static_cast<double>(t), settle, 2.0));
        out[t] = level * wave[t % loop];
    }
    return looped("arp", out, loop_start, 88);
}

// Chord pads: root, fifth, octave and the third an octave up, each three detuned saws. Every partial
// completes whole cycles in the 25,600-byte loop, so the loop repeats without a seam and the tuning stays
// within a few cents of equal temperament.
Sample make_pad(std::string name, int third, std::uint64_t seed) {
    constexpr std::uint64_t loop = 25'600, root_cycles = 400;
    constexpr std::size_t loop_start = 3'072;
    constexpr double attack = 3'000.0;
    const dsp::SineTable table(loop);
    dsp::Prng phases(seed);
    struct Tone {
        int semitones;
        double weight;
    };
    const Tone tones[] = {{0, 1.0}, {7, 0.7}, {12, 0.6}, {12 + third, 0.55}};
    std::vector<Partial> partials;
    for (const Tone& tone : tones) {
        const auto cycles =
            static_cast<std::uint64_t>(std::llround(root_cycles * std::pow(2.0, tone.semitones / 12.0)));
        const auto spread = static_cast<std::uint64_t>(std::max(1LL, std::llround(cycles / 200.0)));
        for (const std::uint64_t c : {cycles - spread, cycles, cycles + spread})
            add_saw(partials, c, loop, rate_c2, tone.weight / 3.0, 0, &phases);
    }
    std::vector<double> gains(partials.size());
    for (std::size_t i = 0; i < partials.size(); ++i)
        gains[i] = partials[i].amplitude * dsp::lowpass_gain(partials[i].frequency_hz, 1500.0, 2);
    std::vector<double> out(loop_start + loop);
    for (std::size_t t = 0; t < out.size(); ++t)
        out[t] = smooth_rise(static_cast<double>(t), attack) * partial_sum(table, partials, t, gains);
    return looped(std::move(name), out, loop_start, 116);
}

// A string section on one note: five saws spread over ±14 cents, a body resonance near 1.1 kHz.
Sample make_strings() {
    constexpr std::uint64_t loop = 15'360, cycles = 240;
    constexpr std::size_t loop_start = 4'096;
    constexpr double attack = 3'800.0;
    const dsp::SineTable table(loop);
    dsp::Prng phases(0x737472696e6773);
    std::vector<Partial> partials;
    for (const std::uint64_t c : {cycles - 2, cycles - 1, cycles, cycles + 1, cycles + 2})
        add_saw(partials, c, loop, rate_c2, 0.2, 0, &phases);
    std::vector<double> gains(partials.size());
    for (std::size_t i = 0; i < partials.size(); ++i) {
        const double f = partials[i].frequency_hz;
        const double body = 1.0 + 0.8 * std::exp(-std::pow((f - 1100.0) / 450.0, 2.0));
        gains[i] = partials[i].amplitude * dsp::lowpass_gain(f, 2400.0, 2) * body;
    }
    std::vector<double> out(loop_start + loop);
    for (std::size_t t = 0; t < out.size(); ++t)
        out[t] = smooth_rise(static_cast<double>(t), attack) * partial_sum(table, partials, t, gains);
    return looped("strings", out, loop_start, 116);
}

// Leads: three oscillators a cycle apart per loop (a slow chorus), a low-pass that opens on the attack
// and settles, a small level overshoot for bite. The loop holds 8,192 bytes.
struct LeadVoice {
    bool pulse;
    std::uint64_t duty; // in loop units, pulses only
    std::int64_t cycle_offset;
    double amplitude;
};

Sample make_lead_sound(std::string name, std::uint64_t cycles, const std::vector<LeadVoice>& voices,
                       double cutoff_hz, double peak) {
    constexpr std::uint64_t loop = 8'192;
    constexpr std::size_t loop_start = 1'536, settle = 1'200;
    const dsp::SineTable table(loop);
    std::vector<Partial> partials;
    for (const LeadVoice& voice : voices) {
        const auto c = static_cast<std::uint64_t>(static_cast<std::int64_t>(cycles) + voice.cycle_offset);
        if (voice.pulse)
            add_pulse(partials, c, loop, rate_c2, voice.amplitude, voice.duty);
        else
            add_saw(partials, c, loop, rate_c2, voice.amplitude, 0, nullptr);
    }
    std::vector<double> out(loop_start + loop);
    std::vector<double> gains(partials.size());
    for (std::size_t t = 0; t < out.size(); ++t) {
        const double x = static_cast<double>(t);
        const double cutoff = cutoff_hz * (1.0 + 1.2 * dsp::fall(x, settle, 2.0));
        const double level = std::min(1.0, x / 32.0) * (1.0 + 0.25 * dsp::fall(x, settle, 2.0));
        for (std::size_t i = 0; i < partials.size(); ++i)
            gains[i] = level * partials[i].amplitude * dsp::lowpass_gain(partials[i].frequency_hz, cutoff, 2);
        out[t] = partial_sum(table, partials, t, gains);
    }
    return looped(std::move(name), out, loop_start, peak);
}

Sample make_lead() {
    return make_lead_sound("lead", 256, {{false, 0, 0, 1.0}, {false, 0, 1, 0.6}, {true, 2'048, -1, 0.45}},
                           3'200.0, 124);
}

Sample make_lead_high() {
    return make_lead_sound("lead high", 512,
                           {{true, 3'072, 0, 1.0}, {false, 0, 1, 0.55}, {true, 2'048, -1, 0.35}}, 3'600.0,
                           118);
}

// ---- pitched, played once ----------------------------------------------------------------------------

// Electric-piano bell: a 1:1 FM pair whose index dies away, a tine at the fourth harmonic and a short
// inharmonic ping.
Sample make_bell() {
    const double f = rate_c2 / 32.0;
    std::vector<double> out(bell_bytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate_c2;
        const double index = 0.35 + 2.0 * std::exp(-t / 0.16);
        const double carrier = std::sin(2.0 * dsp::pi * f * t + index * std::sin(2.0 * dsp::pi * f * t));
        const double tine = 0.3 * std::sin(2.0 * dsp::pi * 4.0 * f * t) * std::exp(-t / 0.09);
        const double ping = 0.12 * std::sin(2.0 * dsp::pi * 7.1 * f * t) * std::exp(-t / 0.025);
        out[i] = (carrier * std::exp(-t / 0.75) + tine + ping) * smooth_rise(t, 0.002) *
                 dsp::tail_fade(i, out.size(), out.size() / 6);
    }
    return one_shot("bell", out, 100);
}

// The closing chord, A minor with an added ninth, voiced low to high; its brightness and level fall
// together and it has faded out completely after 6.65 seconds (55 rows at speed 6). Played at C-2.
Sample make_ending() {
    static constexpr double tones_hz[] = {110.0, 164.81, 220.0, 261.63, 329.63, 493.88};
    dsp::Prng phases(0x656e64);
    struct Osc {
        double frequency_hz;
        double amplitude;
        double phase;
    };
    std::vector<Osc> oscillators;
    for (const double tone : tones_hz) {
        for (const double detune : {-0.18, 0.18}) {
            for (int h = 1; h * tone < 0.45 * rate_c2; ++h)
                oscillators.push_back({h * (tone + detune), 0.5 / std::pow(h, 1.3), phases.unit()});
        }
    }
    std::vector<double> out(ending_bytes);
    std::vector<double> gains(oscillators.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate_c2;
        if (i % 64 == 0) {
            const double cutoff = 500.0 + 2600.0 * std::exp(-t / 0.9);
            for (std::size_t k = 0; k < oscillators.size(); ++k)
                gains[k] =
                    oscillators[k].amplitude * dsp::lowpass_gain(oscillators[k].frequency_hz, cutoff, 2);
        }
        double sum = 0.0;
        for (std::size_t k = 0; k < oscillators.size(); ++k)
            sum +=
                gains[k] * std::sin(2.0 * dsp::pi * (oscillators[k].frequency_hz * t + oscillators[k].phase));
        out[i] = sum * smooth_rise(t, 0.05) * std::exp(-t / 2.4) * dsp::tail_fade(i, out.size(), 14'000);
    }
    return one_shot("ending chord", out, 112);
}

} // namespace

bool is_pitched(Instrument instrument) {
    switch (instrument) {
    case Instrument::bass:
    case Instrument::arp:
    case Instrument::pad_minor:
    case Instrument::pad_major:
    case Instrument::lead:
    case Instrument::lead_high:
    case Instrument::bell:
    case Instrument::strings:
        return true;
    default:
        return false;
    }
}

int midi_at_note0(Instrument instrument) {
    // C-2 (note 12) sounds the C whose cycle fills N bytes at 8,363 Hz: N = 128 → C2, 64 → C3, 32 → C4, 16 →
    // C5.
    switch (instrument) {
    case Instrument::bass:
        return 24;
    case Instrument::pad_minor:
    case Instrument::pad_major:
    case Instrument::strings:
        return 36;
    case Instrument::arp:
    case Instrument::lead:
    case Instrument::bell:
        return 48;
    case Instrument::lead_high:
        return 60;
    default:
        throw std::logic_error("instrument has no pitch");
    }
}

int drum_note(Instrument instrument) {
    switch (instrument) {
    case Instrument::kick:
    case Instrument::tom:
    case Instrument::perc:
    case Instrument::riser:
        return 24; // C-3
    case Instrument::snare:
    case Instrument::hat:
    case Instrument::openhat:
    case Instrument::crash:
        return 35; // B-3
    case Instrument::ending:
        return 12; // C-2
    default:
        throw std::logic_error("instrument is pitched");
    }
}

std::uint8_t kit_offset(KitHit hit) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(hit) * (kit_region_bytes / 256));
}

std::array<Sample, sample_slot_count> make_samples() {
    std::array<Sample, sample_slot_count> samples{};
    auto put = [&](Instrument instrument, Sample sample) {
        samples[sample_number(instrument) - 1] = std::move(sample);
    };
    put(Instrument::kick, make_kick());
    put(Instrument::snare, make_snare());
    put(Instrument::hat, make_hat());
    put(Instrument::openhat, make_openhat());
    put(Instrument::tom, make_tom());
    put(Instrument::perc, make_perc());
    put(Instrument::riser, make_riser());
    put(Instrument::bass, make_bass());
    put(Instrument::arp, make_arp());
    put(Instrument::pad_minor, make_pad("pad minor", 3, 0x6d696e6f72));
    put(Instrument::pad_major, make_pad("pad major", 4, 0x6d616a6f72));
    put(Instrument::lead, make_lead());
    put(Instrument::lead_high, make_lead_high());
    put(Instrument::bell, make_bell());
    put(Instrument::strings, make_strings());
    put(Instrument::ending, make_ending());

    std::size_t used = 0;
    for (const Sample& sample : samples)
        used += sample.data.size();
    if (used >= sample_data_bytes || sample_data_bytes - used >= 65'536)
        throw std::logic_error("instrument sizes leave no room for the crash");
    put(Instrument::crash, make_crash(sample_data_bytes - used));
    return samples;
}

} // namespace song

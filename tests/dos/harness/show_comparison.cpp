#include "tests/dos/harness/show_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "support/child_process.h"
#include "support/png_file.h"

// Why the limits are what they are (docs/speed.md has the runs):
// - Pictures: the worst lateness measured is 3.1 frames (DOSBox at 2,400 cycles, a 386SX-16, the slowest
//   rate the README claims), 2.1 at DOSBox's shipped rate and 0.0 on QEMU's own processor. Four frames holds
//   those; the song's shortest row lasts 110 ms, nearly eight frames, so a show a step behind is caught.
//   Under KVM see host_clock_late_frames in the header.
// - Sound lag: QEMU's card sounds what it mixed 3 to 6 frames after the program set it up; eight frames
//   leaves room and still catches a show a whole step off.
// - Drift: the KVM runs measured -0.002% to -0.135% (and -0.16% with PNG screenshots), DOSBox's capture 0; a
//   program whose timer loses one interrupt in a hundred runs 1% slow. 0.4% lies well between them.
// - The lag off its line: DOSBox's capture 0 ms, QEMU's own processor 37 to 45 ms: 150 ms. Under KVM see
//   host_clock_wobble_limit in the header.
// - Loudness per 10 s window: medians of 0.943 to 0.993 and lowest windows of 0.831 to 0.966 in every run of
//   DOSBox, QEMU and KVM on an idle machine; 0.888 and 0.503 beside two builds, where the show fell behind.
//   A median of 0.9 and no window below 0.6.

namespace dostest {

namespace fs = std::filesystem;

namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
};

// 16-bit PCM only, as every recorder here writes it.
bool read_wav(const fs::path& path, Wav& wav) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const auto u16 = [&](std::size_t at) {
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        std::size_t size = u32(at + 4);
        // A capture cut short, or never closed (QEMU writes the sizes when it closes the file).
        if (at + 8 + size > bytes.size() || (id == "data" && size == 0)) size = bytes.size() - at - 8;
        if (id == "fmt ") {
            if (u16(at + 8) != 1 || u16(at + 22) != 16) return false;
            wav.channels = u16(at + 10);
            wav.rate = static_cast<int>(u32(at + 12));
        } else if (id == "data") {
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
        }
        at += 8 + size + (size & 1);
    }
    return wav.rate > 0 && wav.channels > 0;
}

// A sample louder than a faint hiss: the recordings' first and last sound.
constexpr int sound_level = 64;

double mean(std::span<const double> values) {
    double sum = 0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double correlation(std::span<const double> a, std::span<const double> b) {
    const double mean_a = mean(a), mean_b = mean(b);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Loudness in windows of `group` steps: the level the old 50 ms rule compared, which a few milliseconds of
// jitter between two recorders do not change.
std::vector<double> grouped(std::span<const double> envelope, std::size_t group) {
    std::vector<double> levels;
    for (std::size_t at = 0; at + group <= envelope.size(); at += group) {
        double sum = 0;
        for (std::size_t i = at; i < at + group; ++i)
            sum += envelope[i] * envelope[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(group)));
    }
    return levels;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string frames_text(double frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f frames", frames);
    return text;
}

} // namespace

Picture six_bit_picture(std::span<const std::uint8_t> rgb) {
    Picture picture;
    picture.pixels.resize(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i)
        picture.pixels[i] = static_cast<char>(rgb[i] >> 2);
    picture.key = std::hash<std::string>{}(picture.pixels);
    return picture;
}

bool read_six_bit_picture(const fs::path& png, Picture& picture) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!support::read_png_rgb(png.string(), width, height, rgb)) return false;
    picture = six_bit_picture(rgb);
    // A text mode's picture (720x400) is no show picture, but it has its moments too.
    if (width != screen_width || height != screen_height)
        picture.key ^= static_cast<std::uint64_t>(width) << 32 | static_cast<std::uint64_t>(height);
    return true;
}

Loudness loudness(const fs::path& path, double step_seconds) {
    Loudness result;
    Wav wav;
    if (!read_wav(path, wav)) return result;
    const auto channels = static_cast<std::size_t>(wav.channels);
    std::size_t start = 0;
    while (start < wav.samples.size() && std::abs(wav.samples[start]) < sound_level)
        ++start;
    if (start >= wav.samples.size()) return result;
    start -= start % channels;
    std::size_t end = wav.samples.size();
    while (end > 0 && std::abs(wav.samples[end - 1]) < sound_level)
        --end;
    const auto seconds = [&](std::size_t sample) {
        return static_cast<double>(sample / channels) / wav.rate;
    };
    result.first_sound = seconds(start);
    result.last_sound = seconds(end - 1);
    result.step = step_seconds;
    const std::size_t window = static_cast<std::size_t>(wav.rate * step_seconds + 0.5) * channels;
    for (std::size_t at = start; window > 0 && at + window <= wav.samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
        result.envelope.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return result;
}

void append_problems(std::vector<std::string>& problems, const MusicReport& music,
                     const PictureReport& pictures) {
    for (const std::string& problem : music.problems)
        problems.push_back("music: " + problem);
    for (const std::string& problem : pictures.problems)
        problems.push_back("pictures: " + problem);
}

int peak_at_end(const fs::path& wav, double seconds) {
    Wav recording;
    if (!read_wav(wav, recording)) return -1;
    const auto count = std::min(recording.samples.size(), static_cast<std::size_t>(seconds * recording.rate) *
                                                              static_cast<std::size_t>(recording.channels));
    int peak = 0;
    for (std::size_t i = recording.samples.size() - count; i < recording.samples.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(recording.samples[i])));
    return peak;
}

NativeShow read_native_show(const fs::path& frames, const fs::path& flip_frames, const fs::path& wav) {
    NativeShow native;
    const auto read_folder = [](const fs::path& folder, std::vector<NativeShow::Shown>& shown) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            NativeShow::Shown picture;
            picture.frame = std::stoi(file.stem().string());
            picture.file = file;
            if (!read_six_bit_picture(file, picture.picture))
                throw std::runtime_error("the native picture " + file.string() + " cannot be read");
            picture.picture.pixels.clear();
            // A page flip to a page that looks the same is no new picture.
            if (!shown.empty() && shown.back().picture.key == picture.picture.key) continue;
            shown.push_back(std::move(picture));
        }
    };
    read_folder(frames, native.pictures);
    if (!flip_frames.empty()) read_folder(flip_frames, native.flips);
    native.music = loudness(wav, loudness_step);
    if (native.pictures.empty()) throw std::runtime_error("no native picture in " + frames.string());
    if (native.music.first_sound < 0)
        throw std::runtime_error("the native recording " + wav.string() + " holds no sound");
    return native;
}

void record_native_show(const std::string& native_program, double keypad_5_at, const fs::path& work) {
    fs::create_directories(work / "frames");
    std::vector<std::string> native = {native_program,  "--headless",
                                       "--wav",         (work / "native.wav").string(),
                                       "--frames",      (work / "frames").string(),
                                       "--flip-frames", (work / "flip_frames").string()};
    if (keypad_5_at > 0) {
        native.push_back("--keys");
        native.push_back("4c@" + std::to_string(keypad_5_at + 20));
    }
    const support::ChildRun run = support::run_child(native, fs::path(native_program).parent_path().string());
    if (run.exit_code != 0)
        throw std::runtime_error("the native program's recording failed (exit code " +
                                 std::to_string(run.exit_code) + "): " + run.err);
}

NativeShow read_native_show(const fs::path& work) {
    return read_native_show(work / "frames", work / "flip_frames", work / "native.wav");
}

double MusicClock::lag_at(double t) const {
    if (measured.empty()) return line_at(t);
    if (t <= measured.front().first) return measured.front().second;
    if (t >= measured.back().first) return measured.back().second;
    const auto after = std::lower_bound(measured.begin(), measured.end(), std::make_pair(t, -1e300));
    const auto before = after - 1;
    const double share = (t - before->first) / (after->first - before->first);
    return before->second + (after->second - before->second) * share;
}

double MusicClock::native_seconds(double recorded_seconds) const {
    // recorded = t + lag(t), with a lag that changes far slower than t: a few rounds settle it.
    double t = (recorded_seconds - lag) / (1 + drift);
    for (int round = 0; round < 4; ++round)
        t = recorded_seconds - lag_at(t);
    return t;
}

MusicReport compare_music(const Loudness& recording, const Loudness& native, double recorded_seconds,
                          const MusicRules& rules) {
    MusicReport report;
    if (native.first_sound < 0 || native.envelope.empty()) {
        report.problems.push_back("the native recording holds no sound");
        return report;
    }
    if (recording.first_sound < 0 || recording.envelope.empty()) {
        report.problems.push_back("the recording holds no sound");
        return report;
    }
    if (recording.step != native.step) {
        report.problems.push_back("the two recordings' loudness was measured in different steps");
        return report;
    }
    const double step = native.step;
    const auto steps = [&](double seconds) {
        return static_cast<std::ptrdiff_t>(std::lround(seconds / step));
    };
    const auto part = [](std::span<const double> values, std::ptrdiff_t at, std::ptrdiff_t count) {
        return values.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
    };
    const std::span<const double> n = native.envelope, c = recording.envelope;
    const std::ptrdiff_t native_end = recorded_seconds > 0
                                          ? std::min<std::ptrdiff_t>(std::ssize(n), steps(recorded_seconds))
                                          : std::ssize(n);
    const auto group = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, steps(0.05)));

    // The lag in short windows, each looked for near the last window whose music told it clearly.
    struct Lag {
        double middle; // seconds of native music
        double lag;
    };
    std::vector<Lag> lags;
    const std::ptrdiff_t lag_window = steps(rules.lag_window_seconds);
    std::ptrdiff_t centre = 0, reach = steps(rules.search_seconds);
    for (std::ptrdiff_t at = 0; at + lag_window <= native_end; at += lag_window / 2) {
        double best = -2;
        std::ptrdiff_t best_lag = 0;
        for (std::ptrdiff_t lag = centre - reach; lag <= centre + reach; ++lag) {
            if (at + lag < 0 || at + lag + lag_window > std::ssize(c)) continue;
            const double r = correlation(part(n, at, lag_window), part(c, at + lag, lag_window));
            if (r > best) best = r, best_lag = lag;
        }
        if (best < -1) break;     // the recording ends here
        if (best < 0.5) continue; // too quiet or too unlike to tell
        lags.push_back(
            {static_cast<double>(at + lag_window / 2) * step, static_cast<double>(best_lag) * step});
        centre = best_lag, reach = steps(rules.follow_seconds);
    }
    if (lags.size() < 2) {
        report.problems.push_back(
            "the recording's music is too short or too unlike the native music to tell its "
            "lag (" +
            std::to_string(lags.size()) + " windows of " + seconds_text(rules.lag_window_seconds) + " did)");
        return report;
    }
    double mean_t = 0, mean_lag = 0;
    for (const Lag& l : lags)
        mean_t += l.middle, mean_lag += l.lag;
    mean_t /= static_cast<double>(lags.size());
    mean_lag /= static_cast<double>(lags.size());
    double tt = 0, tl = 0;
    for (const Lag& l : lags)
        tt += (l.middle - mean_t) * (l.middle - mean_t), tl += (l.middle - mean_t) * (l.lag - mean_lag);
    report.clock.drift = tt > 0 ? tl / tt : 0;
    report.clock.lag = mean_lag - report.clock.drift * mean_t;
    double wobble_at = 0;
    for (const Lag& l : lags) {
        const double off = std::abs(l.lag - report.clock.line_at(l.middle));
        if (off > report.wobble) report.wobble = off, wobble_at = l.middle;
    }

    // The recording on the native music's clock, by the line.
    std::vector<double> placed;
    for (std::ptrdiff_t k = 0; k < native_end; ++k) {
        const double t = static_cast<double>(k) * step;
        const double at = (t + report.clock.line_at(t)) / step;
        const auto below = static_cast<std::ptrdiff_t>(std::floor(at));
        if (below < 0) {
            placed.push_back(0);
            continue;
        }
        if (below + 1 >= std::ssize(c)) break;
        const double above = at - static_cast<double>(below);
        placed.push_back(c[static_cast<std::size_t>(below)] * (1 - above) +
                         c[static_cast<std::size_t>(below) + 1] * above);
    }
    const std::ptrdiff_t window = steps(rules.window_seconds), wobble = steps(rules.wobble_limit);
    struct Window {
        double middle;
        double correlation;
    };
    std::vector<Window> windows;
    for (std::ptrdiff_t at = 0; at + window <= std::ssize(placed); at += window / 2) {
        double best = -1;
        for (std::ptrdiff_t shift = -wobble; shift <= wobble; ++shift) {
            if (at + shift < 0 || at + shift + window > std::ssize(placed)) continue;
            best = std::max(best, correlation(grouped(part(n, at, window), group),
                                              grouped(part(placed, at + shift, window), group)));
        }
        windows.push_back({static_cast<double>(at + window / 2) * step, best});
        report.window_correlations.push_back(best);
    }
    report.seconds = static_cast<double>(placed.size()) * step;
    for (const Lag& l : lags)
        report.clock.measured.emplace_back(l.middle, l.lag);

    char text[200];
    if (recorded_seconds > 0 && report.seconds + rules.window_seconds / 2 < recorded_seconds) {
        std::snprintf(text, sizeof text,
                      "the recording holds %.1f s of the music, less than the %.1f s asked for",
                      report.seconds, recorded_seconds);
        report.problems.push_back(text);
    }
    if (windows.empty()) {
        report.problems.push_back("the recording holds less music than one window of " +
                                  seconds_text(rules.window_seconds));
        return report;
    }
    std::vector<double> sorted = report.window_correlations;
    std::sort(sorted.begin(), sorted.end());
    report.median_correlation = sorted[sorted.size() / 2];
    report.lowest_correlation = sorted.front();
    if (std::abs(report.clock.drift) > rules.drift_limit) {
        std::snprintf(
            text, sizeof text,
            "the music runs %.2f%% %s than the native music (its lag %s %.0f ms a minute), beyond %.1f%%",
            std::abs(report.clock.drift) * 100, report.clock.drift > 0 ? "slower" : "faster",
            report.clock.drift > 0 ? "grows" : "shrinks", std::abs(report.clock.drift) * 60000,
            rules.drift_limit * 100);
        report.problems.push_back(text);
    }
    if (report.wobble > rules.wobble_limit) {
        std::snprintf(text, sizeof text,
                      "the music stumbles: its lag at %.0f s of the music lies %.0f ms off its steady course "
                      "(more than %.0f ms)",
                      wobble_at, report.wobble * 1000, rules.wobble_limit * 1000);
        report.problems.push_back(text);
    }
    if (report.median_correlation < rules.median_limit) {
        std::snprintf(text, sizeof text,
                      "the loudness follows the native music's with a median correlation of %.3f over %.0f s "
                      "windows, below %.2f",
                      report.median_correlation, rules.window_seconds, rules.median_limit);
        report.problems.push_back(text);
    }
    if (report.lowest_correlation < rules.lowest_limit) {
        const auto lowest =
            std::min_element(windows.begin(), windows.end(),
                             [](const Window& a, const Window& b) { return a.correlation < b.correlation; });
        std::snprintf(
            text, sizeof text,
            "the loudness around %.0f s of the music correlates %.3f with the native music's, below %.2f",
            lowest->middle, lowest->correlation, rules.lowest_limit);
        report.problems.push_back(text);
    }
    return report;
}

namespace {

enum class Match { none, plain, flip, mixed };

struct Judged {
    Match match = Match::none;
    double lateness = 0;                      // frames; see lateness()
    const NativeShow::Shown* shown = nullptr; // the native picture or flip it was held to
};

// Frames by which a sighting at native frame `frame` comes after the native showing [begin, end): a
// screenshot is late once the native show has replaced its picture, early before it showed it; a
// change is timed by its appearance.
double lateness(const Sighting& s, double frame, double begin, double end) {
    if (s.change) return frame - begin;
    if (frame >= end) return frame - end;
    if (frame < begin) return frame - begin;
    return 0;
}

std::string pixels_of(const NativeShow::Shown& shown) {
    if (!shown.picture.pixels.empty() || shown.file.empty()) return shown.picture.pixels;
    Picture picture;
    return read_six_bit_picture(shown.file, picture) ? picture.pixels : std::string();
}

class PictureJudge {
  public:
    PictureJudge(const NativeShow& native, const PictureRules& rules) : native_(native), rules_(rules) {
        for (std::size_t i = 0; i < native.pictures.size(); ++i)
            plain_[native.pictures[i].picture.key].push_back(i);
        for (std::size_t i = 0; i < native.flips.size(); ++i)
            flips_[native.flips[i].picture.key].push_back(i);
    }

    // The native showing nearest to the sighting's moment that it equals.
    Judged judge(const Sighting& s, double frame) const {
        Judged best;
        const auto consider = [&](Match match, const NativeShow::Shown& shown, double late) {
            if (best.match == Match::none || std::abs(late) < std::abs(best.lateness))
                best = {match, late, &shown};
        };
        if (const auto found = plain_.find(s.picture.key); found != plain_.end()) {
            for (const std::size_t i : found->second) {
                const double end = i + 1 < native_.pictures.size() ? native_.pictures[i + 1].frame
                                                                   : std::numeric_limits<double>::infinity();
                consider(Match::plain, native_.pictures[i],
                         lateness(s, frame, native_.pictures[i].frame, end));
            }
        }
        // A VGA that shows a new start address at once shows the new page under the colours before it
        // until the colours come, at the next retrace: a frame either side of the flip. Such a picture may
        // also equal a native picture of another moment: the nearer showing counts.
        if (const auto found = flips_.find(s.picture.key); found != flips_.end()) {
            for (const std::size_t i : found->second) {
                const double flip = native_.flips[i].frame;
                consider(Match::flip, native_.flips[i], lateness(s, frame, flip - 1, flip + 1));
            }
        }
        if (best.match != Match::none) return best;
        // Caught while the colours of a flip near its moment were being written (48 port writes, a long
        // moment where each leaves the processor, as under KVM): each pixel under its colour before or after.
        if (s.picture.pixels.empty()) return best; // a capture's change keeps no pixels
        const double reach = rules_.late_frames + rules_.sound_lag_limit_frames + 2;
        for (const NativeShow::Shown& flip : native_.flips) {
            if (std::abs(frame - flip.frame) > reach) continue;
            const auto after =
                std::find_if(native_.pictures.begin(), native_.pictures.end(),
                             [&](const NativeShow::Shown& p) { return p.frame == flip.frame; });
            if (after == native_.pictures.end()) continue;
            const std::string before_pixels = pixels_of(flip), after_pixels = pixels_of(*after);
            const std::string& pixels = s.picture.pixels;
            if (before_pixels.size() != pixels.size() || after_pixels.size() != pixels.size()) continue;
            bool mixed = true;
            for (std::size_t i = 0; i < pixels.size() && mixed; i += 3)
                mixed = pixels.compare(i, 3, before_pixels, i, 3) == 0 ||
                        pixels.compare(i, 3, after_pixels, i, 3) == 0;
            if (mixed) consider(Match::mixed, flip, lateness(s, frame, flip.frame - 1, flip.frame + 1));
        }
        return best;
    }

  private:
    const NativeShow& native_;
    const PictureRules& rules_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> plain_, flips_;
};

} // namespace

PictureReport judge_pictures(const NativeShow& native, const MusicClock& clock,
                             const std::vector<Sighting>& sightings, double covered_seconds,
                             const PictureRules& rules) {
    PictureReport report;
    const PictureJudge judge(native, rules);
    std::vector<const Sighting*> compared;
    std::vector<double> frames;
    // The show's last picture stays until the program leaves for text mode at its end. A sighting placed
    // near the native end may show that exit: its sound trails it by up to the lag limit, and the show
    // loop ends at one of its looks, as it takes a step, up to the late window off the native moment.
    const double exit_from =
        native.end_seconds() - (rules.sound_lag_limit_frames + rules.late_frames) / native_frame_rate;
    for (const Sighting& s : sightings) {
        ++report.sightings;
        // The show's first picture comes with its first sound: the sound may trail it.
        if (s.seconds < -rules.sound_lag_limit_frames / native_frame_rate) {
            ++report.start_up;
            continue;
        }
        const double at = clock.native_seconds(s.seconds);
        if (at > exit_from) {
            ++report.at_exit;
            continue;
        }
        compared.push_back(&s);
        frames.push_back(native.frame_at(at));
    }
    if (compared.empty())
        report.problems.push_back("no picture of the show was recorded after its first sound");
    // How far the recording's sound trails its pictures: the shift that puts the most pictures at their
    // moment (a picture placed by a stretch of music whose lag jumped is not trusted to set it), and of
    // those the earliest against the music was on time, as the lightest row is drawn within its frame.
    const auto fits = [&](const Judged& j) {
        return j.match != Match::none && j.lateness >= -1 && j.lateness <= rules.late_frames;
    };
    double shift = 0;
    int most = -1;
    for (double candidate = -rules.sound_lag_limit_frames; candidate <= rules.sound_lag_limit_frames;
         candidate += 0.25) {
        int count = 0;
        for (std::size_t k = 0; k < compared.size(); ++k)
            count += fits(judge.judge(*compared[k], frames[k] + candidate)) ? 1 : 0;
        if (count > most || (count == most && std::abs(candidate) < std::abs(shift)))
            most = count, shift = candidate;
    }
    double earliest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < compared.size(); ++k)
        if (const Judged j = judge.judge(*compared[k], frames[k] + shift); fits(j))
            earliest = std::min(earliest, j.lateness);
    report.sound_lag_frames = shift - (std::isfinite(earliest) ? earliest : 0);
    char text[300];
    if (std::abs(report.sound_lag_frames) > rules.sound_lag_limit_frames) {
        std::snprintf(text, sizeof text, "the pictures come %s %s the music throughout, beyond %s",
                      frames_text(std::abs(report.sound_lag_frames)).c_str(),
                      report.sound_lag_frames > 0 ? "before" : "after",
                      frames_text(rules.sound_lag_limit_frames).c_str());
        report.problems.push_back(text);
    }
    int late = 0, early = 0, unknown = 0, stray_flips = 0;
    std::vector<std::string> details;
    std::vector<bool> found(native.pictures.size(), false);
    for (std::size_t k = 0; k < compared.size(); ++k) {
        const Sighting& s = *compared[k];
        const double frame = frames[k] + report.sound_lag_frames;
        const Judged j = judge.judge(s, frame);
        const double at = clock.native_seconds(s.seconds);
        if (j.match == Match::none) {
            ++unknown;
            std::snprintf(text, sizeof text, "%s at %.2f s of the music shows no picture of the native show",
                          s.name.c_str(), at);
            details.push_back(text);
            continue;
        }
        const double shown_at = native.music_seconds(j.shown->frame);
        const bool flip_stays = j.match != Match::plain && s.change && s.frames > rules.flip_frames;
        if (j.lateness > rules.late_frames || j.lateness < -1 || flip_stays) {
            if (j.match == Match::plain) {
                ++(j.lateness > 0 ? late : early);
                std::snprintf(
                    text, sizeof text, "%s at %.2f s of the music shows the native picture of %.2f s, %s %s",
                    s.name.c_str(), at, shown_at, frames_text(std::abs(j.lateness)).c_str(),
                    j.lateness > 0 ? (s.change ? "after it appeared there" : "after it was replaced there")
                                   : "before it appeared there");
            } else {
                ++stray_flips;
                std::snprintf(
                    text, sizeof text,
                    "%s at %.2f s of the music shows a new page under the previous colours (%s), %s from "
                    "its flip at %.2f s, for %s",
                    s.name.c_str(), at, j.match == Match::flip ? "all" : "partly",
                    frames_text(std::abs(j.lateness)).c_str(), shown_at,
                    s.change ? frames_text(s.frames).c_str() : "a screenshot");
            }
            details.push_back(text);
            continue;
        }
        if (j.match == Match::plain) {
            ++report.plain;
            report.worst_late_frames = std::max(report.worst_late_frames, j.lateness);
            if (std::lround(j.lateness) > 2) ++report.over_two_frames;
            found[static_cast<std::size_t>(j.shown - native.pictures.data())] = true;
        } else {
            ++(j.match == Match::flip ? report.flip : report.mixed);
        }
    }
    const int total = static_cast<int>(compared.size());
    const auto share = [&](int count, const char* what) {
        std::snprintf(text, sizeof text, "%d of %d %s %s", count, total,
                      compared.front()->change ? "picture changes" : "screenshots", what);
        report.problems.push_back(text);
    };
    if (late > 0)
        share(late, ("fall behind the music, shown more than " + frames_text(rules.late_frames) +
                     " after their native moment")
                        .c_str());
    if (early > 0) share(early, "run ahead of the music, shown before their native moment");
    if (unknown > 0) share(unknown, "show no picture of the native show");
    if (stray_flips > 0)
        share(stray_flips, "show a new page under the previous colours away from its flip or for longer than "
                           "a flip: the colours "
                           "come a step late");
    if (total > 0 && report.plain < rules.plain_share * total)
        share(report.plain, ("are plain native pictures of their moment, fewer than " +
                             std::to_string(static_cast<int>(rules.plain_share * 100)) + "%")
                                .c_str());
    // A capture's changes must hold every native picture of the music it covers, but for those the native
    // show holds one frame (a new page before its colours, which a VGA drawing the colours with the page
    // never shows).
    if (covered_seconds > 0) {
        double first_missing = -1;
        for (std::size_t i = 0; i < native.pictures.size(); ++i) {
            const double at = native.music_seconds(native.pictures[i].frame);
            const bool one_frame = i + 1 < native.pictures.size() &&
                                   native.pictures[i + 1].frame == native.pictures[i].frame + 1;
            if (at < 0 || at > covered_seconds || one_frame) continue;
            ++report.native_expected;
            if (found[i])
                ++report.native_found;
            else if (first_missing < 0)
                first_missing = at;
        }
        if (report.native_found < report.native_expected) {
            std::snprintf(
                text, sizeof text,
                "%d of the %d native pictures of the first %.1f s of the music never appear (the first at "
                "%.2f s): the show lost steps or stood still",
                report.native_expected - report.native_found, report.native_expected, covered_seconds,
                first_missing);
            report.problems.push_back(text);
        }
    }
    for (std::size_t i = 0; i < details.size() && i < 8; ++i)
        report.problems.push_back(details[i]);
    if (details.size() > 8) report.problems.push_back("and " + std::to_string(details.size() - 8) + " more");
    return report;
}

} // namespace dostest

/*
 * Compares an emulator's run of the show with the native program's recording, by pictures and by
 * sound. Pictures are cut to 6 bits per channel and looked up as whole strings: among the native
 * frames, then the flip pictures, then as a per-pixel mix of one flip picture and its native
 * frame. Sound is read from 16-bit PCM WAV files and cut to start at its first sample above the
 * hiss level. It is reduced to a root-mean-square envelope and correlated with the native envelope
 * over small shifts. compare_show drives DOSBox: it makes the native recording in a temporary
 * folder first, then compares DOSBox's screenshots and sound capture against it.
 */
#include "tests/dos/show_comparison.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/child_process.h"
#include "support/png_file.h"

namespace dostest {

namespace fs = std::filesystem;

namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;

// False for an unreadable PNG or one not 320x200, so such a file is neither indexed nor matched.
bool six_bit_picture(const fs::path& png, std::string& picture) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!support::read_png_rgb(png.string(), width, height, rgb) || width != screen_width ||
        height != screen_height)
        return false;
    // Qualified so that the call reaches the span overload from the header; inside the unnamed
    // namespace, this function's name hides it.
    picture = dostest::six_bit_picture(std::span<const std::uint8_t>(rgb));
    return true;
}

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
};

// 16-bit PCM only, as both recorders write it.
bool read_wav(const fs::path& path, Wav& wav) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // The 12-byte RIFF header must be there, with "RIFF" at 0 and "WAVE" at 8; chunks follow from
    // offset 12.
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
    // Each chunk holds a 4-byte id, a 4-byte size and its body, padded to an even length: a chunk
    // of size 17 moves `at` on by 8 + 17 + 1 = 26.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        std::size_t size = u32(at + 4);
        // A capture cut short, or never closed (QEMU writes the sizes when it closes the file).
        if (at + 8 + size > bytes.size() || (id == "data" && size == 0)) size = bytes.size() - at - 8;
        if (id == "fmt ") {
            // Only format 1, PCM, at 16 bits per sample is read; the channel count is at offset 10
            // and the rate at 12, from the chunk's start.
            if (u16(at + 8) != 1 || u16(at + 22) != 16) return false;
            wav.channels = u16(at + 10);
            wav.rate = static_cast<int>(u32(at + 12));
        } else if (id == "data") {
            // size / 2 samples; an odd trailing byte is left out. A later data chunk would replace
            // these samples.
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
        }
        at += 8 + size + (size & 1);
    }
    // Samples without a fmt chunk fail here.
    return wav.rate > 0 && wav.channels > 0;
}

// A sample louder than a faint hiss: the recordings' first and last sound.
constexpr int sound_level = 64;

// The first sample louder than the hiss, as an index of the first sample of its frame.
std::size_t first_sound(const Wav& wav) {
    std::size_t start = 0;
    while (start < wav.samples.size() && std::abs(wav.samples[start]) < sound_level)
        ++start;
    // Rounded down to its frame's first sample: in stereo, a first loud sample at index 7 gives 6.
    // When nothing is loud, `start` is the sample count, which callers treat as no sound.
    return start - start % static_cast<std::size_t>(wav.channels);
}

// The last sample louder than the hiss, as an index of the first sample of its frame; 0 when none is.
std::size_t last_sound(const Wav& wav) {
    std::size_t end = wav.samples.size();
    while (end > 0 && std::abs(wav.samples[end - 1]) < sound_level)
        --end;
    // With no loud sample, `end` is 0 and index 0 comes back, the same as for a loud first sample.
    const std::size_t last = end > 0 ? end - 1 : 0;
    return last - last % static_cast<std::size_t>(wav.channels);
}

// Root mean square per `window_seconds` (50 ms for the correlation) from the sample at `start` on.
std::vector<double> envelope(const Wav& wav, std::size_t start, double window_seconds = 0.05) {
    // The window counts interleaved samples, and both channels are pooled in one root mean square:
    // 44100 Hz, 50 ms and stereo give 2205 frames, 4410 samples. A partial window at the end is
    // left out.
    const std::size_t window =
        static_cast<std::size_t>(wav.rate * window_seconds + 0.5) * static_cast<std::size_t>(wav.channels);
    std::vector<double> levels;
    for (std::size_t at = start; at + window <= wav.samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += static_cast<double>(wav.samples[i]) * wav.samples[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return levels;
}

// Pearson correlation over the first `count` values; both vectors must hold at least that many. A
// flat envelope has no variance and gives 0.
double correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t count) {
    double mean_a = 0, mean_b = 0;
    for (std::size_t i = 0; i < count; ++i)
        mean_a += a[i], mean_b += b[i];
    mean_a /= static_cast<double>(count);
    mean_b /= static_cast<double>(count);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace

PictureReport compare_screenshots(const std::vector<fs::path>& screenshots, const fs::path& native_frames,
                                  const fs::path& flip_frames) {
    // An empty folder path gives an empty set. Otherwise each readable 320x200 PNG adds its 6-bit
    // string, and equal pictures collapse into one.
    const auto pictures_in = [](const fs::path& folder) {
        std::set<std::string> pictures;
        if (folder.empty()) return pictures;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string picture;
            if (six_bit_picture(entry.path(), picture)) pictures.insert(std::move(picture));
        }
        return pictures;
    };
    const std::set<std::string> native = pictures_in(native_frames), flips = pictures_in(flip_frames);
    // Caught while the colours for a new page are being written: every pixel shows the page under either
    // the colours before (the flip picture) or the colours after (the native frame of the same number).
    const auto while_colours_change = [&](const std::string& picture) {
        // For each screenshot that gets this far, every flip picture and its same-named native
        // frame are read from disk again. A pair with either file unreadable is skipped.
        if (flip_frames.empty()) return false;
        for (const auto& entry : fs::directory_iterator(flip_frames)) {
            std::string before, after;
            if (!six_bit_picture(entry.path(), before) ||
                !six_bit_picture(native_frames / entry.path().filename(), after))
                continue;
            bool mixed = true;
            // Goes pixel by pixel in 3-byte steps and stops at the first pixel that fits neither
            // picture. A single pair where every pixel fits is enough.
            for (std::size_t i = 0; i < picture.size() && mixed; i += 3)
                mixed = picture.compare(i, 3, before, i, 3) == 0 || picture.compare(i, 3, after, i, 3) == 0;
            if (mixed) return true;
        }
        return false;
    };
    PictureReport report;
    for (const fs::path& shot : screenshots) {
        ++report.screenshots;
        std::string picture;
        const bool readable = six_bit_picture(shot, picture);
        // Set lookups come before the disk scan, and each screenshot lands in exactly one count.
        // An unreadable screenshot goes to unmatched.
        if (readable && native.contains(picture))
            ++report.matched;
        else if (readable && flips.contains(picture))
            ++report.matched_flip;
        else if (readable && while_colours_change(picture))
            ++report.matched_changing_colours;
        else
            report.unmatched.push_back(shot.filename().string());
    }
    return report;
}

SoundReport compare_sound(const fs::path& dosbox_wav, const fs::path& native_wav, double seconds) {
    SoundReport report;
    Wav dos, native;
    if (!read_wav(dosbox_wav, dos) || !read_wav(native_wav, native)) {
        report.problem = "a recording could not be read";
        return report;
    }
    if (dos.rate != native.rate || dos.channels != native.channels) {
        report.problem = "the recordings differ in rate or channels";
        return report;
    }
    // Where a recording's first sound crosses the hiss level depends on how loud the card plays it, so
    // the recordings are aligned on their first sound and then shifted against each other in 10 ms steps
    // within 0.2 s, keeping the best correlation over the same stretch for every shift.
    const std::vector<double> b = envelope(native, first_sound(native));
    // 10 ms in interleaved samples, by integer division: 44100 / 100 = 441 frames, 882 samples in
    // stereo.
    const auto step = static_cast<std::ptrdiff_t>(dos.rate / 100 * dos.channels);
    const auto dos_start = static_cast<std::ptrdiff_t>(first_sound(dos));
    std::vector<std::pair<int, std::vector<double>>> shifted;
    std::size_t available = 0;
    // Shifts run from -200 to +200 ms, skipping any that would start before the recording.
    // `available` is the longest stretch any shift shares with the native envelope.
    for (int shift = -20; shift <= 20; ++shift) {
        const std::ptrdiff_t start = dos_start + shift * step;
        if (start < 0) continue;
        shifted.emplace_back(shift * 10, envelope(dos, static_cast<std::size_t>(start)));
        available = std::max(available, std::min(shifted.back().second.size(), b.size()));
    }
    // Twenty 50 ms windows per second: 30 s asks for 600 values.
    const std::size_t wanted = seconds > 0 ? static_cast<std::size_t>(seconds * 20) : available;
    const std::size_t count = std::min(wanted, available);
    if (count < 2) {
        report.problem = "the recordings hold no sound to compare";
        return report;
    }
    // A shortfall is noted, but the correlation is still taken over what there is.
    if (count < wanted) report.problem = "the recordings hold less sound than asked for";
    report.seconds = static_cast<double>(count) / 20;
    bool first = true;
    for (const auto& [shift_ms, a] : shifted) {
        if (a.size() < count) continue;
        const double r = correlation(a, b, count);
        // The first shift long enough sets the result, even if it is negative. Later shifts
        // replace it only when strictly better, so a tie keeps the earlier, more negative shift.
        if (!first && r <= report.correlation) continue;
        first = false;
        report.correlation = r;
        report.shift_ms = shift_ms;
    }
    return report;
}

// Drops each byte's two low bits: 255 and 252 both become 63, so colours that differ only in how
// the 6-bit DAC value was widened compare equal.
std::string six_bit_picture(std::span<const std::uint8_t> rgb) {
    std::string picture(rgb.size(), '\0');
    for (std::size_t i = 0; i < rgb.size(); ++i)
        picture[i] = static_cast<char>(rgb[i] >> 2);
    return picture;
}

Loudness loudness(const fs::path& wav, double step_seconds) {
    Loudness result;
    Wav recording;
    if (!read_wav(wav, recording)) return result;
    const std::size_t start = first_sound(recording);
    // No loud sample leaves the defaults, with first_sound -1.
    if (start >= recording.samples.size()) return result;
    const auto seconds = [&](std::size_t sample) {
        // A sample index to seconds, by its frame: index 88200 at 44100 Hz in stereo is frame
        // 44100, 1.0 s.
        return static_cast<double>(sample / static_cast<std::size_t>(recording.channels)) / recording.rate;
    };
    result.first_sound = seconds(start);
    result.last_sound = seconds(last_sound(recording));
    result.envelope = envelope(recording, start, step_seconds);
    return result;
}

double first_sound_seconds(const fs::path& wav) {
    // The step only sizes the envelope, which is discarded here.
    return loudness(wav, 1).first_sound;
}

int peak_at_end(const fs::path& wav, double seconds) {
    Wav recording;
    if (!read_wav(wav, recording)) return -1;
    // `count` is clamped to the whole recording when it is shorter than `seconds`; 0.5 s of 44100
    // Hz stereo is 44100 samples.
    const auto count = std::min(recording.samples.size(), static_cast<std::size_t>(seconds * recording.rate) *
                                                              static_cast<std::size_t>(recording.channels));
    int peak = 0;
    for (std::size_t i = recording.samples.size() - count; i < recording.samples.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(recording.samples[i])));
    return peak;
}

void record_native_show(const std::string& native_program, double keypad_5_at, const fs::path& work) {
    fs::create_directories(work / "frames");
    std::vector<std::string> native = {native_program,  "--headless",
                                       "--wav",         (work / "native.wav").string(),
                                       "--frames",      (work / "frames").string(),
                                       "--flip-frames", (work / "flip_frames").string()};
    if (keypad_5_at > 0) {
        native.push_back("--keys");
        // The native run gets its key 20 s after the emulator's keypad moment.
        native.push_back("4c@" + std::to_string(keypad_5_at + 20));
    }
    // The native program runs in its own folder.
    const support::ChildRun run = support::run_child(native, fs::path(native_program).parent_path().string());
    if (run.exit_code != 0)
        throw std::runtime_error("the native program's recording failed (exit code " +
                                 std::to_string(run.exit_code) + "): " + run.err);
}

ShowComparison compare_show(const ShowPlan& plan) {
    ShowComparison comparison;
    const fs::path work = fs::temp_directory_path() / ("qelmorla_native_" + std::to_string(::getpid()));
    fs::remove_all(work);
    record_native_show(plan.native_program, plan.keypad_5_at, work);

    // The whole show lasts about 7.5 minutes in DOSBox.
    DosBoxRun run({.program = plan.dos_program,
                   .pause_first = true,
                   .time_limit = plan.keypad_5_at > 0 ? static_cast<int>(plan.keypad_5_at) + 60 : 600,
                   .reserve_kib = plan.reserve_kib,
                   .extended_memory = plan.extended_memory});
    comparison.dos = run.run_in_window(
        plan.display, [&](const DosBoxRun::SendKey& key, const DosBoxRun::Running& running) {
            std::this_thread::sleep_for(std::chrono::seconds(3)); // DOSBox up and at the batch file's pause
            key("ctrl+F6"); // sound capture on, while the batch file waits
            key("space");
            using clock = std::chrono::steady_clock;
            const auto start = clock::now();
            const auto at = [&](double seconds) { return start + std::chrono::duration<double>(seconds); };
            // Screenshots are taken at first_screenshot, then every screenshot_every seconds,
            // timed from the space key. With a keypad moment, none is taken at or after it;
            // otherwise the loop only ends once DOSBox has stopped.
            for (double shot = plan.first_screenshot;; shot += plan.screenshot_every) {
                if (plan.keypad_5_at > 0 && shot >= plan.keypad_5_at) break;
                std::this_thread::sleep_until(at(shot));
                if (!running()) break;
                key("ctrl+F5");
            }
            if (plan.keypad_5_at > 0) {
                std::this_thread::sleep_until(at(plan.keypad_5_at));
                key("ctrl+F6"); // capture off before the show ends
                key("down:KP_5");
                // Keypad 5 is held down for 300 ms before it is released.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                key("up:KP_5");
            }
            // Otherwise the capture runs on until DOSBox exits, which closes it.
        });
    // No flip folder: DOSBox screenshots are matched only against the native frames and their
    // mixes with nothing.
    comparison.pictures = compare_screenshots(comparison.dos.screenshots, work / "frames");
    // An empty sound path means DOSBox wrote no capture, so compare_sound is not tried.
    if (comparison.dos.sound.empty())
        comparison.sound.problem = "DOSBox captured no sound";
    else
        comparison.sound = compare_sound(comparison.dos.sound, work / "native.wav", plan.sound_seconds);
    fs::remove_all(work);
    return comparison;
}

} // namespace dostest

// The rules that hold an emulator's recording of the show against the native show, on a made-up show: rows
// of six to twelve frames, a picture and a beat each. Every fault they exist for must fail with a sentence
// that names it, and what a good run's recorder does to it must pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/dos/harness/show_comparison.h"

namespace {

using dostest::native_frame_rate;

constexpr double step = dostest::loudness_step;
constexpr int first_sound_frame = 140; // two seconds of start-up before the music
constexpr int rows = 1000;             // about two minutes of music

// A picture of two pixels: page `page` under the colours of row `colours`, each pixel given as the
// emulator shows it (8-bit components whose top six bits are the DAC's).
dostest::Picture picture(int page, int colours_first, int colours_second) {
    std::vector<std::uint8_t> rgb;
    for (const int colours : {colours_first, colours_second}) {
        rgb.push_back(static_cast<std::uint8_t>((page % 64) << 2));
        rgb.push_back(static_cast<std::uint8_t>((page / 64 % 64) << 2));
        rgb.push_back(
            static_cast<std::uint8_t>(((colours * 2 + static_cast<int>(rgb.size() > 3)) % 64) << 2));
    }
    return dostest::six_bit_picture(rgb);
}
dostest::Picture native_picture(int row) {
    return picture(row, row, row);
}
dostest::Picture flip_picture(int row) {
    return picture(row, row - 1, row - 1);
}
dostest::Picture half_coloured(int row) {
    return picture(row, row - 1, row);
}
dostest::Picture text_screen() {
    return picture(4000, 7, 7);
}

struct MadeUpShow {
    std::vector<int> row_frames; // where each row's picture appears
    dostest::NativeShow native;

    MadeUpShow() {
        int frame = first_sound_frame;
        for (int row = 0; row < rows; ++row) {
            row_frames.push_back(frame);
            frame += 6 + (row * 5) % 7; // six to twelve frames
        }
        native.pictures.push_back({.frame = 0, .picture = picture(4095, 0, 0)}); // the start-up's black
        for (int row = 0; row < rows; ++row) {
            native.pictures.push_back({.frame = row_frames[row], .picture = native_picture(row)});
            native.flips.push_back({.frame = row_frames[row], .picture = flip_picture(row)});
        }
        native.music = music([](double seconds) { return seconds; });
    }

    // The row the native show is in at a frame.
    int row_at(double frame) const {
        return static_cast<int>(std::upper_bound(row_frames.begin(), row_frames.end(), frame) -
                                row_frames.begin()) -
               1;
    }

    // The music as a recorder heard it: `native_at` gives the native music's seconds at each of its own.
    dostest::Loudness music(const std::function<double(double)>& native_at) const {
        dostest::Loudness loudness{.first_sound = first_sound_frame / native_frame_rate, .step = step};
        const double end = (row_frames.back() - first_sound_frame) / native_frame_rate;
        for (double t = 0; native_at(t) < end; t += step) {
            const double frame = native_at(t) * native_frame_rate + first_sound_frame;
            const int row = row_at(frame);
            const double since = (frame - row_frames[row]) / native_frame_rate;
            const double beat = 1000.0 + 800.0 * ((row * 37) % 11) / 11.0; // each row's own loudness
            loudness.envelope.push_back(beat * std::exp(-since * 12) + 30);
        }
        loudness.last_sound = loudness.first_sound + static_cast<double>(loudness.envelope.size()) * step;
        return loudness;
    }
};

struct Recorded {
    dostest::Loudness music;
    std::vector<dostest::Sighting> screenshots, changes;
};

// What an emulator's run recorded when it showed `shown(frame)` at each native frame (nothing: the row's
// picture), its recording running `stretch` times as long as the native music (1.01: 1% slow), its
// pictures placed on it by the sound recorded by then, which trails them by five frames (as QEMU's does).
Recorded record(const MadeUpShow& show, const std::function<dostest::Picture(double)>& shown,
                double stretch) {
    Recorded recorded;
    recorded.music = show.music([&](double seconds) { return seconds / stretch; });
    const auto recorded_at = [&](double frame) {
        return (frame - first_sound_frame - 5) / native_frame_rate * stretch;
    };
    for (double frame = first_sound_frame - 70; frame < show.row_frames.back();
         frame += native_frame_rate * 0.75) {
        recorded.screenshots.push_back({.name = "shot at frame " + std::to_string(static_cast<int>(frame)),
                                        .seconds = recorded_at(frame),
                                        .picture = shown(frame)});
    }
    const double last_frame = show.row_frames.back() - 1; // one more as the show ends
    recorded.screenshots.push_back(
        {.name = "the last shot", .seconds = recorded_at(last_frame), .picture = shown(last_frame)});
    std::uint64_t last = 0;
    for (int frame = first_sound_frame; frame < show.row_frames.back(); ++frame) {
        const dostest::Picture now = shown(frame);
        if (!recorded.changes.empty()) recorded.changes.back().frames += 1;
        if (now.key == last) continue;
        last = now.key;
        recorded.changes.push_back({.name = "capture frame " + std::to_string(frame),
                                    .seconds = recorded_at(frame),
                                    .picture = now,
                                    .change = true,
                                    .frames = 0});
    }
    return recorded;
}

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems)
        text += p + "\n";
    return text;
}

TEST(ShowComparison, EachFaultFailsWithASentenceThatNamesItAndAGoodRunPasses) {
    const MadeUpShow show;
    const int middle = rows / 2;
    const auto row_picture = [&](int row) { return native_picture(std::max(row, 0)); };
    const auto in_time = [&](double f) { return row_picture(show.row_at(f)); };
    const struct {
        const char* what;
        std::function<dostest::Picture(double)> shown;
        double stretch;
        // Named in a problem, of the screenshots and of a video capture's changes; empty: the run passes.
        const char* named_in_screenshots;
        const char* named_in_changes;
    } cases[] = {
        {"a clean run", in_time, 1.0, "", ""},
        {"a recorder that drops 0.2% steadily", in_time, 0.998, "", ""},
        {"colours caught being written at each flip",
         [&](double f) {
             const int row = show.row_at(f);
             return row > 0 && f - show.row_frames[row] < 1 ? half_coloured(row) : row_picture(row);
         },
         1.0, "", ""},
        {"a show frozen at 10 s",
         [&](double f) {
             return row_picture(std::min(show.row_at(f), show.row_at(first_sound_frame + 701)));
         },
         1.0, "fall behind the music", "lost steps or stood still"},
        {"a show that loses every fifth step",
         [&](double f) {
             const int row = show.row_at(f);
             return row_picture(row - row / 5);
         },
         1.0, "fall behind the music", "fall behind the music"},
        {"a show a step behind from the middle",
         [&](double f) {
             const int row = show.row_at(f);
             return row_picture(row >= middle ? row - 1 : row);
         },
         1.0, "fall behind the music", "fall behind the music"},
        {"a palette one step late throughout",
         [&](double f) { return flip_picture(std::max(show.row_at(f), 1)); }, 1.0, "previous colours",
         "previous colours"},
        {"music 1% slow", in_time, 1.01, "slower than the native music", "slower than the native music"},
        {"a show that stays black while the music plays", [&](double) { return picture(4095, 0, 0); }, 1.0,
         "fall behind the music", "lost steps or stood still"},
        {"the exit's text screen in the show's last frames",
         [&](double f) { return f >= show.row_frames.back() - 3 ? text_screen() : in_time(f); }, 1.0, "", ""},
        {"a show that leaves for text mode a second before its end",
         [&](double f) { return f >= show.row_frames.back() - 70 ? text_screen() : in_time(f); }, 1.0,
         "show no picture of the native show", "show no picture of the native show"},
    };
    for (const auto& c : cases) {
        // As a capture's changes, as screenshots, and as screenshots under KVM's allowances for its timer.
        for (const int kind : {0, 1, 2}) {
            const bool changes = kind == 0, host_clock = kind == 2;
            SCOPED_TRACE(std::string(c.what) + (changes      ? ", a video capture's changes"
                                                : host_clock ? ", screenshots under KVM"
                                                             : ", screenshots"));
            const Recorded recorded = record(show, c.shown, c.stretch);
            dostest::MusicRules music_rules;
            dostest::PictureRules picture_rules;
            if (host_clock) {
                music_rules.wobble_limit = dostest::host_clock_wobble_limit;
                picture_rules.late_frames = dostest::host_clock_late_frames;
            }
            const dostest::MusicReport music =
                dostest::compare_music(recorded.music, show.native.music, 0, music_rules);
            const dostest::PictureReport pictures = dostest::judge_pictures(
                show.native, music.clock, changes ? recorded.changes : recorded.screenshots,
                changes ? 100.0 : 0.0, picture_rules);
            std::vector<std::string> problems = music.problems;
            problems.insert(problems.end(), pictures.problems.begin(), pictures.problems.end());
            const std::string named = changes ? c.named_in_changes : c.named_in_screenshots;
            if (named.empty())
                EXPECT_EQ(joined(problems), "");
            else
                EXPECT_NE(joined(problems).find(named), std::string::npos) << joined(problems);
        }
    }
}

} // namespace

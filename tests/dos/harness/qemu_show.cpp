/*
 * Runs the DOS program's show on the test PC in QEMU and holds it against the native program's
 * recording, then lists what differs. The steal watch starts before the native recording and stops
 * after QEMU, so it covers both. QEMU's sound is measured once; its first sound anchors both the
 * music comparison and each screenshot's place on the music, which comes from the bytes of sound
 * recorded when the screenshot was taken. The screenshots also give the recording's pace against
 * the host's clock. show_problems turns the finished comparison into messages.
 */
#include "tests/dos/harness/qemu_show.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "show/data/messages.h"

namespace dostest {

namespace fs = std::filesystem;

QemuShowComparison compare_show_in_qemu(const QemuShowPlan& plan) {
    QemuShowComparison comparison;
    const fs::path work = plan.keep.empty()
                              ? fs::temp_directory_path() / ("qelmorla_qemu_" + std::to_string(::getpid()))
                              : plan.keep;
    // This empties a kept folder too, so earlier recordings there are lost.
    fs::remove_all(work);
    HostStealWatch steal;
    record_native_show(plan.native_program, plan.keypad_5_at, work);
    const NativeShow native = read_native_show(work);
    // The whole show takes about 7.5 minutes, its start-up under KVM most of a minute more; the loader's
    // report and its second of silence follow.
    comparison.qemu =
        run_qemu({.image = plan.image,
                  .work = work,
                  .keypad_5_at = plan.keypad_5_at,
                  .first_screenshot = 10,
                  .screenshot_every = plan.screenshot_every,
                  .time_limit = plan.keypad_5_at > 0 ? static_cast<int>(plan.keypad_5_at) + 30 : 660,
                  .icount_shift = plan.icount_shift,
                  .kvm = plan.kvm});
    comparison.host_steal = steal.stop();
    const Loudness recorded = loudness(comparison.qemu.sound, loudness_step);
    comparison.first_sound = recorded.first_sound;
    MusicRules music_rules;
    // Under KVM the host's clock lets the lag wobble more, so a looser limit applies.
    if (plan.kvm) music_rules.wobble_limit = host_clock_wobble_limit;
    // A run that keypad 5 ends is compared up to a second before the key: after it QEMU records the
    // silence of the exit while the native show, which starts its music sooner, still plays.
    double music_seconds = plan.sound_seconds;
    // For example, keypad 5 at 120 s with first sound at 40 s compares 79 s of music; max keeps a
    // key pressed before the music from giving a negative length.
    if (music_seconds == 0 && plan.keypad_5_at > 0 && recorded.first_sound >= 0)
        music_seconds = std::max(0.0, plan.keypad_5_at - recorded.first_sound - 1);
    comparison.music = compare_music(recorded, native.music, music_seconds, music_rules);
    std::vector<Sighting> screenshots;
    for (std::size_t i = 0; i < comparison.qemu.screenshots.size(); ++i) {
        // Seconds count from the card's first sound, so screenshots from the start-up come out
        // negative.
        Sighting shot{.name = comparison.qemu.screenshots[i].filename().string(),
                      .seconds =
                          recorded_seconds(comparison.qemu.screenshot_sound_bytes[i]) - recorded.first_sound};
        // An unreadable screenshot throws, and no comparison is returned.
        if (!read_six_bit_picture(comparison.qemu.screenshots[i], shot.picture))
            throw std::runtime_error("the screenshot " + comparison.qemu.screenshots[i].string() +
                                     " cannot be read");
        screenshots.push_back(std::move(shot));
    }
    // The recording's length against the host's clock, over the screenshots of the show: a recorder that
    // keeps the host's time and a music that drifts is the program's tempo; a recorder that loses time is
    // not.
    double mean_host = 0, mean_recorded = 0;
    std::vector<std::pair<double, double>> paces;
    for (std::size_t i = 0; i < comparison.qemu.screenshots.size(); ++i) {
        const double recorded_by_then = recorded_seconds(comparison.qemu.screenshot_sound_bytes[i]);
        // Only screenshots taken after the first sound join the pace fit; with no sound at all
        // none do and the pace stays 0.
        if (recorded.first_sound < 0 || recorded_by_then < recorded.first_sound) continue;
        paces.emplace_back(comparison.qemu.screenshot_host_seconds[i], recorded_by_then);
        mean_host += paces.back().first, mean_recorded += paces.back().second;
    }
    if (paces.size() >= 2) {
        mean_host /= static_cast<double>(paces.size()), mean_recorded /= static_cast<double>(paces.size());
        // Least-squares slope of recorded seconds against host seconds: host 10, 20, 30 s with 10,
        // 19.9, 29.8 s recorded give hh 200, hr 198, a pace of 0.99.
        double hh = 0, hr = 0;
        for (const auto& [host, recorded_by_then] : paces)
            hh += (host - mean_host) * (host - mean_host),
                hr += (host - mean_host) * (recorded_by_then - mean_recorded);
        // When every screenshot has the same host time, hh is 0 and so is the pace.
        comparison.recording_pace = hh > 0 ? hr / hh : 0;
    }
    PictureRules picture_rules;
    if (plan.kvm) picture_rules.late_frames = host_clock_late_frames;
    // With no sound nothing places the screenshots on the music, and the picture report keeps its
    // defaults.
    if (recorded.first_sound >= 0)
        comparison.pictures = judge_pictures(native, comparison.music.clock, screenshots, 0, picture_rules);
    comparison.peak_after_exit = peak_at_end(comparison.qemu.sound, 0.5);
    if (!plan.keep.empty()) {
        std::ofstream moments(work / "screenshots.txt");
        moments.precision(10);
        for (std::size_t i = 0; i < comparison.qemu.screenshots.size(); ++i)
            moments << comparison.qemu.screenshots[i].filename().string() << ' '
                    << comparison.qemu.screenshot_seconds[i] << ' '
                    << comparison.qemu.screenshot_sound_bytes[i] << ' '
                    << comparison.qemu.screenshot_host_seconds[i] << '\n';
        // A kept folder is left as it is; only the temporary one is removed.
        return comparison;
    }
    fs::remove_all(work);
    return comparison;
}

std::vector<std::string> show_problems(const QemuShowComparison& c) {
    std::vector<std::string> problems;
    const TestPcOutput& output = c.qemu.output;
    if (!c.qemu.ended_by_loader)
        problems.push_back("QEMU did not end through the loader within its time limit" +
                           std::string(c.qemu.keypad_5_pressed ? "" : ": the show did not end by itself"));
    if (!output.fact("processor fault: interrupt").empty())
        problems.push_back("processor fault: interrupt " + output.fact("processor fault: interrupt"));
    // The loader reports the exit code as two hex digits, so anything but "00" is reported,
    // including a missing fact.
    if (output.fact("exit code") != "00") problems.push_back("exit code '" + output.fact("exit code") + "'");
    const std::string expected =
        printed_text(show::data::title_banner) + printed_text(show::data::closing_line);
    if (output.program != expected) problems.push_back("the program printed: " + output.program);
    if (const std::string changed = pc_left_changed(output); !changed.empty())
        problems.push_back("the PC was not left as found: " + changed);
    if (c.peak_after_exit != 0)
        problems.push_back("the card sounds after the exit: peak " + std::to_string(c.peak_after_exit));
    // The test PC's XMS stand-in offers extended memory: the program keeps its decoded frames there.
    if (output.fact("extended memory taken").empty() || output.fact("extended memory taken") == "0000")
        problems.push_back("the program took no extended memory ('" + output.fact("extended memory taken") +
                           "'): it drew every picture with the token loop");
    if (c.first_sound < 0) problems.push_back("QEMU recorded no sound");
    append_problems(problems, c.music, c.pictures);
    return problems;
}

} // namespace dostest

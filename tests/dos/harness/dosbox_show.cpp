#include "tests/dos/harness/dosbox_show.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "show/data/messages.h"

namespace dostest {

namespace fs = std::filesystem;

DosBoxShowComparison compare_show_in_dosbox(const DosBoxShowPlan& plan) {
    DosBoxShowComparison comparison;
    const fs::path work =
        plan.keep.empty() ? fs::temp_directory_path() / ("qelmorla_dosbox_show_" + std::to_string(::getpid()))
                          : plan.keep;
    fs::remove_all(work);
    record_native_show(plan.native_program, plan.keypad_5_at, work);
    const NativeShow native = read_native_show(work);

    // Slow rates play the show for longer than the music lasts: the limit is only against a hang.
    const int time_limit = plan.keypad_5_at > 0 ? static_cast<int>(plan.keypad_5_at) + 60 : 1800;
    DosBoxRun run({.program = plan.dos_program,
                   .pause_first = true,
                   .time_limit = time_limit,
                   .reserve_kib = plan.reserve_kib,
                   .extended_memory = plan.extended_memory,
                   .cycles = plan.cycles,
                   .captures = plan.keep.empty() ? fs::path() : work / "captures"});
    comparison.dos = run.run_in_window(plan.display, [&](const SendKey& key, const Running&) {
        std::this_thread::sleep_for(std::chrono::seconds(3)); // DOSBox up and at the batch file's pause
        key("ctrl+alt+F5");                                   // video capture on, while the batch file waits
        std::this_thread::sleep_for(std::chrono::seconds(1));
        key("space");
        if (plan.keypad_5_at > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(plan.keypad_5_at));
            key("down:KP_5");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            key("up:KP_5");
        }
        // The capture runs on until the program leaves the show's video mode.
    });
    comparison.capture = largest_capture(comparison.dos.captures);
    try {
        if (comparison.capture.empty()) throw std::runtime_error("DOSBox made no video capture");
        const VideoCapture capture = read_video_capture(comparison.capture, work);
        comparison.capture_frames = capture.frames;
        comparison.music = compare_music(capture.sound, native.music, plan.sound_seconds);
        // Every native picture of the music the capture holds, but for its last second: the show's last
        // step may come after keypad 5 has stopped the music.
        const double covered =
            comparison.music.clock.native_seconds(capture.sound.last_sound - capture.sound.first_sound) - 1;
        comparison.pictures =
            judge_pictures(native, comparison.music.clock, capture.changes, covered, plan.picture_rules);
    } catch (const std::exception& e) {
        comparison.problem = e.what();
    }
    if (plan.keep.empty()) fs::remove_all(work);
    return comparison;
}

std::vector<std::string> show_problems(const DosBoxShowComparison& c) {
    std::vector<std::string> problems;
    if (!c.problem.empty()) problems.push_back(c.problem);
    if (c.dos.exit_code != 0) problems.push_back("exit code " + std::to_string(c.dos.exit_code));
    const std::string expected =
        printed_text(show::data::title_banner) + printed_text(show::data::closing_line);
    if (c.dos.output != expected) problems.push_back("the program printed: " + c.dos.output);
    append_problems(problems, c.music, c.pictures);
    return problems;
}

} // namespace dostest

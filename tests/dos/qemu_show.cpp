/*
 * Runs the DOS program's show on the test PC in QEMU, measures it against the native program's
 * recording and lists what keeps the run from matching. compare_show_in_qemu records the native
 * show into a work folder first, so its frames, flip frames and native.wav exist before QEMU's
 * screenshots and sound are compared with them. That folder is removed at the end unless the plan
 * keeps it. show_problems reads only the finished comparison and the facts the test PC reported,
 * turning each failed check into a sentence.
 */
#include "tests/dos/qemu_show.h"

#include <unistd.h>

#include <fstream>
#include <vector>

#include "show/data/messages.h"

namespace dostest {

namespace fs = std::filesystem;

QemuShowComparison compare_show_in_qemu(const QemuShowPlan& plan) {
    QemuShowComparison comparison;
    // Without a keep folder, the process id names a temporary folder so concurrent runs do not
    // share one; remove_all clears whatever an earlier run left there.
    const fs::path work = plan.keep.empty()
                              ? fs::temp_directory_path() / ("qelmorla_qemu_" + std::to_string(::getpid()))
                              : plan.keep;
    fs::remove_all(work);
    // The native recording comes first. QEMU is then given the keypad moment plus 30 s, or 660 s
    // when the show plays to its end.
    record_native_show(plan.native_program, plan.keypad_5_at, work);
    // The whole show takes about 7.5 minutes; the loader's report and its second of silence follow.
    comparison.qemu =
        run_qemu({.image = plan.image,
                  .work = work,
                  .keypad_5_at = plan.keypad_5_at,
                  .first_screenshot = 10,
                  .screenshot_every = plan.screenshot_every,
                  .time_limit = plan.keypad_5_at > 0 ? static_cast<int>(plan.keypad_5_at) + 30 : 660,
                  .icount_shift = plan.icount_shift,
                  .kvm = plan.kvm});
    // Screenshots taken before the first sound are counted as start-up and left out; each one's
    // place on the sound's clock comes from the bytes of the recording written when it was taken.
    // With no sound found, first_sound is -1 and every screenshot is compared.
    const double first_sound = first_sound_seconds(comparison.qemu.sound);
    std::vector<fs::path> show_screenshots;
    for (std::size_t i = 0; i < comparison.qemu.screenshots.size(); ++i) {
        if (first_sound >= 0 && recorded_seconds(comparison.qemu.screenshot_sound_bytes[i]) < first_sound)
            ++comparison.start_up_screenshots;
        else
            show_screenshots.push_back(comparison.qemu.screenshots[i]);
    }
    // The flip folder lets screenshots caught between a page flip and its new colours still match.
    comparison.pictures = compare_screenshots(show_screenshots, work / "frames", work / "flip_frames");
    comparison.sound = compare_sound(comparison.qemu.sound, work / "native.wav", plan.sound_seconds);
    comparison.peak_after_exit = peak_at_end(comparison.qemu.sound, 0.5);
    // With a keep folder, screenshots.txt is written and the folder is left in place. The seconds
    // are printed to ten significant digits.
    if (!plan.keep.empty()) {
        std::ofstream moments(work / "screenshots.txt");
        moments.precision(10);
        for (std::size_t i = 0; i < comparison.qemu.screenshots.size(); ++i)
            moments << comparison.qemu.screenshots[i].filename().string() << ' '
                    << comparison.qemu.screenshot_seconds[i] << ' '
                    << comparison.qemu.screenshot_sound_bytes[i] << '\n';
        return comparison;
    }
    fs::remove_all(work);
    return comparison;
}

// Every check runs and adds its own sentence, so one run can report several problems.
std::vector<std::string> show_problems(const QemuShowComparison& c) {
    std::vector<std::string> problems;
    const TestPcOutput& output = c.qemu.output;
    if (!c.qemu.ended_by_loader) problems.push_back("QEMU did not end through the loader");
    if (!output.fact("processor fault: interrupt").empty())
        problems.push_back("processor fault: interrupt " + output.fact("processor fault: interrupt"));
    // The fact must read exactly "00", so a missing exit code, which reads empty, is reported as
    // well.
    if (output.fact("exit code") != "00") problems.push_back("exit code '" + output.fact("exit code") + "'");
    // printed_text drops each message's trailing '$'; the output must be these two back to back
    // and nothing else.
    const std::string expected =
        printed_text(show::data::title_banner) + printed_text(show::data::closing_line);
    if (output.program != expected) problems.push_back("the program printed: " + output.program);
    if (const std::string changed = pc_left_changed(output); !changed.empty())
        problems.push_back("the PC was not left as found: " + changed);
    // -1, an unreadable recording, is reported here too.
    if (c.peak_after_exit != 0)
        problems.push_back("the card sounds after the exit: peak " + std::to_string(c.peak_after_exit));
    // The test PC's XMS stand-in offers extended memory: the program keeps its decoded frames there.
    if (output.fact("extended memory taken").empty() || output.fact("extended memory taken") == "0000")
        problems.push_back("the program took no extended memory ('" + output.fact("extended memory taken") +
                           "'): it drew every picture with the token loop");
    if (c.pictures.screenshots == 0) problems.push_back("no screenshot");
    for (const std::string& shot : c.pictures.unmatched)
        problems.push_back(shot + " is neither a native picture nor a flip picture");
    if (!c.sound.problem.empty()) problems.push_back("sound: " + c.sound.problem);
    // correlation stays 0 when compare_sound stopped early, so that case gives both the sound line
    // above and this one.
    if (c.sound.correlation < 0.9)
        problems.push_back("sound envelope correlation " + std::to_string(c.sound.correlation) +
                           " below 0.9");
    return problems;
}

} // namespace dostest

#include "tests/dos/qemu_show.h"

#include <unistd.h>

#include <fstream>

namespace dostest {

namespace fs = std::filesystem;

QemuShowComparison compare_show_in_qemu(const QemuShowPlan& plan) {
    QemuShowComparison comparison;
    const fs::path work = plan.keep.empty()
                              ? fs::temp_directory_path() / ("qelmorla_qemu_" + std::to_string(::getpid()))
                              : plan.keep;
    fs::remove_all(work);
    record_native_show(plan.native_program, plan.keypad_5_at, work);
    // The whole show takes about 7.5 minutes; the loader's report and its second of silence follow.
    comparison.qemu =
        run_qemu({.image = plan.image,
                  .work = work,
                  .keypad_5_at = plan.keypad_5_at,
                  .first_screenshot = 10,
                  .screenshot_every = plan.screenshot_every,
                  .time_limit = plan.keypad_5_at > 0 ? static_cast<int>(plan.keypad_5_at) + 30 : 600,
                  .icount_shift = plan.icount_shift});
    comparison.pictures = compare_screenshots(comparison.qemu.screenshots, work / "frames");
    comparison.sound = compare_sound(comparison.qemu.sound, work / "native.wav", plan.sound_seconds);
    comparison.peak_after_exit = peak_at_end(comparison.qemu.sound, 0.5);
    if (!plan.keep.empty()) {
        std::ofstream moments(work / "screenshots.txt");
        moments.precision(10);
        for (std::size_t i = 0; i < comparison.qemu.screenshots.size(); ++i)
            moments << comparison.qemu.screenshots[i].filename().string() << ' '
                    << comparison.qemu.screenshot_instruction_seconds[i] << ' '
                    << comparison.qemu.screenshot_sound_bytes[i] << '\n';
        return comparison;
    }
    fs::remove_all(work);
    return comparison;
}

} // namespace dostest

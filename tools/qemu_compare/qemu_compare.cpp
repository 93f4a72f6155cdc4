// qemu_compare: plays the DOS program's show on the test PC in QEMU (its own Gravis Ultrasound and VGA
// models) and holds it against the native program's recording; prints what it found and ends with 0
// when the show ended with exit code 0 and its closing line, the PC was left as found, every screenshot
// is a native picture and the sound's loudness correlates at least 0.9.
//
// usage: qemu_compare [--shift S] [--every S] [--keep DIR] TEST_PC_IMAGE NATIVE_PROGRAM [SECONDS]
//   SECONDS: press keypad 5 that long after the start; without it the show plays to its own end
//   --shift S  one instruction per 2^S ns of the PC's time (default 7: 7.8 million a second)
//   --every S  a screenshot each S seconds from 10 s on (default 5)
//   --keep DIR keep both recordings and the screenshots' moments there (scripts/dos-speed --qemu)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "show/data/messages.h"
#include "tests/dos/qemu_show.h"

int main(int argc, char** argv) {
    dostest::QemuShowPlan plan;
    int at = 1;
    for (; at + 1 < argc && std::string_view(argv[at]).starts_with("--"); at += 2) {
        const std::string_view option = argv[at];
        if (option == "--shift")
            plan.icount_shift = std::atoi(argv[at + 1]);
        else if (option == "--every")
            plan.screenshot_every = std::atof(argv[at + 1]);
        else if (option == "--keep")
            plan.keep = argv[at + 1];
        else
            at = argc; // an unknown option: the usage below
    }
    if (argc - at < 2 || argc - at > 3 || plan.icount_shift < 0 || plan.screenshot_every <= 0) {
        std::fprintf(stderr, "usage: qemu_compare [--shift S] [--every S] [--keep DIR] TEST_PC_IMAGE "
                             "NATIVE_PROGRAM [SECONDS]\n");
        return 2;
    }
    plan.image = argv[at];
    plan.native_program = argv[at + 1];
    if (argc - at == 3) plan.keypad_5_at = std::atof(argv[at + 2]);
    if (plan.keypad_5_at == 0) plan.sound_seconds = 0;
    const dostest::QemuShowComparison c = dostest::compare_show_in_qemu(plan);
    const std::string_view banner = show::data::title_banner, closing = show::data::closing_line;
    const std::string expected_output =
        std::string(banner.substr(0, banner.size() - 1)).append(closing.substr(0, closing.size() - 1));
    std::printf("QEMU run: %.0f s, %s\n", c.qemu.seconds,
                c.qemu.ended_by_loader ? "ended through the loader" : "did not end by itself");
    std::printf("output: %s\n", c.qemu.output.program == expected_output ? "the banner and the closing line"
                                                                         : c.qemu.output.program.c_str());
    for (const std::string& line : c.qemu.output.report)
        std::printf("test PC: %s\n", line.c_str());
    std::printf("loudest sample in the half second after the exit: %d\n", c.peak_after_exit);
    std::printf("screenshots: %d, equal to a native picture: %d\n", c.pictures.screenshots,
                c.pictures.matched);
    for (const std::string& name : c.pictures.unmatched)
        std::printf("  not matched: %s\n", name.c_str());
    std::printf("sound: envelope correlation %.3f over %.1f s (shifted %d ms)%s%s\n", c.sound.correlation,
                c.sound.seconds, c.sound.shift_ms, c.sound.problem.empty() ? "" : "; ",
                c.sound.problem.c_str());
    const auto& out = c.qemu.output;
    const std::string vector = out.fact("timer vector"), free = out.fact("largest free block");
    const bool left_as_found =
        vector.size() == 29 && vector.substr(0, 9) == vector.substr(20) && free.size() == 19 &&
        free.substr(0, 4) == free.substr(15) && out.fact("video mode") == "03" &&
        out.fact("blocks left allocated") == "0000" &&
        std::strtoul(out.fact("timer count peak").c_str(), nullptr, 16) >= 0xF000 && c.peak_after_exit == 0;
    const bool ok = c.qemu.ended_by_loader && out.fact("exit code") == "00" &&
                    out.program == expected_output && left_as_found && c.pictures.screenshots > 0 &&
                    c.pictures.matched == c.pictures.screenshots && c.sound.problem.empty() &&
                    c.sound.correlation >= 0.9;
    return ok ? 0 : 1;
}

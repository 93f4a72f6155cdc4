// qemu_compare: plays the DOS program's show on the test PC in QEMU (its own Gravis Ultrasound and VGA
// models) and holds it against the native program's recording; prints what it found and ends with 0
// when the show ended with exit code 0 and its closing line, the PC was left as found, every screenshot
// is a native picture or a flip picture and the sound's loudness correlates at least 0.9.
//
// usage: qemu_compare [--kvm] [--shift S] [--every S] [--keep DIR] TEST_PC_IMAGE NATIVE_PROGRAM [SECONDS]
//   SECONDS: press keypad 5 that long after the start; without it the show plays to its own end
//   --kvm      the host's own processor under KVM (segment limits checked as on a real PC; the host's
//              speed and clock) instead of QEMU's processor model
//   --shift S  one instruction per 2^S ns of the PC's time (default 7: 7.8 million a second)
//   --every S  a screenshot each S seconds from 10 s on (default 5)
//   --keep DIR keep both recordings and the screenshots' moments there (scripts/dos-speed --qemu)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dos/qemu_show.h"

int main(int argc, char** argv) {
    dostest::QemuShowPlan plan;
    bool usage_error = false;
    int at = 1;
    for (; at < argc && std::string_view(argv[at]).starts_with("--"); ++at) {
        const std::string_view option = argv[at];
        if (option == "--kvm") {
            plan.kvm = true;
            continue;
        }
        if (at + 1 >= argc) {
            usage_error = true;
            break;
        }
        const char* value = argv[++at];
        if (option == "--shift")
            plan.icount_shift = std::atoi(value);
        else if (option == "--every")
            plan.screenshot_every = std::atof(value);
        else if (option == "--keep")
            plan.keep = value;
        else
            usage_error = true;
    }
    if (usage_error || argc - at < 2 || argc - at > 3 || plan.icount_shift < 0 ||
        plan.screenshot_every <= 0) {
        std::fprintf(stderr, "usage: qemu_compare [--kvm] [--shift S] [--every S] [--keep DIR] TEST_PC_IMAGE "
                             "NATIVE_PROGRAM [SECONDS]\n");
        return 2;
    }
    plan.image = argv[at];
    plan.native_program = argv[at + 1];
    if (argc - at == 3) plan.keypad_5_at = std::atof(argv[at + 2]);
    if (plan.keypad_5_at == 0) plan.sound_seconds = 0;
    const dostest::QemuShowComparison c = dostest::compare_show_in_qemu(plan);
    const std::vector<std::string> problems = dostest::show_problems(c);
    std::printf("QEMU run (%s): %.0f s, %s\n",
                plan.kvm ? "the host's processor under KVM" : "QEMU's processor", c.qemu.seconds,
                c.qemu.ended_by_loader ? "ended through the loader" : "did not end by itself");
    std::printf("output: %s\n", c.qemu.output.program.c_str());
    for (const std::string& line : c.qemu.output.report)
        std::printf("test PC: %s\n", line.c_str());
    std::printf("loudest sample in the half second after the exit: %d\n", c.peak_after_exit);
    std::printf(
        "screenshots of the show: %d, native pictures: %d, flip pictures: %d, colours being written: %d "
        "(and %d of the start-up)\n",
        c.pictures.screenshots, c.pictures.matched, c.pictures.matched_flip,
        c.pictures.matched_changing_colours, c.start_up_screenshots);
    std::printf("sound: envelope correlation %.3f over %.1f s (shifted %d ms)\n", c.sound.correlation,
                c.sound.seconds, c.sound.shift_ms);
    for (const std::string& problem : problems)
        std::printf("problem: %s\n", problem.c_str());
    std::printf("%s\n", problems.empty() ? "the show as the native show" : "NOT the native show");
    return problems.empty() ? 0 : 1;
}

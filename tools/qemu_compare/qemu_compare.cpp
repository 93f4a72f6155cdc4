// qemu_compare: plays the DOS program's show on the test PC in QEMU (its own Gravis Ultrasound and VGA
// models) and holds it against the native program's recording by the DOS tests' rules
// (tests/dos/show_comparison.h); prints what it found, then the row of scripts/dos-speed's table, and ends
// with 0 when the show ended with exit code 0 and its closing line, the PC was left as found and the
// pictures and the music are the native show's.
//
// usage: qemu_compare [--kvm] [--shift S] [--every S] [--keep DIR] TEST_PC_IMAGE NATIVE_PROGRAM [SECONDS]
//   SECONDS: press keypad 5 that long after the start; without it the show plays to its own end
//   --kvm      the host's own processor under KVM (segment limits checked as on a real PC; the host's
//              speed and clock) instead of QEMU's processor model
//   --shift S  one instruction per 2^S ns of the PC's time (default 7: 7.8 million a second)
//   --every S  a screenshot each S seconds from 10 s on (default 1)
//   --keep DIR keep both recordings and the screenshots' moments there (scripts/dos-speed --qemu)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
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
    plan.image = std::filesystem::absolute(argv[at]);
    plan.native_program = std::filesystem::absolute(argv[at + 1]).string();
    if (argc - at == 3) plan.keypad_5_at = std::atof(argv[at + 2]);
    plan.sound_seconds = 0; // all the music both recordings hold
    dostest::QemuShowComparison c;
    try {
        c = dostest::compare_show_in_qemu(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qemu_compare: %s\n", e.what());
        return 1;
    }
    const std::vector<std::string> problems = dostest::show_problems(c);
    std::printf("QEMU run (%s): %.0f s, %s\n",
                plan.kvm ? "the host's processor under KVM" : "QEMU's processor", c.qemu.seconds,
                c.qemu.ended_by_loader ? "ended through the loader" : "did not end by itself");
    std::printf("output: %s\n", c.qemu.output.program.c_str());
    for (const std::string& line : c.qemu.output.report)
        std::printf("test PC: %s\n", line.c_str());
    std::printf("loudest sample in the half second after the exit: %d\n", c.peak_after_exit);
    std::printf("first sound: %.1f s after QEMU started; QEMU recorded %.5f s a second of the host's clock; "
                "screendumps took up to %.0f ms\n",
                c.first_sound, c.recording_pace, c.qemu.longest_screendump_seconds * 1000);
    std::printf(
        "music: drift %+.3f%%, lag wobble %.0f ms, window correlation median %.3f, lowest %.3f over %.1f s\n",
        c.music.clock.drift * 100, c.music.wobble * 1000, c.music.median_correlation,
        c.music.lowest_correlation, c.music.seconds);
    std::printf(
        "screenshots of the show: %d (and %d of the start-up): native pictures %d, flip pictures %d, "
        "colours being written %d; worst %.1f frames late, %d more than two; sound %.1f frames behind "
        "the pictures\n",
        c.pictures.sightings - c.pictures.start_up, c.pictures.start_up, c.pictures.plain, c.pictures.flip,
        c.pictures.mixed, c.pictures.worst_late_frames, c.pictures.over_two_frames,
        c.pictures.sound_lag_frames);
    for (const std::string& problem : problems)
        std::printf("problem: %s\n", problem.c_str());
    std::printf("%s\n", problems.empty() ? "the show as the native show" : "NOT the native show");
    // The row of scripts/dos-speed's table.
    std::printf("| %s | %+.0f ms over %.0f s | %.1f frames; %d of %d screenshots | %d of %d | %d |\n",
                plan.kvm ? "kvm" : std::to_string(plan.icount_shift).c_str(),
                c.music.clock.drift * c.music.seconds * 1000, c.music.seconds, c.pictures.worst_late_frames,
                c.pictures.over_two_frames, c.pictures.plain + c.pictures.flip + c.pictures.mixed,
                c.pictures.plain, c.pictures.sightings - c.pictures.start_up,
                c.pictures.flip + c.pictures.mixed);
    return problems.empty() ? 0 : 1;
}

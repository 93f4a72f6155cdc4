// dos_compare: plays the DOS program's show in DOSBox on a virtual display, captures it as video
// (pictures and sound in emulated time) and holds it against the native program's recording by the DOS
// tests' rules (tests/dos/show_comparison.h); prints what it found, then the row of scripts/dos-speed's
// table, and ends with 0 when the show ended with exit code 0 and its closing line and the pictures and the
// music are the native show's.
//
// usage: dos_compare [--cycles N] [--late-frames F] [--keep DIR] DOS_PROGRAM NATIVE_PROGRAM [SECONDS]
//   SECONDS        press keypad 5 that long after the start; without it the show plays to its own end
//   --cycles N     DOSBox at a fixed N cycles (6,000 ≈ a 386DX-33, 3,750 ≈ a 386SX-25, 2,400 ≈ a 386SX-16)
//                  instead of the shipped configuration's rate, with 632 KiB of conventional memory
//                  (without it: 560 KiB free, as a PC with DOS and drivers loaded has)
//   --late-frames F  a picture may come this many frames after its moment (default 4)
//   --keep DIR     keep the native recording and DOSBox's capture there
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "show/data/messages.h"
#include "support/virtual_display.h"
#include "tests/dos/dosbox_show.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: dos_compare [--cycles N] [--late-frames F] [--keep DIR] DOS_PROGRAM "
                         "NATIVE_PROGRAM [SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    dostest::DosBoxShowPlan plan;
    dostest::PictureRules rules;
    int at = 1;
    for (; at < argc && std::string_view(argv[at]).starts_with("--"); at += 2) {
        const std::string_view option = argv[at];
        if (at + 1 >= argc) return usage();
        const char* value = argv[at + 1];
        if (option == "--cycles")
            plan.cycles = std::atoi(value);
        else if (option == "--late-frames")
            rules.late_frames = std::atof(value);
        else if (option == "--keep")
            plan.keep = value;
        else
            return usage();
    }
    if (argc - at < 2 || argc - at > 3 || plan.cycles < 0 || rules.late_frames <= 0) return usage();
    support::VirtualDisplay x;
    if (x.display().empty()) {
        std::fprintf(stderr, "dos_compare: Xvfb could not start\n");
        return 1;
    }
    plan.dos_program = std::filesystem::absolute(argv[at]).string();
    plan.native_program = std::filesystem::absolute(argv[at + 1]).string();
    plan.display = x.display();
    // DOSBox leaves 632 KiB free; at the shipped rate 71 KiB are taken first.
    if (plan.cycles == 0) plan.reserve_kib = 71;
    if (argc - at == 3) plan.keypad_5_at = std::atof(argv[at + 2]);
    plan.sound_seconds = 0; // all the music both recordings hold
    plan.picture_rules = rules;
    const auto start = std::chrono::steady_clock::now();
    dostest::DosBoxShowComparison c;
    try {
        c = dostest::compare_show_in_dosbox(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dos_compare: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("conventional memory free for the program: %d KiB\n", c.dos.free_kib);
    std::printf("run: %.0f s in all (native recording, DOSBox, comparisons)\n", seconds);
    std::printf("exit code: %d\noutput: %s\n", c.dos.exit_code, c.dos.output.c_str());
    std::printf("capture: %s, %d frames\n", c.capture.string().c_str(), c.capture_frames);
    std::printf(
        "music: drift %+.3f%%, lag wobble %.0f ms, window correlation median %.3f, lowest %.3f over %.1f s\n",
        c.music.clock.drift * 100, c.music.wobble * 1000, c.music.median_correlation,
        c.music.lowest_correlation, c.music.seconds);
    std::printf(
        "pictures: %d changes (%d before the music): native %d, flip %d; native pictures found %d of %d; "
        "worst %.1f frames late, %d more than two; sound %.1f frames behind the pictures\n",
        c.pictures.sightings, c.pictures.start_up, c.pictures.plain, c.pictures.flip, c.pictures.native_found,
        c.pictures.native_expected, c.pictures.worst_late_frames, c.pictures.over_two_frames,
        c.pictures.sound_lag_frames);
    const std::vector<std::string> problems = dostest::show_problems(c);
    for (const std::string& problem : problems)
        std::printf("problem: %s\n", problem.c_str());
    // The row of scripts/dos-speed's table.
    std::printf("| %s | %+.0f ms over %.0f s | %.1f frames; %d of %d found of %d | %d of %d | %d |\n",
                plan.cycles > 0 ? std::to_string(plan.cycles).c_str() : "shipped",
                c.music.clock.drift * c.music.seconds * 1000, c.music.seconds, c.pictures.worst_late_frames,
                c.pictures.over_two_frames, c.pictures.native_found, c.pictures.native_expected,
                c.pictures.plain, c.pictures.sightings - c.pictures.start_up,
                c.pictures.flip + c.pictures.mixed);
    return problems.empty() ? 0 : 1;
}

// dos_compare: plays the DOS program's show in DOSBox on a virtual display, with 560 KiB of conventional
// memory free, and holds it against the native program's recording; prints what it found and ends with 0
// when the show ended with exit code 0, the pictures are equal and the sound's loudness correlates at
// least 0.9.
//
// usage: dos_compare DOS_PROGRAM NATIVE_PROGRAM [SECONDS]
//   SECONDS: press keypad 5 that long after the start; without it the show plays to its own end
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "show/data/messages.h"

#include "support/virtual_display.h"
#include "tests/dos/show_comparison.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: dos_compare DOS_PROGRAM NATIVE_PROGRAM [SECONDS]\n");
        return 2;
    }
    support::VirtualDisplay x;
    if (x.display().empty()) {
        std::fprintf(stderr, "dos_compare: Xvfb could not start\n");
        return 1;
    }
    // DOSBox leaves 632 KiB free; 71 KiB are taken first.
    dostest::ShowPlan plan{
        .dos_program = argv[1], .native_program = argv[2], .display = x.display(), .reserve_kib = 71};
    if (argc == 4) plan.keypad_5_at = std::atof(argv[3]);
    if (plan.keypad_5_at == 0) plan.sound_seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    const dostest::ShowComparison c = dostest::compare_show(plan);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Banner, then the closing line, each without its "$".
    const std::string_view banner = show::data::title_banner, closing = show::data::closing_line;
    const std::string expected_output =
        std::string(banner.substr(0, banner.size() - 1)).append(closing.substr(0, closing.size() - 1));
    std::printf("conventional memory free for the program: %d KiB\n", c.dos.free_kib);
    std::printf("run: %.0f s in all (native recording, DOSBox, comparisons)\n", seconds);
    std::printf("exit code: %d\noutput: %s\n", c.dos.exit_code,
                c.dos.output == expected_output ? "the banner and the closing line" : c.dos.output.c_str());
    std::printf("screenshots: %d, equal to a native picture: %d\n", c.pictures.screenshots,
                c.pictures.matched);
    for (const std::string& name : c.pictures.unmatched)
        std::printf("  not matched: %s\n", name.c_str());
    std::printf("sound: envelope correlation %.3f over %.1f s%s%s\n", c.sound.correlation, c.sound.seconds,
                c.sound.problem.empty() ? "" : "; ", c.sound.problem.c_str());
    const bool ok = c.dos.exit_code == 0 && c.dos.output == expected_output && c.dos.free_kib > 0 &&
                    c.dos.free_kib <= 560 && c.pictures.screenshots > 0 &&
                    c.pictures.matched == c.pictures.screenshots && c.sound.problem.empty() &&
                    c.sound.correlation >= 0.9;
    return ok ? 0 : 1;
}

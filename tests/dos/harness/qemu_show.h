#pragma once
// Holds the DOS program's show on the test PC in QEMU (its own Gravis Ultrasound and VGA models) against
// the native program's recording by the rules of show_comparison.h: each screenshot, placed on the music by
// the sound QEMU had recorded when it was taken, the native picture of its moment; QEMU's music the native
// music on its own clock.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/harness/host_steal.h"
#include "tests/dos/harness/show_comparison.h"
#include "tests/dos/harness/test_pc_run.h"

namespace dostest {

struct QemuShowPlan {
    std::filesystem::path image; // the test PC's disk image with the DOS program
    std::string native_program;  // QELMORLA.EXE of the native build, run in its own folder
    double keypad_5_at = 0;      // seconds after QEMU starts; 0: the show plays to its end
    double sound_seconds = 30;   // 0: as long as both recordings last, up to a second before keypad 5
    int icount_shift = 7;        // one instruction per 2^shift ns of the PC's time
    bool kvm = false;            // the host's processor instead (see QemuPlan)
    double screenshot_every = 1; // seconds, from 10 s on
    // When set, the recordings stay in this folder: QEMU's sound (qemu.wav), its screenshots
    // (shot_N.png) and screenshots.txt, a line for each: its file, the PC's seconds by the instructions
    // run, the bytes of qemu.wav written by then; and the native show's (frames/, native.wav).
    std::filesystem::path keep;
};

struct QemuShowComparison {
    QemuResult qemu;
    double first_sound = -1; // seconds of QEMU's recording before the card's first sound
    // Seconds QEMU recorded per second of the host's clock while the show played (1: it keeps the host's
    // time), from the recording's length at each screenshot; 0 with fewer than two screenshots.
    double recording_pace = 0;
    MusicReport music;
    // Screenshots taken before the card's first sound show the start-up (the BIOS's and the program's
    // text, the fade; under KVM that lasts most of a minute), not the show: they are not compared.
    PictureReport pictures;
    int peak_after_exit = -1; // the loudest sample in the half second after the program ended
    HostSteal host_steal;     // from the start of the native recording to QEMU's end
};
QemuShowComparison compare_show_in_qemu(const QemuShowPlan& plan);

// What keeps the run from being the native show: not ended by itself through the loader with exit code 0,
// other output than the banner and the closing line, the PC not left as found, the card not silent after
// the exit, no extended memory taken from the test PC's XMS stand-in (so no decoded frame drawn), and the
// music's and the pictures' problems. Empty when there is nothing.
std::vector<std::string> show_problems(const QemuShowComparison& comparison);

} // namespace dostest

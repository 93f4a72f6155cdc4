#pragma once
// Holds the DOS program's show on the test PC in QEMU (its own Gravis Ultrasound and VGA models) against
// the native program's recording: every screenshot one of the native pictures at the DAC's 6-bit
// precision, the loudness of QEMU's recorded sound following the native sound's.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/show_comparison.h"
#include "tests/dos/test_pc_run.h"

namespace dostest {

struct QemuShowPlan {
    std::filesystem::path image; // the test PC's disk image with the DOS program
    std::string native_program;  // QELMORLA.EXE of the native build, run in its own folder
    double keypad_5_at = 0;      // seconds after QEMU starts; 0: the show plays to its end
    double sound_seconds = 30;   // 0: as long as both recordings last
    int icount_shift = 7;        // one instruction per 2^shift ns of the PC's time
    bool kvm = false;            // the host's processor instead (see QemuPlan)
    double screenshot_every = 5; // seconds, from 10 s on
    // When set, the recordings stay in this folder: QEMU's sound (qemu.wav), its screenshots
    // (shot_N.png) and screenshots.txt, a line for each: its file, the PC's seconds by the instructions
    // run, the bytes of qemu.wav written by then; and the native show's (frames/, native.wav).
    std::filesystem::path keep;
};

struct QemuShowComparison {
    QemuResult qemu;
    // Screenshots taken before the card's first sound show the start-up (the BIOS's and the program's
    // text, the fade; under KVM that lasts most of a minute), not the show: they are not compared.
    int start_up_screenshots = 0;
    PictureReport pictures;
    SoundReport sound;
    int peak_after_exit = -1; // the loudest sample in the half second after the program ended
};
QemuShowComparison compare_show_in_qemu(const QemuShowPlan& plan);

// What keeps the run from being the native show: not ended through the loader with exit code 0, other
// output than the banner and the closing line, the PC not left as found, the card not silent after the
// exit, no screenshot or one that is neither a native picture nor a flip picture, sound that could not
// be compared or whose envelope correlates below 0.9, no extended memory taken from the test PC's XMS
// stand-in (so no decoded frame drawn). Empty when there is nothing.
std::vector<std::string> show_problems(const QemuShowComparison& comparison);

} // namespace dostest

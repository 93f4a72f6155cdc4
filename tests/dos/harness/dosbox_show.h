#pragma once
// The DOS program's show in DOSBox, captured as video (pictures and sound in emulated time) and held
// against the native program's recording of the same show by the rules of show_comparison.h: every
// picture change at the native picture of its moment, every native picture of the music found, the music
// on its own clock.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/harness/dosbox_run.h"
#include "tests/dos/harness/show_comparison.h"
#include "tests/dos/harness/video_capture.h"

namespace dostest {

struct DosBoxShowPlan {
    std::string dos_program;
    std::string native_program; // QELMORLA.EXE of the native build, run in its own folder
    std::string display;        // a virtual X server
    double keypad_5_at = 0;     // seconds after the program starts; 0: the show plays to its end
    double sound_seconds = 30;  // native music the capture must hold; 0: as much as both hold
    int reserve_kib = 0;        // conventional memory taken before the program starts
    bool extended_memory = true;
    int cycles = 0; // DOSBox's fixed cycle rate (6,000 ≈ a 386DX-33); 0: the shipped configuration's
    PictureRules picture_rules;
    // When set, the recordings stay there: the native show's (frames/, flip_frames/, native.wav) and
    // DOSBox's capture (captures/).
    std::filesystem::path keep;
};

struct DosBoxShowComparison {
    DosBoxResult dos;
    std::filesystem::path capture;
    int capture_frames = 0;
    MusicReport music;
    PictureReport pictures;
    std::string problem; // set when the run or its capture could not be compared at all
};
DosBoxShowComparison compare_show_in_dosbox(const DosBoxShowPlan& plan);

// What keeps the run from being the native show: the capture unreadable, a wrong exit code or output,
// the music's or the pictures' problems. Empty when there is nothing.
std::vector<std::string> show_problems(const DosBoxShowComparison& comparison);

} // namespace dostest

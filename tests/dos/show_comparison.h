#pragma once
// Holds the DOS program's show in DOSBox against the native program's recording of the same show:
// every DOSBox screenshot must be one of the native pictures, and the loudness of the captured sound
// must follow the native sound's.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dos/dosbox_run.h"

namespace dostest {

// A DOS message as the program prints it: without the '$' that ends it for DOS.
inline std::string printed_text(std::string_view message) {
    return std::string(message.substr(0, message.size() - 1));
}

// The rules every comparison of a recording with the native show keeps to, here and in
// scripts/dos_speed_figures.py (through tools/recording_figures): pictures at the DAC's 6 bits, sound from
// its first sample louder than a faint hiss, loudness as the root mean square over short windows.

// A picture (RGB bytes) at the DAC's precision, as one string to look up: DOSBox widens the 6-bit colours
// differently from our VGA.
std::string six_bit_picture(std::span<const std::uint8_t> rgb);

// Where a recording's sound begins and ends (seconds from its start), and its loudness per `step_seconds`
// from the first sound on; first_sound is -1 when the recording cannot be read or holds no sound.
struct Loudness {
    double first_sound = -1;
    double last_sound = -1;
    std::vector<double> envelope;
};
Loudness loudness(const std::filesystem::path& wav, double step_seconds);

// DOSBox widens the DAC's 6-bit colours differently from our VGA, so pictures are compared at 6 bits.
// An emulator whose VGA shows a new start address at once (QEMU's) may be caught between a page flip and
// the colours for the new page: such a screenshot equals one of the native program's flip pictures
// (--flip-frames), when they are given; or, caught while those colours are being written (48 port
// writes, a long moment where each leaves the processor, as under KVM), it shows each pixel of the new
// page under its colour before or after.
struct PictureReport {
    int screenshots = 0;
    int matched = 0;                  // equal to some native picture
    int matched_flip = 0;             // equal to no native picture, but to a flip picture
    int matched_changing_colours = 0; // each pixel as one flip's flip picture or native frame has it
    std::vector<std::string> unmatched;
};
PictureReport compare_screenshots(const std::vector<std::filesystem::path>& screenshots,
                                  const std::filesystem::path& native_frames,
                                  const std::filesystem::path& flip_frames = {});

// Loudness per 50 ms of both recordings from their first sound on, and the correlation of the two over
// `seconds` (0: as long as both last); the DOS program's start-up takes its own time, so the recordings
// are aligned on their first sound, to within the best of ±0.2 s in 10 ms steps.
struct SoundReport {
    double correlation = 0;
    double seconds = 0;  // compared
    int shift_ms = 0;    // the emulator's recording against its first sound, for the best correlation
    std::string problem; // set when the recordings could not be compared
};
SoundReport compare_sound(const std::filesystem::path& dosbox_wav, const std::filesystem::path& native_wav,
                          double seconds);

// Where a recording's first sound lies (louder than a faint hiss), in seconds from its start; -1 when it
// cannot be read or holds none.
double first_sound_seconds(const std::filesystem::path& wav);

// The largest sample (either channel, absolute) in the last `seconds` of a recording; -1 when it cannot
// be read.
int peak_at_end(const std::filesystem::path& wav, double seconds);

// The native program's recording of the show: every picture that changed into work/frames, the page
// flips' pictures under the colours before them into work/flip_frames, the sound into work/native.wav. When
// an emulator's run is ended by keypad 5 after `keypad_5_at` seconds, the native run goes on 20 s longer, to
// cover the emulator's slower start; 0: the whole show.
void record_native_show(const std::string& native_program, double keypad_5_at,
                        const std::filesystem::path& work);

struct ShowComparison {
    DosBoxResult dos;
    PictureReport pictures;
    SoundReport sound;
};

struct ShowPlan {
    std::string dos_program;
    std::string native_program; // QELMORLA.EXE of the native build, run in its own folder
    std::string display;        // a virtual X server
    double keypad_5_at = 0;     // seconds after the program starts; 0: the show plays to its end
    double screenshot_every = 5;
    double first_screenshot = 10;
    double sound_seconds = 30; // 0: as long as both recordings last
    int reserve_kib = 0;       // conventional memory taken before the program starts
    bool extended_memory = true;
};
ShowComparison compare_show(const ShowPlan& plan);

} // namespace dostest

#pragma once
// DOSBox's video capture (an AVI of every frame with the sound, both in emulated time, so a busy host does
// not move them), read through ffmpeg into what the show comparison holds against the native show: the
// sound's loudness and each picture change on the capture's own music clock.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/harness/show_comparison.h"

namespace dostest {

struct VideoCapture {
    double frame_rate = 0;
    int frames = 0;
    Loudness sound;
    // Each change with its key only: a capture's pictures would take gigabytes, and DOSBox's VGA, which
    // takes a new start address at the retrace as a real one does, is never caught between colours.
    std::vector<Sighting> changes;
};
// Throws with a sentence when ffmpeg cannot read the capture or it holds no sound; `work` takes the sound.
VideoCapture read_video_capture(const std::filesystem::path& avi, const std::filesystem::path& work);

// DOSBox starts a new capture file at each video mode: the show's is the largest in `folder`; empty when
// there is none.
std::filesystem::path largest_capture(const std::filesystem::path& folder);

} // namespace dostest

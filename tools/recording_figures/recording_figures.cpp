// recording_figures: the comparison rules of the DOS tests (tests/dos/show_comparison.h) for
// scripts/dos_speed_figures.py, so that the script and the tests measure a recording the same way.
//
// usage: recording_figures sound WAV STEP_SECONDS
//          "first_sound S", "last_sound S", then the loudness per STEP_SECONDS from the first sound,
//          one value a line; exit code 1 when the recording cannot be read or holds no sound
//        recording_figures pictures < RGB
//          for each 320x200 RGB picture on standard input, one line: the key of the picture at the
//          DAC's 6 bits (equal keys, equal pictures)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dos/show_comparison.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: recording_figures sound WAV STEP_SECONDS | recording_figures pictures < RGB\n");
    return 2;
}

int sound(const char* wav, const char* step) {
    const double step_seconds = std::atof(step);
    if (step_seconds <= 0) return usage();
    const dostest::Loudness figures = dostest::loudness(wav, step_seconds);
    if (figures.first_sound < 0) {
        std::fprintf(stderr, "recording_figures: %s cannot be read or holds no sound\n", wav);
        return 1;
    }
    std::printf("first_sound %.6f\nlast_sound %.6f\n", figures.first_sound, figures.last_sound);
    for (const double value : figures.envelope)
        std::printf("%.3f\n", value);
    return 0;
}

int pictures() {
    constexpr std::size_t picture_bytes = 320 * 200 * 3;
    std::vector<std::uint8_t> rgb(picture_bytes);
    while (std::fread(rgb.data(), 1, picture_bytes, stdin) == picture_bytes)
        std::printf("%016zx\n", std::hash<std::string>{}(dostest::six_bit_picture(rgb)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "sound" && argc == 4) return sound(argv[2], argv[3]);
    if (command == "pictures" && argc == 2) return pictures();
    return usage();
}

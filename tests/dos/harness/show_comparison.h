#pragma once
// The rules that hold a recording of the DOS program's show (DOSBox's video capture, QEMU's screenshots
// beside its sound recording) against the native program's recording of the same show. Every picture is
// placed on the music, by the sound its emulator recorded up to it, and held to the native picture of
// that moment; the music itself is held to the native music on its own clock, its drift apart from its
// loudness. One home for these rules: the DOSBox, QEMU and KVM tests and the front end show_compare
// (scripts/dos-compare, qemu-compare and dos-speed) all judge with them.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dostest {

// A DOS message as the program prints it: without the '$' that ends it for DOS.
inline std::string printed_text(std::string_view message) {
    return std::string(message.substr(0, message.size() - 1));
}

// The native VGA's frames in mode 0Dh (machine/vga/vga_modes.h): the native pictures are numbered by them.
inline constexpr double native_frame_rate = 70.086;

// A picture at the DAC's 6 bits, as every emulator's picture is compared: DOSBox and QEMU widen the 6-bit
// colours differently from our VGA. `pixels` holds one byte per colour component; `key` tells two
// pictures apart without their pixels (equal keys, equal pictures).
struct Picture {
    std::uint64_t key = 0;
    std::string pixels;
};
Picture six_bit_picture(std::span<const std::uint8_t> rgb);
// A PNG at 6 bits (a show picture is 320x200; any other size is a text mode's); false when it cannot be read.
bool read_six_bit_picture(const std::filesystem::path& png, Picture& picture);

// Loudness of a recording: the root mean square per `step` seconds from its first sound (the first sample
// louder than a faint hiss) on.
struct Loudness {
    double first_sound = -1; // seconds from the recording's start; -1: unreadable or silent
    double last_sound = -1;
    double step = 0;
    std::vector<double> envelope;
};
Loudness loudness(const std::filesystem::path& wav, double step_seconds);
inline constexpr double loudness_step = 0.01; // fine enough to measure a lag to 10 ms

// The native show: each picture change by its frame, the page flips' pictures (the new page under the
// colours before it, which a VGA that shows a new start address at once shows until the colours come), and
// its music.
struct NativeShow {
    struct Shown {
        int frame = 0;   // from this frame on, until the next change
        Picture picture; // its pixels left out when it was read from `file`: a show's take gigabytes
        std::filesystem::path file;
    };
    std::vector<Shown> pictures; // in order of their frames
    std::vector<Shown> flips;    // the flip picture of the flip at `frame`, whose native picture it precedes
    Loudness music;
    // Seconds of the music at a native frame, and back.
    double music_seconds(double frame) const { return frame / native_frame_rate - music.first_sound; }
    double frame_at(double music_seconds) const {
        return (music_seconds + music.first_sound) * native_frame_rate;
    }
    // Seconds of the music at which the native recording ends: the program's exit, a few milliseconds
    // after it left the show's video mode.
    double end_seconds() const { return static_cast<double>(music.envelope.size()) * music.step; }
};
// From the native program's --frames, --flip-frames and --wav; throws with a sentence when one cannot be
// read.
NativeShow read_native_show(const std::filesystem::path& frames, const std::filesystem::path& flip_frames,
                            const std::filesystem::path& wav);

// How an emulator's music runs against the native music: at `seconds` of the native music (from its first
// sound) the recording plays what the native recording plays there, `lag_at(seconds)` seconds later (from
// the recording's own first sound). A recorder that drops samples steadily, or a program whose timer runs
// slow, shows as a drift.
struct MusicClock {
    double lag = 0;   // seconds, at the first sound
    double drift = 0; // seconds of lag gained per second of music (0.01: the recording runs 1% slow)
    // The lags as measured along the recording (seconds of native music, lag), in order; between and
    // beyond them the recording is placed by the nearest, so that a picture is held to the music played
    // around it even where the tempo wavered. Empty: by the straight line alone.
    std::vector<std::pair<double, double>> measured;
    double line_at(double native_seconds) const { return lag + drift * native_seconds; }
    double lag_at(double native_seconds) const;
    double native_seconds(double recorded_seconds) const;
};

// The music of a recording against the native music. Its lag is measured in short windows along the whole
// recording, each near the one before; a straight line through those lags is the recording's clock (its
// slope the drift). The recording, put on the native music's clock by that line, is then correlated with
// it window by window, each window at its best lag within `wobble_limit` of the line.
struct MusicReport {
    MusicClock clock;
    double seconds = 0; // of native music compared
    std::vector<double> window_correlations;
    double median_correlation = 0;
    double lowest_correlation = 0;
    double wobble = 0;                 // seconds: the largest distance of a short window's lag from the line
    std::vector<std::string> problems; // each a sentence; empty when the music is the native music
};
struct MusicRules {
    double lag_window_seconds = 4; // short, so that a drift of a few per cent smears it little
    double search_seconds = 0.5;   // the first window's lag is looked for within this either way
    double follow_seconds = 0.2;   // each later window's, within this of the window before
    double window_seconds = 10;    // the loudness correlated at once
    double drift_limit = 0.004;    // show_comparison.cpp says why each limit is what it is
    double wobble_limit = 0.15;
    double median_limit = 0.9;
    double lowest_limit = 0.6;
};
// Under KVM QEMU's recorder keeps the host's clock (1.00000 s recorded a second), but the PC's timer does
// not quite: the music's lag grows for minutes and then jumps back by some 60 ms, as KVM delivers the timer
// interrupts it held back at once (measured: 45 ms off the line in one whole show on an idle machine, 166 ms
// in another). The lag may wander this far there.
inline constexpr double host_clock_wobble_limit = 0.5;
// And a picture placed by the music around such a jump may seem that much (4 frames) later than it is.
inline constexpr double host_clock_late_frames = 8;

// `recorded_seconds`: how much native music the recording must cover (0: as much as both hold).
MusicReport compare_music(const Loudness& recording, const Loudness& native, double recorded_seconds,
                          const MusicRules& rules = {});

// A picture an emulator showed: a screenshot at a moment, or a change in a video capture that lasted from
// its moment to the next change. `seconds` is on the recording's own clock, from its first sound.
struct Sighting {
    std::string name; // for the report: the screenshot's file, or the capture's frame
    double seconds = 0;
    Picture picture;
    bool change = false; // a video capture's change (its appearance is timed) rather than a screenshot
    double frames = 0;   // a change's: how long it lasted, in native frames
};

struct PictureRules {
    // A picture may appear or stay up to this many frames after its native moment. Measured: DOSBox at a
    // 386SX-16's 2,400 cycles shows pictures up to 3.1 frames after the earliest; QEMU's screenshots are
    // placed by the sound recorded by then, written in blocks of about 10 ms (a frame); see
    // show_comparison.cpp.
    double late_frames = 4;
    // The recording's sound may trail its pictures (the card sounds what it mixed a little later than the
    // program set it up): by as much as this, measured 4 to 6 frames under QEMU.
    double sound_lag_limit_frames = 8;
    // At least this share of the screenshots must be plain native pictures, not a flip's.
    double plain_share = 0.5;
    // A flip's picture lasts until the colours come at the next retrace, or one more when the show loop's
    // poll misses the short retrace pulse under a timer interrupt.
    double flip_frames = 2;
};

struct PictureReport {
    int sightings = 0;
    int start_up = 0; // before the first sound: the BIOS's and the program's start-up, not compared
    int at_exit = 0;  // at the native show's end: perhaps the program's exit, not compared
    int plain = 0;    // the native picture of its moment
    int flip = 0;     // the flip picture of a flip at its moment
    int mixed = 0;    // caught while the colours of a flip at its moment were being written
    double sound_lag_frames = 0; // how far the recording's sound trails its pictures, from the earliest
    double worst_late_frames = 0;
    int over_two_frames = 0;
    int native_expected = 0; // changes only: the native pictures the capture's stretch of music holds
    int native_found = 0;
    std::vector<std::string> problems; // each a sentence; empty when the pictures are the native show's
    int of_the_show() const { return sightings - start_up - at_exit; }
};
// `covered_seconds`: with changes, the native music whose every picture must be found among them.
PictureReport judge_pictures(const NativeShow& native, const MusicClock& clock,
                             const std::vector<Sighting>& sightings, double covered_seconds = 0,
                             const PictureRules& rules = {});

// The music's and the pictures' problems, each behind what it is about, after `problems`.
void append_problems(std::vector<std::string>& problems, const MusicReport& music,
                     const PictureReport& pictures);

// The largest sample (either channel, absolute) in the last `seconds` of a recording; -1 when it cannot
// be read.
int peak_at_end(const std::filesystem::path& wav, double seconds);

// The native program's recording of the show: every picture that changed into work/frames, the page
// flips' pictures under the colours before them into work/flip_frames, the sound into work/native.wav. When
// an emulator's run is ended by keypad 5 after `keypad_5_at` seconds, the native run goes on 20 s longer, to
// cover the emulator's slower start; 0: the whole show.
void record_native_show(const std::string& native_program, double keypad_5_at,
                        const std::filesystem::path& work);
NativeShow read_native_show(const std::filesystem::path& work);

} // namespace dostest

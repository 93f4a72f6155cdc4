/*
 * Turns a DOSBox AVI capture into a VideoCapture. ffprobe gives the frame rate. ffmpeg writes the
 * sound to a WAV in `work`, and that file's loudness and first sound are measured. A second ffmpeg
 * run then streams every frame as raw 320x200 RGB through a pipe. Each frame is reduced to its
 * 6-bit picture and kept only when its key differs from the last kept one, timed from the first
 * sound. The frame rate and first sound must be known before decoding, since every kept change's
 * seconds are derived from both; largest_capture picks the show's file among the captures.
 */
#include "tests/dos/harness/video_capture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/child_process.h"

// The process's environment, handed unchanged to ffmpeg so that posix_spawnp's PATH lookup can
// find it.
extern char** environ;

namespace dostest {

namespace fs = std::filesystem;

namespace {

// One decoded frame: 320x200 pixels of three bytes, 192000 bytes, the amount the read loop gathers
// before handing a frame on.
constexpr std::size_t picture_bytes = 320 * 200 * 3;

// The capture's frame rate, as ffprobe gives it ("70086/1000").
double frame_rate(const fs::path& avi) {
    const support::ChildRun probe =
        support::run_child({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=r_frame_rate", "-of", "csv=p=0", avi.string()},
                           ".");
    // Exit code 127 from the child is taken as ffprobe not being found, so the message points at
    // setup instead of quoting its error output.
    if (probe.exit_code == 127)
        throw std::runtime_error("ffprobe is not installed (scripts/setup installs it)");
    // The numerator is read up to the slash and the denominator after it: "70086/1000" gives 70086
    // / 1000 = 70.086. A rate without a slash is taken as over 1, and text that atof cannot read
    // gives 0, which the check below rejects.
    const std::size_t slash = probe.out.find('/');
    const double numerator = std::atof(probe.out.c_str()),
                 denominator = slash == std::string::npos ? 1 : std::atof(probe.out.c_str() + slash + 1);
    if (probe.exit_code != 0 || numerator <= 0 || denominator <= 0)
        throw std::runtime_error("ffprobe cannot read the capture " + avi.string() + ": " + probe.err);
    return numerator / denominator;
}

// Every frame of the capture at 320x200 (DOSBox captures the VGA's own picture; a doubled one is taken
// back to its pixels), handed to `each` as RGB bytes; ffmpeg's pictures come through a pipe, as a whole
// show's would fill gigabytes of disk.
template <typename Each> void decode_frames(const fs::path& avi, Each each) {
    int pipe_ends[2];
    // O_CLOEXEC keeps both ends out of the child; only the write end reaches ffmpeg, as its
    // standard output, through the dup2 action.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for ffmpeg");
    std::vector<std::string> arguments = {
        "ffmpeg", "-v",       "error",    "-i",    avi.string(), "-vf", "scale=320:200:flags=neighbor",
        "-f",     "rawvideo", "-pix_fmt", "rgb24", "-"};
    std::vector<char*> argv;
    // posix_spawnp takes mutable, null-terminated char pointers; these point into `arguments`,
    // which must outlive the spawn.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    // Standard input from /dev/null, so ffmpeg never reads the test's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        throw std::runtime_error("ffmpeg is not installed (scripts/setup installs it)");
    }
    std::vector<std::uint8_t> rgb(picture_bytes);
    std::size_t filled = 0;
    for (;;) {
        // A read may return part of a frame: `filled` tracks how much has arrived, and each read
        // asks only for the rest. A trailing partial frame at end of file, or anything after a
        // read error, is dropped.
        const ssize_t got = ::read(pipe_ends[0], rgb.data() + filled, picture_bytes - filled);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled == picture_bytes) {
            each(rgb);
            filled = 0;
        }
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status is only checked after the pipe is drained, so a failed decode throws even
    // when some frames were already handed on.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ffmpeg could not decode the capture " + avi.string());
}

} // namespace

VideoCapture read_video_capture(const fs::path& avi, const fs::path& work) {
    VideoCapture capture;
    capture.frame_rate = frame_rate(avi);
    const fs::path wav = work / "capture.wav";
    const support::ChildRun sound =
        support::run_child({"ffmpeg", "-v", "error", "-y", "-i", avi.string(), "-vn", "-ac", "2", "-ar",
                            "44100", "-c:a", "pcm_s16le", wav.string()},
                           ".");
    if (sound.exit_code != 0)
        throw std::runtime_error("ffmpeg cannot take the sound out of " + avi.string() + ": " + sound.err);
    capture.sound = loudness(wav, loudness_step);
    if (capture.sound.first_sound < 0)
        throw std::runtime_error("the capture " + avi.string() + " holds no sound");
    // The native frames one capture frame spans. Each decoded frame adds this to the change on
    // screen, so a change's `frames` grows with the capture frames it stays shown.
    const double native_frames_per_frame = native_frame_rate / capture.frame_rate;
    decode_frames(avi, [&](const std::vector<std::uint8_t>& rgb) {
        // `frames` counts every decoded frame, kept or not; `frame` is this one's index from 0.
        const int frame = capture.frames++;
        Picture picture = six_bit_picture(rgb);
        // The change on screen so far is credited with this frame before deciding whether this
        // frame starts a new change.
        if (!capture.changes.empty()) capture.changes.back().frames += native_frames_per_frame;
        if (!capture.changes.empty() && capture.changes.back().picture.key == picture.key) return;
        // Pixels are dropped once the key is taken, so only keys stay in memory over the whole
        // show.
        picture.pixels.clear();
        // Seconds on the sound's clock: at 70.086 frames per second, frame 701 is 10.0 s into the
        // capture, and with the first sound at 2.5 s the change is placed at 7.5 s.
        capture.changes.push_back({.name = "capture frame " + std::to_string(frame),
                                   .seconds = frame / capture.frame_rate - capture.sound.first_sound,
                                   .picture = std::move(picture),
                                   .change = true,
                                   .frames = 0});
    });
    // Sound but no whole frame is an error, not an empty result.
    if (capture.frames == 0) throw std::runtime_error("the capture " + avi.string() + " holds no picture");
    return capture;
}

fs::path largest_capture(const fs::path& folder) {
    fs::path largest;
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Only .avi entries count, and a file must be strictly larger to replace the one held, so
        // among equal sizes the first in directory order stays. With no .avi, the empty default
        // path is returned.
        if (entry.path().extension() != ".avi" || entry.file_size() <= size) continue;
        largest = entry.path();
        size = entry.file_size();
    }
    return largest;
}

} // namespace dostest

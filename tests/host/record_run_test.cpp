// QELMORLA.EXE recording video, failing to, and playing in a window under a virtual X server, run as a
// user would run it. The recordings are short (the show ends early by its key) and small.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/child_process.h"
#include "support/missing_tool.h"
#include "support/virtual_display.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

const std::string exe = QELMORLA_EXE_PATH;
const std::string build_dir = fs::path(QELMORLA_EXE_PATH).parent_path().string();
// Keypad 5 three seconds in ends the show early.
const std::string end_early = "4c@3";

bool installed(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

class RecordRun : public test_support::TempFolderTest {
  protected:
    // key=value lines of ffprobe, per stream type ("video", "audio") and for the container ("format").
    static std::map<std::string, std::map<std::string, std::string>> probe(const std::string& file) {
        const auto result = support::run_child(
            {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
             "stream=codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,duration:format=duration",
             "-of", "default=noprint_wrappers=0", file},
            ".");
        std::map<std::string, std::map<std::string, std::string>> sections;
        std::istringstream lines(result.out);
        std::map<std::string, std::string> current;
        for (std::string line; std::getline(lines, line);) {
            if (line == "[/STREAM]") {
                sections[current["codec_type"]] = current;
                current.clear();
            } else if (line == "[/FORMAT]") {
                sections["format"] = current;
                current.clear();
            } else if (const auto equals = line.find('='); equals != std::string::npos) {
                current[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return sections;
    }

    static double rate(const std::string& fraction) {
        const auto slash = fraction.find('/');
        if (slash == std::string::npos) return 0;
        const double denominator = std::atof(fraction.c_str() + slash + 1);
        return denominator > 0 ? std::atof(fraction.c_str()) / denominator : 0;
    }
};

TEST_F(RecordRun, EachFormatHoldsVideoAt70086HzAndSoundOfTheRunsLength) {
    if (!installed("/usr/bin/ffmpeg") || !installed("/usr/bin/ffprobe")) QELMORLA_MISSING_TOOL("ffmpeg");
    const struct {
        std::string file, video, audio;
    } cases[] = {{"show.mp4", "h264", "aac"}, {"show.mkv", "ffv1", "flac"}, {"show.webm", "vp9", "opus"}};
    for (const auto& c : cases) {
        const std::string trace = path(c.file + ".jsonl");
        const auto result = support::run_child({exe, "--record", path(c.file), "--record-size", "320x240",
                                                "--keys", end_early, "--trace", trace},
                                               build_dir);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_NE(result.err.find("recorded " + path(c.file) + ": 3.6 s of show in "), std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(path(c.file) + ".part"));

        auto streams = probe(path(c.file));
        ASSERT_EQ(streams.count("video"), 1u) << c.file;
        EXPECT_EQ(streams["video"]["codec_name"], c.video);
        EXPECT_EQ(streams["video"]["width"], "320");
        EXPECT_EQ(streams["video"]["height"], "240");
        // Every frame lies on the 70.086 Hz grid; the containers that carry a frame rate give it.
        EXPECT_NEAR(rate(streams["video"]["r_frame_rate"]), 70.086, 0.001) << c.file;
        EXPECT_EQ(streams["audio"]["codec_name"], c.audio);

        // The run lasted until the machine's exit event; the sound lasts as long (to a few ms: the
        // encoders work in blocks of samples), and so does the whole file.
        std::ifstream in(trace);
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        const double run_seconds = std::atof(last.c_str() + last.find(':') + 1) / 1e6;
        ASSERT_GT(run_seconds, 3.0) << last;
        const std::string audio_duration = streams["audio"]["duration"] != "N/A"
                                               ? streams["audio"]["duration"]
                                               : streams["format"]["duration"];
        EXPECT_NEAR(std::atof(audio_duration.c_str()), run_seconds, 0.03) << c.file;
        EXPECT_NEAR(std::atof(streams["format"]["duration"].c_str()), run_seconds, 0.03) << c.file;
    }
}

TEST_F(RecordRun, MissingEncoderFailsAtOnceWithoutAFile) {
    const auto result = support::run_child({exe, "--record", path("show.mp4"), "--keys", end_early},
                                           build_dir, {"PATH=" + path("nowhere")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "") << "the show never started";
    EXPECT_EQ(result.err,
              "QELMORLA.EXE: cannot start ffmpeg: No such file or directory (it comes with the Debian "
              "package ffmpeg)\n");
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(RecordRun, EncoderThatFailsLeavesNoFileAndSaysWhy) {
    // A stand-in for ffmpeg that gives up at once, as one would on a full disk.
    fs::create_directories(dir_ / "bin");
    const fs::path fake = dir_ / "bin" / "ffmpeg";
    std::ofstream(fake) << "#!/bin/sh\necho 'No space left on device' >&2\nexit 1\n";
    fs::permissions(fake, fs::perms::owner_all);
    const auto result = support::run_child({exe, "--record", path("show.mp4"), "--keys", end_early},
                                           build_dir, {"PATH=" + (dir_ / "bin").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "QELMORLA.EXE: cannot record " + path("show.mp4") +
                              ": ffmpeg failed (exit code 1): No space left on device\n");
    EXPECT_FALSE(fs::exists(path("show.mp4")));
    EXPECT_FALSE(fs::exists(path("show.mp4.part")));
}

TEST_F(RecordRun, UnwritableFolderIsRefusedBeforeTheShow) {
    const auto result = support::run_child({exe, "--record", path("missing/show.mp4")}, build_dir);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "QELMORLA.EXE: cannot create " + path("missing/show.mp4.part") +
                              ": No such file or directory\n");
}

TEST_F(RecordRun, HeadlessStatsHaveNoSoundDeviceToMeasure) {
    const auto result = support::run_child({exe, "--headless", "--stats", "--cpu", "8086"}, build_dir);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_TRUE(result.err.starts_with("stats: ")) << result.err;
    EXPECT_NE(result.err.find(" frames, 0 underruns, audio/picture offset n/a, CPU "), std::string::npos)
        << result.err;
}

TEST_F(RecordRun, WindowTracesWhenEachFrameWasShownAndWhatWasHeard) {
    support::VirtualDisplay x;
    if (x.display().empty()) QELMORLA_MISSING_TOOL("Xvfb");
    // Through the renderer, and on the CPU into the window's pixels (which the virtual display's
    // software renderer also makes the automatic choice).
    for (const std::string drawing : {"gpu", "cpu"}) {
        SCOPED_TRACE(drawing);
        const std::string trace = path("window_" + drawing + ".jsonl");
        // Under the leak checker: the libraries behind a window (the desktop bus, the GL driver) keep data
        // to the end of the process by design, some in modules already unloaded by then. The headless runs
        // check the program's own memory.
        const auto result = support::run_child(
            {exe, "--keys", "4c@2", "--stats", "--trace", trace, "--drawing", drawing}, build_dir,
            {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        // Sound and picture were measured against each other (how well depends on the host's load).
        EXPECT_NE(result.err.find(" underruns, audio/picture offset mean "), std::string::npos) << result.err;

        std::ifstream in(trace);
        int frames = 0;
        long previous_wall = -1;
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"event\":\"frame\"") == std::string::npos) continue;
            ++frames;
            const auto wall = line.find("\"wall_us\":");
            ASSERT_NE(wall, std::string::npos) << line;
            ASSERT_NE(line.find("\"audio_us\":"), std::string::npos) << line;
            const long wall_us = std::atol(line.c_str() + wall + 10);
            EXPECT_GE(wall_us, previous_wall) << "frames are shown in order: " << line;
            previous_wall = wall_us;
        }
        EXPECT_GT(frames, 140) << "two seconds at 70 Hz";
    }
}

} // namespace

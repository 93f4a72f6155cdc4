/*
 * Checks the writers that turn a run into files, and the audio timeline that feeds them. WavWriter
 * and the PNG writers write under a .part name, so a file that is unfinished, fails or is refused
 * leaves nothing under its final name. AudioTimeline lays interleaved stereo chunks onto a fixed
 * grid of audio samples by their virtual time: it fills gaps with silence, drops overlap and holds
 * samples of other rates. TraceWriter emits one JSON object per line, and Recorder with
 * ShowVideoSink ties that trace to PNG frame files named by frame number.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/files/frame_writer.h"
#include "host/files/png_writer.h"
#include "host/files/recorder.h"
#include "host/files/trace_writer.h"
#include "host/files/wav_writer.h"
#include "sound/audio_timeline.h"
#include "support/file_contents.h"
#include "support/png_file.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;
using machine::Ticks;
// This is the number of ticks in one sample of the audio grid. The timeline tests place chunks at
// whole multiples of it.
constexpr Ticks sample = machine::units_per_audio_sample;

using TempDir = test_support::TempFolderTest;

// Reads four little-endian bytes from the string, starting with the most significant one at byte
// at + 3.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
    return v;
}
std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1])
                                                                             << 8);
}

using WavWriterTest = TempDir;

TEST_F(WavWriterTest, HeaderCarriesFormatAndSizesAndDataFollowsLittleEndian) {
    const std::string file = path("out.wav");
    host::WavWriter wav;
    ASSERT_TRUE(wav.open(file));
    const std::vector<std::int16_t> first{1, -1, 0x1234, -32768};
    const std::vector<std::int16_t> second{32767, 2};
    wav.write(first);
    // Samples go to a temporary file until finish, as the absent .part file afterwards also shows.
    EXPECT_FALSE(fs::exists(file)) << "the final name appears only when the file is complete";
    wav.write(second);
    ASSERT_TRUE(wav.finish()) << wav.error();
    EXPECT_FALSE(fs::exists(file + ".part"));

    const std::string bytes = support::file_contents(file);
    // Six 16-bit samples make 12 bytes of data after the header.
    ASSERT_EQ(bytes.size(), host::wav_header_bytes + 12);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own eight bytes.
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1); // PCM
    EXPECT_EQ(le16(bytes, 22), 2); // stereo
    EXPECT_EQ(le32(bytes, 24), 44100u);
    // The byte rate is 44100 frames × 2 channels × 2 bytes.
    EXPECT_EQ(le32(bytes, 28), 44100u * 4);
    EXPECT_EQ(le16(bytes, 32), 4);
    EXPECT_EQ(le16(bytes, 34), 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 12u);
    const std::vector<std::int16_t> expected{1, -1, 0x1234, -32768, 32767, 2};
    // Samples start at byte 44, right after the data chunk's size, and keep their sign when read
    // back.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(le16(bytes, 44 + 2 * i)), expected[i]) << "sample " << i;
}

// A writer destroyed without finish removes its temporary file. A folder that does not exist makes
// open fail with a message.
TEST_F(WavWriterTest, AnUnfinishedOrFailedFileLeavesNothingBehind) {
    {
        host::WavWriter wav;
        ASSERT_TRUE(wav.open(path("gone.wav")));
        wav.write(std::vector<std::int16_t>{1, 2});
    }
    EXPECT_TRUE(fs::is_empty(dir_));

    host::WavWriter wav;
    EXPECT_FALSE(wav.open(path("no/such/folder/x.wav")));
    EXPECT_FALSE(wav.error().empty());
}

// Collects what a timeline writes.
struct Collected : sound::AudioTimeline::Output {
    std::vector<std::int16_t> samples;
    void write(std::span<const std::int16_t> stereo) override {
        samples.insert(samples.end(), stereo.begin(), stereo.end());
    }
};

// Frames 0–1 are silence, and the first chunk fills frames 2–3. The second chunk starts at frame
// 3, so only (30, 31) lands, at frame 4. Frame 5 is silence and (50, 51) is frame 6. Padding to 9
// adds frames 7 and 8, nine frames in all.
TEST(AudioTimeline, PlacesChunksByVirtualTime) {
    Collected out;
    sound::AudioTimeline timeline(out);
    // Starts two samples late: silence first. Then an overlapping chunk: its first sample is dropped.
    timeline.add(2 * sample, machine::audio_rate, std::vector<std::int16_t>{10, 11, 20, 21});
    timeline.add(3 * sample, machine::audio_rate, std::vector<std::int16_t>{99, 99, 30, 31});
    // A gap of one sample, then padding to the end of the run.
    timeline.add(6 * sample, machine::audio_rate, std::vector<std::int16_t>{50, 51});
    timeline.pad_until(9 * sample);
    const std::vector<std::int16_t> expected{0, 0, 0, 0, 10, 11, 20, 21, 30, 31, 0, 0, 50, 51, 0, 0, 0, 0};
    EXPECT_EQ(out.samples, expected);
    EXPECT_EQ(timeline.frames_written(), 9u);
}

TEST(AudioTimeline, HoldsSamplesOfOtherRatesOntoTheGrid) {
    Collected out;
    sound::AudioTimeline timeline(out);
    // 22,050 Hz: every input sample covers two grid points.
    timeline.add(0, machine::Rate{22050, 1}, std::vector<std::int16_t>{1, -1, 2, -2, 3, -3});
    const std::vector<std::int16_t> expected{1, -1, 1, -1, 2, -2, 2, -2, 3, -3, 3, -3};
    EXPECT_EQ(out.samples, expected);
}

// The card's rate with 32 voices is 19,293.75 Hz. Its 19,294 samples last a little over a second, so they
// reach into the grid's 44,101st point, which holds the last of them; at 19,294 Hz they would end on the
// second.
TEST(AudioTimeline, TakesTheCardsRateExactly) {
    Collected out;
    sound::AudioTimeline timeline(out);
    constexpr int frames = 19'294;
    std::vector<std::int16_t> chunk;
    for (int k = 0; k < frames; ++k)
        chunk.insert(chunk.end(), {static_cast<std::int16_t>(k), static_cast<std::int16_t>(-k)});
    // At 617,400 / 32 Hz each card sample spans 44,100 / 19,293.75 = 16/7 grid points, so grid
    // point g holds card sample ⌊7g / 16⌋. Point 44,100 gives 19,293.75, which is the last sample.
    timeline.add(0, machine::Rate{617'400, 32}, chunk);
    ASSERT_EQ(timeline.frames_written(), 44'101u);
    EXPECT_EQ(out.samples[2 * 44'100], frames - 1);
    EXPECT_EQ(out.samples[2 * 44'100 + 1], 1 - frames);
    // Grid point 44,089 lies 15/16 of the way through card sample 19,288 (44,089 × 7 / 16); at 19,294 Hz
    // it would already be in the next.
    EXPECT_EQ(out.samples[2 * 44'089], 19'288);
}

// While held, chunks and padding write nothing. begin_at sets the first grid point, so the (8, 8)
// frame at 999 falls before it and is dropped. (9, 9) lands at 1000, and padding to 1002 adds one
// silent frame.
TEST(AudioTimeline, CanBeginLaterThanPowerOn) {
    Collected out;
    sound::AudioTimeline timeline(out);
    timeline.hold();
    timeline.add(0, machine::audio_rate, std::vector<std::int16_t>{7, 7, 7, 7});
    timeline.pad_until(100 * sample);
    EXPECT_TRUE(out.samples.empty());
    timeline.begin_at(1000 * sample);
    timeline.add(999 * sample, machine::audio_rate, std::vector<std::int16_t>{8, 8, 9, 9});
    timeline.pad_until(1002 * sample);
    const std::vector<std::int16_t> expected{9, 9, 0, 0};
    EXPECT_EQ(out.samples, expected);
}

using TraceWriterTest = TempDir;

// Ticks become t_us in whole microseconds, and an event's names pair with its values. Quotes and
// backslashes in names and keys are escaped, while raw inserts its text as given.
TEST_F(TraceWriterTest, WritesOneJsonObjectPerLine) {
    const std::string file = path("t.json");
    {
        host::TraceWriter trace;
        ASSERT_TRUE(trace.open(file));
        trace.frame(machine::units_per_second / 2, 35, true);
        trace.frame(machine::units_per_second, 70, false);
        trace.event(3 * machine::units_per_second + machine::microseconds(7),
                    machine::TraceEvent{"position", {"order", "row"}, {2, 17}, 2});
        trace.event(0, machine::TraceEvent{"palette", {}, {}, 0});
        trace.event(machine::microseconds(1), machine::TraceEvent{"we\"ird", {"x\\"}, {-5}, 1});
        host::JsonLine row(machine::microseconds(42));
        row.field("order", 1).key("ch").raw("[]");
        trace.line(row);
        ASSERT_TRUE(trace.finish());
    }
    EXPECT_EQ(support::file_contents(file),
              "{\"t_us\":500000,\"event\":\"frame\",\"n\":35,\"changed\":true}\n"
              "{\"t_us\":1000000,\"event\":\"frame\",\"n\":70,\"changed\":false}\n"
              "{\"t_us\":3000007,\"event\":\"position\",\"order\":2,\"row\":17}\n"
              "{\"t_us\":0,\"event\":\"palette\"}\n"
              "{\"t_us\":1,\"event\":\"we\\\"ird\",\"x\\\\\":-5}\n"
              "{\"t_us\":42,\"order\":1,\"ch\":[]}\n");
}

// Numbers are zero-padded to six digits, so names sort in frame order up to 999,999. Larger
// numbers keep all their digits.
TEST(FrameNames, SortByFrameNumber) {
    EXPECT_EQ(host::frame_file_name(0), "000000.png");
    EXPECT_EQ(host::frame_file_name(123), "000123.png");
    EXPECT_EQ(host::frame_file_name(999999), "999999.png");
    EXPECT_EQ(host::frame_file_name(1234567), "1234567.png");
}

using PictureTest = TempDir;

// Of the three frames only the first is marked changed and has pixels, so it alone becomes
// 000001.png. That file lands in a folder two levels deep that did not exist before. The trace
// still gets one line per frame.
TEST_F(PictureTest, OnlyChangedFramesWithPixelsBecomeFiles) {
    host::Recorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open({"", path("frames/deep"), path("t.json")}, error)) << error;
    host::ShowVideoSink sink(recorder.trace(), recorder.pictures(), nullptr);
    EXPECT_TRUE(sink.wants_pixels());

    std::vector<std::uint8_t> rgb(4 * 2 * 3, 0x80);
    sink.frame({1, 10, true, 4, 2, rgb});
    sink.frame({2, 20, false, 4, 2, rgb});
    sink.frame({3, 30, true, 0, 0, {}});
    ASSERT_TRUE(recorder.finish(40, error)) << error;
    EXPECT_TRUE(fs::exists(path("frames/deep/000001.png")));
    EXPECT_FALSE(fs::exists(path("frames/deep/000002.png")));
    EXPECT_FALSE(fs::exists(path("frames/deep/000003.png")));
    std::string trace = support::file_contents(path("t.json"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3) << "every frame is traced, changed or not";

    host::Recorder plain;
    ASSERT_TRUE(plain.open({}, error));
    EXPECT_FALSE(host::ShowVideoSink(plain.trace(), plain.pictures(), nullptr).wants_pixels())
        << "a plain headless run composes no pictures";
}

TEST_F(PictureTest, PngComesBackAsWrittenAndAFailureSaysWhyAndLeavesNothing) {
    // Three by two pixels at three bytes each make 18 bytes.
    const std::vector<std::uint8_t> small{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::string error;
    ASSERT_TRUE(host::write_png_rgb(path("small.png"), 3, 2, small, error)) << error;
    int width = 0, height = 0;
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(support::read_png_rgb(path("small.png"), width, height, read));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(read, small);

    // Noise does not compress, so its encoding outgrows every buffer and reaches the disk inside libpng.
    std::vector<std::uint8_t> noise(256 * 256 * 3);
    // Each byte is the top eight bits of a multiply-and-add sequence seeded with 1.
    std::uint32_t seed = 1;
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
    // The temporary name points at /dev/full, so every write through it fails with no space left.
    fs::create_symlink("/dev/full", path("full.png.part"));
    const std::vector<std::uint8_t> too_wide(1'000'001 * 3);
    const struct {
        std::string name;
        int width, height;
        std::span<const std::uint8_t> rgb;
        std::string reason;
    } failures[] = {
        {"full.png", 256, 256, noise, "No space left on device"},      // the disk fills while libpng writes
        {"no/folder/x.png", 3, 2, small, "No such file or directory"}, // the file cannot be made
        {"wide.png", 1'000'001, 1, too_wide, "IHDR"},                  // libpng refuses the picture
        {"short.png", 4, 2, small, "no picture"},
    };
    // A 4×2 picture needs 24 bytes but small holds 18. Every failure must return false, start its
    // message with the path, name the cause and leave no final file.
    for (const auto& failure : failures) {
        EXPECT_FALSE(
            host::write_png_rgb(path(failure.name), failure.width, failure.height, failure.rgb, error));
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(error.rfind("cannot write " + path(failure.name) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(failure.reason), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(path(failure.name))) << failure.name;
    }
    // symlink_status looks at the link itself, so this shows the writer removed the .part link and
    // did not merely write through it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("full.png.part")))) << "the temporary name is cleared";

    host::PngFrameWriter frames;
    ASSERT_TRUE(frames.open(path("frames")));
    // The frame's .part name points at /dev/full too, and the failure is read back from error()
    // after the write.
    fs::create_symlink("/dev/full", path("frames/000001.png.part"));
    frames.write({1, 10, true, 256, 256, noise});
    EXPECT_NE(frames.error().find("No space left on device"), std::string::npos) << frames.error();
}

} // namespace

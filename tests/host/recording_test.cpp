// The pieces of a video recording: sharp scaling, the video frame grid, the encoder's command line and
// the timestamped picture stream it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/scaling/frame_scaler.h"
#include "host/video/raw_video_stream.h"
#include "host/video/record_progress.h"
#include "host/video/video_encoder.h"
#include "host/video/video_recording.h"
#include "support/child_process.h"
#include "support/missing_tool.h"

namespace {

namespace fs = std::filesystem;
using host::FrameScaler;
using host::PictureSize;
using host::PixelFormat;

// A picture whose every pixel has its own colour: red counts columns, green rows.
std::vector<std::uint8_t> coordinate_picture(PictureSize size) {
    // Rows run top to bottom, three bytes per pixel. Each coordinate is cast to a single byte, so
    // column 300 gives red 44.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77});
    return rgb;
}

// Assumes three bytes per pixel in rows of the output width. Pixel (4, 5) of a 1600-wide output
// starts at byte (5 × 1600 + 4) × 3 = 24012, so this only reads rgb24 scalers correctly.
std::array<std::uint8_t, 3> rgb_at(const FrameScaler& scaler, int x, int y) {
    const auto p = scaler.pixels().subspan((static_cast<std::size_t>(y) * scaler.output().width + x) * 3, 3);
    return {p[0], p[1], p[2]};
}

// 320×200 into 1600×1200 is exactly 4:3, so there are no bars and each source pixel covers 5
// columns and 6 rows. Pixel (802, 601) reads source (160, 100), and (1599, 1199) reads column 319,
// whose red wraps to 63, as the test's own byte cast expects.
TEST(FrameScaler, EveryLowResolutionPixelBecomesAFiveBySixBlock) {
    FrameScaler scaler({1600, 1200});
    scaler.scale({320, 200}, coordinate_picture({320, 200}));
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {4, 5}, {5, 6}, {1599, 1199}, {802, 601}}) {
        const auto pixel = rgb_at(scaler, x, y);
        EXPECT_EQ(pixel[0], static_cast<std::uint8_t>(x / 5)) << x << "," << y;
        EXPECT_EQ(pixel[1], static_cast<std::uint8_t>(y / 6)) << x << "," << y;
    }
}

// For 1920×1080 the 4:3 rectangle is 1440 wide, leaving (1920 − 1440) / 2 = 240 on each side. For
// 640×600 it is 480 high, leaving 60 above and below. 640×480 is already 4:3, so a 720×400 picture
// is stretched over all of it.
TEST(FrameScaler, EveryModeFillsTheSameCentred4By3Rectangle) {
    struct Case {
        PictureSize picture, output;
        int bar_left, bar_top;
    } cases[] = {
        {{320, 200}, {1920, 1080}, 240, 0}, // wide output: bars left and right
        {{720, 400}, {640, 480}, 0, 0},     // text mode squeezed to 4:3
        {{640, 480}, {640, 600}, 0, 60},    // tall output: bars above and below
    };
    for (const Case& c : cases) {
        FrameScaler scaler(c.output);
        std::vector<std::uint8_t> white(static_cast<std::size_t>(c.picture.width) * c.picture.height * 3,
                                        255);
        scaler.scale(c.picture, white);
        // The far corner of the rectangle mirrors the near one, because the bars are equal on both
        // sides.
        const int right = c.output.width - 1 - c.bar_left, bottom = c.output.height - 1 - c.bar_top;
        EXPECT_EQ(rgb_at(scaler, c.bar_left, c.bar_top)[0], 255) << c.output.width;
        EXPECT_EQ(rgb_at(scaler, right, bottom)[0], 255) << c.output.width;
        // Just outside the rectangle the bar must be black. These checks are skipped where there
        // is no bar.
        if (c.bar_left > 0) {
            EXPECT_EQ(rgb_at(scaler, c.bar_left - 1, c.bar_top)[0], 0);
        }
        if (c.bar_top > 0) {
            EXPECT_EQ(rgb_at(scaler, c.bar_left, c.bar_top - 1)[0], 0);
        }
    }
}

// Inside the picture, red is the source column (x − 240) × 2 / 9, green is the source row y × 5 /
// 27, and blue is 0x4D = 77. At (1000, 540) that gives 1520 / 9 = 168 and 2700 / 27 = 100. At
// (1679, 1079) it gives column 319, which wraps through & 0xFF to 63.
TEST(FrameScaler, WindowPixelsAreOpaqueWordsWithOpaqueBlackBars) {
    FrameScaler scaler({1920, 1080}, PixelFormat::argb32); // 1440×1080 picture, 240-pixel bars
    scaler.scale({320, 200}, coordinate_picture({320, 200}));
    ASSERT_EQ(scaler.pixels().size(), 1920u * 1080 * 4);
    const auto word_at = [&](int x, int y) {
        std::uint32_t word = 0;
        // The word is copied in host byte order and compared as a number, so the checks read alpha
        // in the top byte and blue in the bottom byte.
        std::memcpy(&word, scaler.pixels().data() + (static_cast<std::size_t>(y) * 1920 + x) * 4, 4);
        return word;
    };
    // Opaque black fills the bars. Column 239 is the last of the left bar, and column 1680 (240 +
    // 1440) is the first of the right bar.
    EXPECT_EQ(word_at(0, 0), 0xFF000000u);
    EXPECT_EQ(word_at(239, 1079), 0xFF000000u);
    EXPECT_EQ(word_at(1680, 500), 0xFF000000u);
    // 1440 / 320 = 4.5 across and 1080 / 200 = 5.4 down.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{240, 0}, {1679, 1079}, {245, 6}, {1000, 540}})
        EXPECT_EQ(word_at(x, y), 0xFF00004Du | static_cast<std::uint32_t>((x - 240) * 2 / 9 & 0xFF) << 16 |
                                     static_cast<std::uint32_t>(y * 5 / 27) << 8)
            << x << "," << y;
}

// scale_into writes into a caller's buffer whose rows are stride bytes apart. The same picture
// scaled into a scaler's own pixels serves as the reference.
TEST(FrameScaler, ScalingIntoAWindowsPixelsMatchesItsOwnAndPaintsTheBars) {
    const PictureSize output{700, 480}; // 640×480 picture, 30-pixel bars left and right
    const auto picture = coordinate_picture({320, 200});
    FrameScaler own(output, PixelFormat::argb32);
    own.scale({320, 200}, picture);
    FrameScaler direct(output, PixelFormat::argb32);
    const std::size_t stride = 700 * 4 + 12; // rows padded, as windows may keep them
    // Every byte starts as 0x55, so any byte the call does not write can be told apart afterwards.
    std::vector<std::uint8_t> window(stride * 480, 0x55);
    ASSERT_TRUE(direct.scale_into({320, 200}, picture, window, stride));
    for (int y = 0; y < 480; ++y) {
        const auto mine = std::span(window).subspan(y * stride, 700 * 4);
        const auto theirs = own.pixels().subspan(static_cast<std::size_t>(y) * 700 * 4, 700 * 4);
        ASSERT_TRUE(std::equal(mine.begin(), mine.end(), theirs.begin())) << "row " << y;
        // The first byte after each 2800-byte row stays 0x55, because only the visible width of
        // each row is written.
        EXPECT_EQ(window[y * stride + 700 * 4], 0x55) << "padding is left alone";
    }

    // Each of these is refused with false: a buffer one row short, a stride smaller than one row
    // of 700 × 4 bytes, and a scaler built for the default three-byte format.
    std::vector<std::uint8_t> too_small(stride * 479, 0x55);
    EXPECT_FALSE(direct.scale_into({320, 200}, picture, too_small, stride));
    EXPECT_FALSE(direct.scale_into({320, 200}, picture, window, 700 * 4 - 1));
    FrameScaler rgb(output);
    EXPECT_FALSE(rgb.scale_into({320, 200}, picture, window, stride));
    // The refused call into too_small wrote nothing at all.
    EXPECT_TRUE(std::all_of(too_small.begin(), too_small.end(), [](std::uint8_t b) { return b == 0x55; }));
}

// An input one byte shorter than 320 × 200 × 3 is ignored, and so is a zero width. Either way the
// picture keeps what it had before.
TEST(FrameScaler, ShortOrEmptyInputLeavesThePictureAlone) {
    FrameScaler scaler({320, 240});
    const std::vector<std::uint8_t> before(scaler.pixels().begin(), scaler.pixels().end());
    std::vector<std::uint8_t> short_input(320 * 200 * 3 - 1, 255);
    scaler.scale({320, 200}, short_input);
    scaler.scale({0, 200}, short_input);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), scaler.pixels().begin()));
}

// corrected_size picks whole-pixel factors that reach 4:3. 320×200 takes 5× across and 6× down,
// 640×480 is already 4:3 and stays 1×, and a zero size gives an empty one.
TEST(FrameScaler, CorrectedSizeScalesByWholePixels) {
    EXPECT_EQ(host::corrected_size({320, 200}), (PictureSize{1600, 1200}));
    EXPECT_EQ(host::corrected_size({640, 480}), (PictureSize{640, 480}));
    EXPECT_EQ(host::corrected_size({720, 400}), (PictureSize{1600, 1200})); // would need 20× by 27×
    EXPECT_EQ(host::corrected_size({0, 200}), (PictureSize{}));
}

// TV range puts luma between 16 and 235, with chroma centred on 128. The blue value here, (32,
// 240, 118), is what the planes test below expects.
TEST(Yuv, Bt709TvRangeOfKnownColours) {
    EXPECT_EQ(host::bt709_tv(0, 0, 0), (host::Yuv{16, 128, 128}));
    EXPECT_EQ(host::bt709_tv(255, 255, 255), (host::Yuv{235, 128, 128}));
    EXPECT_EQ(host::bt709_tv(255, 0, 0), (host::Yuv{63, 102, 240}));
    EXPECT_EQ(host::bt709_tv(0, 0, 255), (host::Yuv{32, 240, 118}));
}

TEST(FrameScaler, YuvPlanesShareColourAcrossABlockEdge) {
    // Five-wide blocks put every other colour sample across two source pixels: it takes their mean.
    FrameScaler scaler({1600, 1200}, PixelFormat::yuv420p);
    // Each step of six bytes covers two pixels. Setting the third byte of the first pixel makes
    // the even columns pure blue.
    std::vector<std::uint8_t> stripes(320 * 200 * 3, 0);
    for (std::size_t i = 0; i < stripes.size(); i += 6)
        stripes[i + 2] = 255; // even columns blue, odd black
    scaler.scale({320, 200}, stripes);
    const auto pixels = scaler.pixels();
    // The buffer holds a full-size luma plane followed by Cb and Cr planes of 800×600 each, half
    // the size both ways. That comes to 1.5 bytes per pixel.
    ASSERT_EQ(pixels.size(), 1600u * 1200 * 3 / 2);
    const std::uint8_t* cb = pixels.data() + 1600 * 1200;
    const std::uint8_t* cr = cb + 800 * 600;
    EXPECT_EQ(pixels[0], 32);              // luma of blue
    EXPECT_EQ(pixels[5], 16);              // luma of black, the next source pixel
    EXPECT_EQ(cb[0], 240);                 // columns 0-1: blue
    // cb[2] covers output columns 4 and 5. Column 4 is still in source pixel 0's five-wide block
    // and column 5 is in source pixel 1's, so it holds the rounded mean (240 + 128 + 1) / 2 = 184.
    // Cr likewise holds (118 + 128 + 1) / 2 = 123.
    EXPECT_EQ(cb[2], (240 + 128 + 1) / 2); // columns 4-5: blue and black
    EXPECT_EQ(cr[2], (118 + 128 + 1) / 2);
    EXPECT_EQ(cb[800 * 599 + 3], 128); // columns 6-7 of the last row: black
}

// time_of(n) is the time of the n-th retrace, and video_frame_of maps it to frame n − 1. A frame
// lasts 1,000,000 / 70.086 ≈ 14,268.19 µs, which video_frame_start_us(1) gives as 14,268. Frame
// 70,086 starts exactly 1,000 s in.
TEST(VideoFrames, EachRetraceGetsTheFrameOfItsScan) {
    // Retraces of a 70.086 Hz mode that started at time 0 fall exactly on the grid.
    const machine::Rate rate{70'086, 1'000};
    for (const std::uint64_t n : {1ull, 2ull, 70'086ull, 31'448ull})
        EXPECT_EQ(host::video_frame_of(rate.time_of(n)), n - 1) << n;
    // A mode set at another phase still gives one frame per retrace.
    const machine::Ticks phase = machine::units_per_second / 70'086 * 37 / 100;
    EXPECT_EQ(host::video_frame_of(phase + rate.time_of(5)), 4u);
    EXPECT_EQ(host::video_frame_of(phase + rate.time_of(6)), 5u);
    EXPECT_EQ(host::video_frame_of(0), 0u);
    EXPECT_EQ(host::video_frame_start_us(0), 0u);
    EXPECT_EQ(host::video_frame_start_us(70'086), 1'000'000'000u);
    EXPECT_EQ(host::video_frame_start_us(1), 14'268u);
}

// The extension is matched without regard to case. A name without an extension, a name that is
// only an extension, or one with a further suffix such as .part gives no format.
TEST(Encoder, FormatsComeFromTheFileName) {
    EXPECT_EQ(host::video_format_of("show.mp4"), host::VideoFormat::mp4);
    EXPECT_EQ(host::video_format_of("out/SHOW.MKV"), host::VideoFormat::mkv);
    EXPECT_EQ(host::video_format_of("a.webm"), host::VideoFormat::webm);
    for (const char* bad : {"show.avi", "show", ".mp4", "dir/.mp4", "show.mp4.part", ""})
        EXPECT_FALSE(host::video_format_of(bad)) << bad;
}

TEST(Encoder, CommandNamesCodecsPipesAndTheFrameRate) {
    const struct {
        host::VideoFormat format;
        std::vector<std::string> expected;
    } cases[] = {
        {host::VideoFormat::mp4, {"libx264", "yuv420p", "aac", "mp4", "bt709"}},
        {host::VideoFormat::mkv, {"ffv1", "flac", "matroska"}},
        {host::VideoFormat::webm, {"libvpx-vp9", "realtime", "libopus", "webm"}},
    };
    for (const auto& c : cases) {
        // The output name contains a space, and the command is built as a list of separate
        // arguments.
        const auto args = host::encoder_command({c.format, "out file.part"});
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.front(), "ffmpeg");
        EXPECT_EQ(args.back(), "out file.part") << "the name is one argument, spaces and all";
        for (const std::string& word : c.expected)
            EXPECT_NE(std::find(args.begin(), args.end(), word), args.end()) << word;
        // The command for every format reads from pipe:0 and pipe:3, sets the frame rate
        // 70086/1000 and passes -nostdin.
        for (const char* word : {"pipe:0", "pipe:3", "70086/1000", "-nostdin"})
            EXPECT_NE(std::find(args.begin(), args.end(), word), args.end()) << word;
    }
}

// The encoder's log explains a failed recording by its last line; a log that cannot be read at its end
// explains nothing, and must not fail in its turn.
TEST(Encoder, LastLineOfTheLogAndOfWhatCannotBeRead) {
    const std::string path = (std::filesystem::temp_directory_path() / "qelmorla_encoder_log_test").string();
    {
        std::ofstream log(path, std::ios::binary);
        // 5000 bytes come before the lines, one line ends in CRLF, and an empty line follows the
        // wanted one. The result must be the last non-empty line, without the empty line after it.
        log << std::string(5000, 'x') << "\nfirst\r\nUnknown encoder 'libx264'\n\n";
    }
    const int file = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    EXPECT_EQ(host::last_line_of_file(file), "Unknown encoder 'libx264'");
    ::close(file);
    std::filesystem::remove(path);

    // A pipe cannot be read from its end, so last_line_of_file gives an empty string even though
    // the pipe holds a line. A descriptor of -1 gives the same.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], "not seekable\n", 13), 13);
    EXPECT_EQ(host::last_line_of_file(pipe_ends[0]), "");
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    EXPECT_EQ(host::last_line_of_file(-1), "");
}

// Speeds and times are printed to one decimal. 12.34 becomes 12.3, and 448.71 s over 35.1 s is
// 12.78, printed as 12.8.
TEST(Progress, LinesSayHowFarAndHowFast) {
    EXPECT_EQ(host::progress_line("show.mp4", 42, 12.34),
              "recording show.mp4: 42% of the show, 12.3x real time");
    EXPECT_EQ(host::finished_line("show.mp4", 448.71, 35.1),
              "recorded show.mp4: 448.7 s of show in 35.1 s, 12.8x real time");
}

// Into a file, a line comes when the show has moved on by a tenth, told by the steps it takes.
TEST(Progress, StepsTakenMoveTheShare) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // 3328 is the total number of steps. The share is the entry passed to step over this total, so
    // 300 is 9.0%.
    host::RecordProgress progress("show.mp4", 3328, out);
    // Each call moves to a step, passes 32 frames and returns everything written to the file so
    // far, so the text builds up from call to call.
    const auto lines_after = [&](std::uint32_t entry) {
        progress.step(entry);
        for (int frame = 0; frame < 32; ++frame)
            progress.frame(0);
        std::string text(4096, '\0');
        std::rewind(out);
        text.resize(std::fread(text.data(), 1, text.size(), out));
        // Seeking back to the end keeps later lines appended after what was just read.
        std::fseek(out, 0, SEEK_END);
        return text;
    };
    EXPECT_EQ(lines_after(0), "");
    EXPECT_EQ(lines_after(300), "") << "9% is not yet a tenth";
    // 1663 / 3328 is 49.97%, printed as 50%.
    EXPECT_EQ(lines_after(1663), "recording show.mp4: 50% of the show, 0.0x real time\n");
    // 1700 / 3328 is 51.1%, which is not a tenth beyond the last line, so the file still holds
    // only the one line.
    EXPECT_EQ(lines_after(1700), "recording show.mp4: 50% of the show, 0.0x real time\n");
    std::fclose(out);
}

// The encoder reads the picture stream as written; ffprobe tells what it sees.
TEST(RawVideoStream, FfprobeReadsPicturesAtTheirTimes) {
    // The process id keeps this file name apart from the names of other test runs.
    const fs::path file = fs::temp_directory_path() / ("raw_stream_" + std::to_string(::getpid()) + ".mkv");
    for (const PixelFormat format : {PixelFormat::rgb24, PixelFormat::yuv420p}) {
        const PictureSize size{32, 24};
        // rgb24 takes three bytes per pixel, yuv420p one and a half.
        const std::size_t bytes = format == PixelFormat::rgb24 ? 32 * 24 * 3 : 32 * 24 * 3 / 2;
        {
            std::ofstream out(file, std::ios::binary);
            const auto header = host::raw_video_stream_header(size, format, 14'268'185);
            out.write(reinterpret_cast<const char*>(header.data()),
                      static_cast<std::streamsize>(header.size()));
            const std::vector<char> pixels(bytes, 100);
            // Frames 1, 2 and 5 to 69 are never written. Each picture's time still follows its
            // frame number, so frames 3, 4 and 70 appear at 0.042805, 0.057073 and 0.998773 s.
            for (const std::uint64_t frame : {0, 3, 4, 70}) {
                const auto head = host::raw_video_frame_header(host::video_frame_start_us(frame), bytes);
                out.write(reinterpret_cast<const char*>(head.data()),
                          static_cast<std::streamsize>(head.size()));
                out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
            }
        }
        const auto probe = support::run_child({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                               "stream=codec_name,pix_fmt,width,height:packet=pts_time",
                                               "-of", "default=noprint_wrappers=1", file.string()},
                                              ".");
        // An exit code of 127 from run_child is taken to mean ffprobe is not installed.
        if (probe.exit_code == 127) QELMORLA_MISSING_TOOL("ffprobe");
        ASSERT_EQ(probe.exit_code, 0) << probe.err;
        EXPECT_NE(probe.out.find("codec_name=rawvideo"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find(format == PixelFormat::rgb24 ? "pix_fmt=rgb24" : "pix_fmt=yuv420p"),
                  std::string::npos)
            << probe.out;
        // Width and height are checked as adjacent lines of ffprobe's output.
        EXPECT_NE(probe.out.find("width=32\nheight=24"), std::string::npos) << probe.out;
        EXPECT_NE(
            probe.out.find("pts_time=0.000000\npts_time=0.042805\npts_time=0.057073\npts_time=0.998773"),
            std::string::npos)
            << probe.out;
    }
    fs::remove(file);
}

} // namespace

// What the window measures and saves: run statistics and screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/stats/run_stats.h"
#include "host/window/screenshot.h"

namespace {

namespace fs = std::filesystem;

// The offsets are in microseconds and sum to 35,999, giving a signed mean of 35.999 / 8 ms. The
// worst is measured by size, whatever the sign, so 40,000 beats −14,269. Six of the eight lie
// within 14,268 µs either way: 14,268 counts as inside and −14,269 as outside.
TEST(RunStats, OffsetsGiveTheMeanTheWorstEitherWayAndTheShareWithinAFrame) {
    host::OffsetStats offsets;
    for (const std::int64_t us : {1000, -9000, 2000, 3000, 14'268, -14'269, 40'000, -1000})
        offsets.add(us);
    EXPECT_EQ(offsets.count(), 8u);
    EXPECT_DOUBLE_EQ(offsets.mean_ms(), 35.999 / 8);
    EXPECT_DOUBLE_EQ(offsets.worst_ms(), 40.0);
    EXPECT_DOUBLE_EQ(offsets.within_frame(), 6.0 / 8);
}

TEST(RunStats, OneLineWithOrWithoutOffsets) {
    host::RunStats stats;
    stats.frames = 31448;
    stats.underruns = 2;
    stats.cpu_seconds = 2.314;
    stats.wall_seconds = 449.06;
    // 2.314 s of CPU over 449.06 s of wall time is 0.515%, shown as 0.5%. With no offsets
    // recorded, the offset reads n/a.
    EXPECT_EQ(host::stats_line(stats),
              "stats: 31448 frames, 2 underruns, audio/picture offset n/a, CPU 2.31 s "
              "(0.5% of one core over 449.1 s)");
    stats.offsets.add(1200);
    stats.offsets.add(7900);
    // Offsets of 1.2 and 7.9 ms average 4.55 ms, which the line prints as 4.5. Both are within a
    // frame, so the share is 100.0%.
    EXPECT_EQ(host::stats_line(stats), "stats: 31448 frames, 2 underruns, audio/picture offset mean 4.5 ms, "
                                       "worst 7.9 ms, 100.0% within a frame, CPU 2.31 s (0.5% of one "
                                       "core over 449.1 s)");
}

class ScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each run gets a folder named by its process id. The folder is emptied first and removed
        // afterwards.
        dir_ = fs::temp_directory_path() / ("screenshot_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Width and height from a PNG's header.
    static std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> head(24);
        in.read(reinterpret_cast<char*>(head.data()), 24);
        // PNG stores width and height big-endian at bytes 16 and 20, after the 8-byte signature
        // and the IHDR chunk's length and type.
        const auto be32 = [&](int at) {
            return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
                   std::uint32_t{head[at + 2]} << 8 | head[at + 3];
        };
        return {be32(16), be32(20)};
    }
    fs::path dir_;
};

TEST_F(ScreenshotTest, BothPicturesAreWrittenUnderTheNextFreeNumber) {
    // Number 1 is taken by a plain file, and number 2 only by a -4x3 file. Either kind marks a
    // number as used, so the next free one is 3.
    std::ofstream(dir_ / "qelmorla-0001.png") << "taken";
    std::ofstream(dir_ / "qelmorla-0002-4x3.png") << "taken";
    const std::vector<std::uint8_t> picture(320 * 200 * 3, 9);
    host::ScreenshotFiles files;
    std::string error;
    ASSERT_TRUE(host::save_screenshot(dir_, {320, 200}, picture, files, error)) << error;
    EXPECT_EQ(files.raw, "qelmorla-0003.png");
    EXPECT_EQ(files.corrected, "qelmorla-0003-4x3.png");
    EXPECT_EQ(png_size(dir_ / files.raw), std::make_pair(320u, 200u));
    // 1600×1200 is the whole-pixel 4:3 size of a 320×200 picture.
    EXPECT_EQ(png_size(dir_ / files.corrected), std::make_pair(1600u, 1200u));
}

TEST_F(ScreenshotTest, NoPictureNoFiles) {
    host::ScreenshotFiles files;
    std::string error;
    // An empty picture is refused, and the folder stays empty.
    EXPECT_FALSE(host::save_screenshot(dir_, {320, 200}, {}, files, error));
    EXPECT_TRUE(fs::is_empty(dir_));
}

} // namespace

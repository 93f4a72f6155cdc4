#include "content/pictures/picture_set.h"
#include "content/pictures/scenery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pictures {
namespace {

class Pictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pages_ = new std::vector<PlanePage>(render_all_pictures()); }
    static void TearDownTestSuite() {
        delete pages_;
        pages_ = nullptr;
    }
    static const std::vector<PlanePage>& pages() { return *pages_; }
    static Bitmap picture(int frame) { return Bitmap::from_plane_page(pages()[frame]); }

  private:
    static inline std::vector<PlanePage>* pages_ = nullptr;
};

TEST_F(Pictures, AllFramesAreRenderedTheSameEachRun) {
    ASSERT_EQ(pages().size(), static_cast<std::size_t>(picture_count));
    const auto again = render_all_pictures();
    for (int frame = 0; frame < picture_count; ++frame)
        EXPECT_EQ(again[frame], pages()[frame]) << "frame " << frame;
}

TEST_F(Pictures, EveryFrameHasInkAndRoomAndASpareByteValue) {
    for (int frame = 0; frame < picture_count; ++frame) {
        const int lit = picture(frame).count();
        EXPECT_GT(lit, 200) << "frame " << frame;
        EXPECT_LT(lit, screen_width * screen_height * 9 / 10) << "frame " << frame;
        // The stored form needs one byte value that never occurs in the picture, for its run marker.
        std::array<bool, 256> seen{};
        for (std::uint8_t b : pages()[frame])
            seen[b] = true;
        EXPECT_LT(std::count(seen.begin(), seen.end(), true), 256) << "frame " << frame;
    }
}

TEST_F(Pictures, AnimationFramesDiffer) {
    for (int frame = 0; frame + 1 < picture_count; ++frame) {
        if (frame < first_solid_frame) continue;
        EXPECT_NE(pages()[frame], pages()[frame + 1]) << "frames " << frame << " and " << frame + 1;
    }
}

TEST_F(Pictures, EdgesFollowTheirFacesFrameByFrame) {
    for (int i = 0; i < 16; ++i) {
        const Bitmap faces = picture(first_solid_frame + i).dilated(3);
        Bitmap edges = picture(first_edge_frame + i);
        const int total = edges.count();
        edges.subtract(faces);
        EXPECT_LT(edges.count(), total / 50) << "edge frame " << first_edge_frame + i;
    }
}

TEST_F(Pictures, GrowingSequencesGrow) {
    for (int i = 1; i < 8; ++i)
        EXPECT_GT(picture(first_bar_frame + i).count(), picture(first_bar_frame + i - 1).count()) << i;
    const auto reach = [](const Bitmap& b) {
        int far = 0;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x)
                if (b.get(x, y)) far = std::max(far, std::abs(x - 160));
        return far;
    };
    for (int i = 1; i < 6; ++i)
        EXPECT_GT(reach(picture(first_burst_frame + i)), reach(picture(first_burst_frame + i - 1))) << i;
}

TEST_F(Pictures, WalkerStandsOnTheStreet) {
    for (int i = 0; i < 12; ++i) {
        const Bitmap walker = picture(first_walk_frame + i);
        int lowest = -1;
        int highest = screen_height;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x)
                if (walker.get(x, y)) {
                    lowest = std::max(lowest, y);
                    highest = std::min(highest, y);
                }
        EXPECT_EQ(lowest, ground_line - 1) << "walk frame " << i;
        EXPECT_GE(lowest - highest + 1, 60) << "walk frame " << i;
        EXPECT_LE(lowest - highest + 1, 84) << "walk frame " << i;
    }
}

TEST_F(Pictures, FilesHoldThePagesBackToBack) {
    // One folder per process: two builds may run their tests at the same time.
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("picture_files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sheet");
    ASSERT_EQ(write_picture_files(pages(), dir.string(), {(dir / "sheet").string()}), "");
    std::ifstream in(dir / "pictures.bin", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(picture_count) * page_bytes);
    for (int frame = 0; frame < picture_count; ++frame)
        ASSERT_TRUE(std::equal(pages()[frame].begin(), pages()[frame].end(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()) + frame * page_bytes))
            << "frame " << frame;
    EXPECT_GT(std::filesystem::file_size(dir / "contact_sheet.png"), 0u);
    EXPECT_GT(std::filesystem::file_size(dir / "sheet" / "contact_sheet.png"), 0u);
    // A directory that cannot be written to is reported, not ignored.
    EXPECT_NE(write_picture_files(pages(), (dir / "missing" / "deeper").string(), {}), "");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace pictures

// When the window shows its pictures, tried against a sound clock the test sets: a device that starts
// late, a display that stalls, pictures dropped, the end of a show, and no sound at all.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

#include "host/window/picture_pacing.h"
#include "machine/vga/vga_modes.h"

namespace host {
namespace {

using std::chrono::microseconds;

constexpr microseconds shortest{300};
constexpr microseconds longest{20'000};
const std::array<std::uint8_t, 6> two_pixels = {1, 2, 3, 4, 5, 6};

// Retrace n of a run that started at time 0.
machine::Ticks retrace(std::uint64_t n) {
    return machine::vga_70hz_refresh.time_of(n);
}

machine::VideoFrame frame(std::uint64_t n, bool changed) {
    return {.number = n, .time = retrace(n), .changed = changed, .width = 2, .height = 1, .rgb = two_pixels};
}

std::vector<std::uint64_t> numbers(const std::vector<QueuedPicture>& pictures) {
    std::vector<std::uint64_t> out;
    for (const QueuedPicture& p : pictures)
        out.push_back(p.number);
    return out;
}

TEST(PicturePacing, APictureIsDueWhenTheStartOfItsScanIsHeard) {
    PicturePacing pacing;
    for (std::uint64_t n = 1; n <= 3; ++n)
        EXPECT_TRUE(pacing.queue(frame(n, true), true));
    // The device has not started: the first picture's scan began at sample 0, 512 samples from now.
    EXPECT_TRUE(pacing.take_due(-512).empty());
    EXPECT_EQ(pacing.sleep_before_next(-512, shortest, longest), microseconds(512 * 1'000'000 / 44'100));
    EXPECT_EQ(pacing.sleep_before_next(-44'100, shortest, longest), longest);
    EXPECT_EQ(pacing.sleep_before_next(audio_frame_of(retrace(2)), shortest, longest), shortest);

    EXPECT_EQ(numbers(pacing.take_due(0)), std::vector<std::uint64_t>{1});
    // Picture 2's scan starts at retrace 1.
    EXPECT_TRUE(pacing.take_due(audio_frame_of(retrace(1)) - 1).empty());
    EXPECT_EQ(numbers(pacing.take_due(audio_frame_of(retrace(1)))), std::vector<std::uint64_t>{2});
    EXPECT_FALSE(pacing.nothing_queued());
    // The end of the show: the last of the sound reaches the last picture.
    EXPECT_EQ(numbers(pacing.take_due(audio_frame_of(retrace(3)))), std::vector<std::uint64_t>{3});
    EXPECT_TRUE(pacing.nothing_queued());
    EXPECT_EQ(pacing.sleep_before_next(0, shortest, longest), longest) << "nothing waits";
}

TEST(PicturePacing, AStalledDisplayDrawsOnlyTheNewestPictureAndRecordsEveryFrame) {
    PicturePacing pacing;
    for (std::uint64_t n = 1; n <= 10; ++n)
        EXPECT_EQ(pacing.queue(frame(n, n == 3 || n == 7), true), n == 3 || n == 7)
            << "a repeated picture cannot move the next moment";
    const std::int64_t heard = audio_frame_of(retrace(20));
    std::vector<QueuedPicture> due = pacing.take_due(heard);
    ASSERT_EQ(due.size(), 10u);
    const QueuedPicture* newest = PicturePacing::newest_changed(due);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->number, 7u);
    EXPECT_EQ(newest->pixels.size(), 6u);

    pacing.shown(due, 123'456, heard);
    const std::vector<ShownFrame> shown = pacing.take_shown();
    ASSERT_EQ(shown.size(), 10u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].number, i + 1);
        EXPECT_EQ(shown[i].presentation.wall_us, 123'456);
        EXPECT_TRUE(shown[i].presentation.has_audio);
        EXPECT_EQ(shown[i].presentation.audio_us, audio_frames_to_us(heard));
    }
    EXPECT_TRUE(pacing.take_shown().empty());
    // One offset, of the picture drawn: 14 frames late (picture 7's scan started at retrace 6).
    const OffsetStats offsets = pacing.offsets();
    EXPECT_EQ(offsets.count(), 1u);
    EXPECT_NEAR(offsets.worst_ms(), 14 * 1000.0 / 70.086, 0.1);
    EXPECT_EQ(offsets.within_frame(), 0.0);
}

TEST(PicturePacing, PicturesWaitingForSecondsAreDroppedOldestFirstAndTheirBuffersReused) {
    PicturePacing pacing;
    for (std::uint64_t n = 1; n <= max_queued_pictures + 44; ++n)
        pacing.queue(frame(n, true), true);
    std::vector<QueuedPicture> due = pacing.take_due(audio_frame_of(retrace(1000)));
    ASSERT_EQ(due.size(), max_queued_pictures);
    EXPECT_EQ(due.front().number, 45u);
    const std::uint8_t* buffer = due.back().pixels.data();
    pacing.shown(due, 0, audio_frame_of(retrace(1000)));
    pacing.queue(frame(2000, true), true);
    const std::vector<QueuedPicture> next = pacing.take_due(audio_frame_of(retrace(2000)));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].pixels.data(), buffer) << "the last buffer given back is taken first";
}

TEST(PicturePacing, SlowDrawingStartsPicturesEarlierButNeverByMoreThanAFrame) {
    PicturePacing pacing;
    pacing.drawn(microseconds(10'000)); // 441 samples
    EXPECT_EQ(pacing.draw_lead_frames(), 441 / 8) << "one slow picture moves the lead little";
    for (int i = 0; i < 100; ++i)
        pacing.drawn(microseconds(10'000));
    EXPECT_NEAR(pacing.draw_lead_frames(), 441, 8);
    for (int i = 0; i < 100; ++i)
        pacing.drawn(microseconds(2'000'000)); // a stalled host
    EXPECT_LE(pacing.draw_lead_frames(), max_draw_lead_frames);
    EXPECT_GT(pacing.draw_lead_frames(), max_draw_lead_frames - 8);

    pacing.queue(frame(1, true), true);
    pacing.queue(frame(2, true), true);
    const std::int64_t start_of_2 = audio_frame_of(retrace(1));
    EXPECT_EQ(pacing.take_due(start_of_2 - pacing.draw_lead_frames()).size(), 2u);
}

TEST(PicturePacing, WithoutSoundEveryFrameIsDueAtOnceAndNoOffsetIsCounted) {
    PicturePacing pacing;
    EXPECT_TRUE(pacing.queue(frame(1, false), false))
        << "the wall clock paces: every frame wakes the display";
    EXPECT_TRUE(pacing.queue(frame(2, true), false));
    EXPECT_EQ(pacing.sleep_before_next(std::nullopt, shortest, longest), shortest);
    std::vector<QueuedPicture> due = pacing.take_due(std::nullopt);
    EXPECT_EQ(numbers(due), (std::vector<std::uint64_t>{1, 2}));
    pacing.shown(due, 5, std::nullopt);
    const std::vector<ShownFrame> shown = pacing.take_shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].presentation.has_audio);
    EXPECT_EQ(pacing.offsets().count(), 0u);
}

} // namespace
} // namespace host

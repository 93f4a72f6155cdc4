// The live sound on SDL's silent device, which takes sound at the sample rate as a speaker would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/audio/audio_latency.h"
#include "host/audio/live_audio.h"

namespace {

// At the longest latency the options allow, sound written beyond what the ring holds still gets through:
// the device starts before the ring is full, so the writer waits for room rather than for ever.
TEST(LiveAudio, TheLongestLatencyStartsTheDeviceBeforeTheRingIsFull) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::LiveAudio audio;
    std::string error;
    ASSERT_TRUE(audio.open(host::max_audio_latency_ms, error)) << error;
    const std::size_t ring_frames = std::size_t{host::live_sound_ring_ms} * machine::audio_hz / 1000;
    const std::vector<std::int16_t> sound((ring_frames + machine::audio_hz / 10) * 2, 100);
    audio.write(sound);
    EXPECT_GT(audio.heard_frame(), 0);
    EXPECT_LE(audio.queued_frames(), ring_frames);
    audio.close();
}

} // namespace

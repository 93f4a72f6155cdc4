#pragma once
// How far the live sound runs ahead of the speakers: what a user may choose, and the bounds the command
// line holds it to. The window and modplay play through the same live sound, so both take these.
#include <cstdint>

namespace host {

inline constexpr std::uint32_t default_audio_latency_ms = 30;
inline constexpr std::uint32_t min_audio_latency_ms = 5;
// The live sound is rendered ahead into a ring this long. The device starts once the latency is queued,
// so the latency must stay well inside the ring: at its size the ring would be full before the device
// ever started, and the machine would wait for room for ever.
inline constexpr std::uint32_t live_sound_ring_ms = 1000;
inline constexpr std::uint32_t max_audio_latency_ms = live_sound_ring_ms / 2;

} // namespace host

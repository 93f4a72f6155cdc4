/*
 * Plays the machine's 16-bit stereo sound through an SDL audio device by way of a ring of frames.
 * write() copies frames into the ring under the device's lock and unpauses the device once the
 * latency's worth is queued; the callback fill() copies frames out, pads with silence and counts
 * underruns. The counters written_ and taken_ only grow and index the ring modulo its size, so
 * their difference is what is queued. fill() also records where and when it last took sound, which
 * heard_frame() turns into the frame now sounding, and counts its calls under fill_mutex_ so
 * wait_for_queue() can sleep until the next call. open() comes first; without a device the other
 * calls return early or report nothing queued.
 */
#include "host/audio/live_audio.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "host/audio/audio_latency.h"

namespace host {

namespace {
// Short device buffers keep the latency down; 512 frames is 11.6 ms.
constexpr Uint16 device_buffer_frames = 512;
// The ring's capacity in frames; each frame is two int16 samples (left, right), which is why ring_
// holds ring_frames * 2 values.
constexpr std::size_t ring_frames = std::size_t{live_sound_ring_ms} * machine::audio_hz / 1000;
// The device stays paused until latency_frames_ (at most max_audio_latency_ms' worth) are written,
// and nothing empties a paused ring; write() would then sleep forever on a full ring. The ring
// must therefore hold the largest latency plus a device buffer.
static_assert(std::size_t{max_audio_latency_ms} * machine::audio_hz / 1000 + device_buffer_frames <
                  ring_frames,
              "the device must be able to start before the ring is full");

// Holds the device's lock for a scope: the callback does not run meanwhile.
class DeviceLock {
  public:
    // SDL_LockAudioDevice holds the mutex SDL also holds while it runs the callback. Copying is
    // deleted so each lock is released exactly once.
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
    ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    SDL_AudioDeviceID device_;
};
} // namespace

LiveAudio::~LiveAudio() {
    close();
}

// A latency above max_audio_latency_ms is clamped. For example, at 44,100 Hz a latency of 30 ms
// gives 30 * 44100 / 1000 = 1323 frames queued before the device starts.
bool LiveAudio::open(std::uint32_t latency_ms, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    // Set before the device is opened, so close() on the failure path below also quits the
    // subsystem.
    subsystem_ = true;
    ring_.assign(ring_frames * 2, 0);
    // Resets the timeline, so a reopened device counts its frames from zero again.
    written_ = taken_ = last_fill_start_ = 0;
    last_fill_frames_ = 0;
    underruns_ = 0;
    ended_ = playing_ = false;
    latency_frames_ = std::uint64_t{std::min(latency_ms, max_audio_latency_ms)} * machine::audio_hz / 1000;

    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(machine::audio_hz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = device_buffer_frames;
    // SDL passes `this` back to the static callback as userdata; the destructor closes the device
    // before the object goes away.
    wanted.callback = &LiveAudio::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // Only the buffer size may differ: SDL converts if the device wants another format, and the ring
    // stays in ours.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        close();
        return false;
    }
    // One device buffer in frames; heard_frame() counts it as the delay between filling a buffer
    // and hearing it.
    device_frames_ = obtained.samples;
    return true;
}

void LiveAudio::close() {
    // Closing the device stops the callback. The flags are cleared, so a second close(), such as
    // the destructor's after an explicit one, does nothing.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    playing_ = false;
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The last one out shuts SDL down, which also closes its connection to the desktop's bus.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    subsystem_ = false;
}

// Runs on SDL's audio thread with the device's lock held by SDL, so it may touch the ring and
// counters that write() changes under DeviceLock.
void LiveAudio::fill(void* self, Uint8* stream, int length) {
    auto& audio = *static_cast<LiveAudio*>(self);
    // `length` is in bytes and a frame takes 4 of them: 2048 bytes ask for 512 frames.
    const auto wanted = static_cast<std::uint32_t>(length / 4);
    const std::uint64_t available = audio.written_ - audio.taken_;
    const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, available));
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    // The read may wrap around the ring's end. With taken_ % ring_frames = ring_frames - 100 and
    // 512 frames wanted, the first run copies 100 frames and the second copies 412 from the ring's
    // start.
    for (std::uint32_t copied = 0; copied < frames;) {
        const std::size_t at = (audio.taken_ + copied) % ring_frames;
        const std::size_t run = std::min<std::size_t>(frames - copied, ring_frames - at);
        std::memcpy(out + std::size_t{copied} * 2, audio.ring_.data() + at * 2, run * 4);
        copied += static_cast<std::uint32_t>(run);
    }
    // Whatever the ring could not supply is played as silence.
    std::memset(out + std::size_t{frames} * 2, 0, std::size_t{wanted - frames} * 4);
    // After end_of_sound() a short ring is the expected end of the sound, not a gap.
    if (frames < wanted && !audio.ended_) ++audio.underruns_;
    audio.last_fill_start_ = audio.taken_;
    audio.last_fill_frames_ = frames;
    audio.last_fill_at_ = std::chrono::steady_clock::now();
    audio.taken_ += frames;
    {
        // fills_ has its own mutex because the waiting thread sleeps on fill_mutex_, not on the
        // device's lock.
        const std::lock_guard lock(audio.fill_mutex_);
        ++audio.fills_;
    }
    audio.filled_.notify_all();
}

// The predicate compares against the count taken on entry, so a spurious wake-up does not end the
// wait. A paused or stalled device leaves it waiting until `deadline`.
void LiveAudio::wait_for_device(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(fill_mutex_);
    const std::uint64_t seen = fills_;
    filled_.wait_until(lock, deadline, [&] { return fills_ != seen; });
}

void LiveAudio::start_playing() {
    if (playing_ || device_ == 0) return;
    playing_ = true;
    SDL_PauseAudioDevice(device_, 0);
}

// Loops until every frame has gone into the ring, storing as many as there is room for on each
// pass.
void LiveAudio::write(std::span<const std::int16_t> stereo) {
    if (device_ == 0) return;
    std::size_t frames = stereo.size() / 2;
    const std::int16_t* from = stereo.data();
    while (frames > 0) {
        std::size_t room = 0;
        {
            DeviceLock lock(device_);
            // room is computed under the lock because the callback advances taken_ concurrently.
            room = ring_frames - static_cast<std::size_t>(written_ - taken_);
            const std::size_t now = std::min(room, frames);
            for (std::size_t copied = 0; copied < now;) {
                const std::size_t at = (written_ + copied) % ring_frames;
                const std::size_t run = std::min(now - copied, ring_frames - at);
                std::memcpy(ring_.data() + at * 2, from + copied * 2, run * 4);
                copied += run;
            }
            written_ += now;
            from += now * 2;
            frames -= now;
            room -= now;
        }
        // written_ changes only on this thread, so it is read here without the lock.
        if (written_ >= latency_frames_) start_playing();
        // Only a stalled device lets the ring fill up; wait for it rather than lose sound.
        if (frames > 0 && room == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::uint64_t LiveAudio::queued_frames() {
    if (device_ == 0) return 0;
    DeviceLock lock(device_);
    return written_ - taken_;
}

// The result is an estimate from the last fill: its start frame, plus the time since then at the
// sample rate (at most one buffer), minus one buffer. For example, with a last fill starting at
// 10000, 512-frame buffers and 5 ms elapsed at 44,100 Hz: 10000 + 220 - 512 = 9708.
std::int64_t LiveAudio::heard_frame() {
    if (device_ == 0) return 0;
    DeviceLock lock(device_);
    // Before the device has taken anything, the first sample is still a device buffer away.
    if (last_fill_frames_ == 0 && taken_ == 0) return -static_cast<std::int64_t>(device_frames_);
    // The buffer the device took last starts to sound once the one before it has played: a device
    // buffer after it was filled. Within it, time runs at the sample rate.
    const auto since = std::chrono::steady_clock::now() - last_fill_at_;
    const auto played = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count() * machine::audio_hz / 1'000'000);
    return static_cast<std::int64_t>(last_fill_start_ + std::min<std::uint64_t>(played, device_frames_)) -
           static_cast<std::int64_t>(device_frames_);
}

std::uint64_t LiveAudio::underruns() {
    if (device_ == 0) return underruns_;
    DeviceLock lock(device_);
    return underruns_;
}

// Each sleep ends after at most 20 ms, so `poll` keeps running even while the device is paused or
// stalled.
void LiveAudio::wait_for_queue(const std::function<void()>& poll) {
    if (device_ == 0) return;
    while (queued_frames() > latency_frames_) {
        if (poll) poll();
        wait_for_device(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
}

// Polls every 2 ms instead of waiting on the callback, and gives up at the time limit even if
// sound is still queued.
void LiveAudio::drain(std::uint32_t limit_ms) {
    end_of_sound();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (queued_frames() > 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Starting the device here lets a sound shorter than the latency play at all.
void LiveAudio::end_of_sound() {
    if (device_ == 0) return;
    {
        DeviceLock lock(device_);
        ended_ = true;
    }
    start_playing();
}

} // namespace host

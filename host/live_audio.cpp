#include "host/live_audio.h"

#include <SDL.h>

namespace host {

namespace {
constexpr std::uint32_t bytes_per_frame = 4;
constexpr std::uint32_t bytes_per_ms = machine::audio_hz * bytes_per_frame / 1000;
// Short device buffers keep the latency down; 512 frames is 11.6 ms.
constexpr Uint16 device_buffer_frames = 512;
} // namespace

LiveAudio::~LiveAudio() {
    close();
}

bool LiveAudio::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(machine::audio_hz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = device_buffer_frames;
    wanted.callback = nullptr; // queued
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts if the device wants another format, and our queue stays in ours.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void LiveAudio::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void LiveAudio::write(std::span<const std::int16_t> stereo) {
    if (device_ != 0) SDL_QueueAudio(device_, stereo.data(), static_cast<Uint32>(stereo.size_bytes()));
}

std::uint32_t LiveAudio::queued_ms() const {
    return device_ != 0 ? SDL_GetQueuedAudioSize(device_) / bytes_per_ms : 0;
}

void LiveAudio::wait_for_queue(std::uint32_t latency_ms, const std::function<void()>& poll) {
    if (device_ == 0) return;
    while (SDL_GetQueuedAudioSize(device_) > latency_ms * bytes_per_ms) {
        if (poll) poll();
        SDL_Delay(1);
    }
}

void LiveAudio::drain(std::uint32_t limit_ms, const std::function<void()>& poll) {
    if (device_ == 0) return;
    const Uint64 give_up = SDL_GetTicks64() + limit_ms;
    while (SDL_GetQueuedAudioSize(device_) > 0 && SDL_GetTicks64() < give_up) {
        if (poll) poll();
        SDL_Delay(2);
    }
}

} // namespace host

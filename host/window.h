#pragma once
// The window front end: the current picture at 4:3 with sharp pixels, resizable, Alt+Enter and F11 for
// fullscreen, host keys to the PC keyboard, and the pacing that keeps virtual time in step with the
// sound device (or, without a card, with the wall clock). All of it happens in the video sink's frame
// callback, which the machine calls at every vertical retrace, about 70 times a second.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/live_audio.h"
#include "machine/sinks.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

inline constexpr int default_window_scale = 3;

struct WindowSettings {
    bool fullscreen = false;
    int scale = default_window_scale; // the window starts at scale × 320 × 240
};

class Window : public machine::VideoSink {
  public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() override;

    // Whether the host has a display to open a window on at all.
    static bool display_configured();
    // False with `error` when no window can be opened.
    bool open(const WindowSettings& settings, std::string& error);

    // Where pressed and released keys go (set-1 codes, one byte at a time).
    void set_key_handler(std::function<void(std::uint8_t)> handler) { key_handler_ = std::move(handler); }
    // Pace by the sound device: `render_sound` brings the card's output up to the current virtual time,
    // then the frame waits until the device's queue is short enough. Without it, the wall clock paces.
    void pace_by_audio(LiveAudio* audio, std::function<void()> render_sound) {
        audio_ = audio;
        render_sound_ = std::move(render_sound);
    }

    bool wants_pixels() const override { return true; }
    // Throws machine::PowerOff when the user closes the window.
    void frame(const machine::VideoFrame& frame) override;
    // Handles window events until nothing is pending (throws machine::PowerOff on close).
    void poll_events();
    void close();

  private:
    void draw();
    void toggle_fullscreen();
    void wait_wall_clock(machine::Ticks time);
    void send_key(std::uint8_t make, bool extended, bool released);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool video_subsystem_ = false;
    bool redraw_ = false;
    std::function<void(std::uint8_t)> key_handler_;
    LiveAudio* audio_ = nullptr;
    std::function<void()> render_sound_;
    bool anchored_ = false;
    std::chrono::steady_clock::time_point anchor_wall_;
    machine::Ticks anchor_virtual_ = 0;
};

} // namespace host

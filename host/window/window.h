#pragma once
// The window front end: the current picture at 4:3 with sharp pixels, resizable, Alt+Enter and F11 for
// fullscreen, F12 for a screenshot, host keys to the PC keyboard, and the pacing that keeps virtual time
// in step with the sound device (or, without a card, with the wall clock).
//
// Two threads share the work. The machine's thread runs the PC: at every vertical retrace (about 70
// times a second) the frame callback hands over the picture, brings the sound up to date and waits
// until the sound device's queue is down to its latency, so the device's clock paces the whole run. The
// display thread owns the window: it draws, handles the window's events and shows each picture when the
// sound heard reaches the start of that picture's scan (starting to draw early by the time drawing
// takes), so picture and sound stay within a fraction of a frame of each other. Drawing can be slow (a
// software rasterizer, a busy display server); on its own thread it never holds up the sound. Nothing waits
// for the display's refresh: on a 60 Hz display the compositor shows whichever picture is current, and when
// drawing falls behind the pictures already due are dropped, never the sound stretched.
//
// All of SDL's set-up (its subsystems, the window, the renderer, the sound device) and all its event
// handling happen on the display thread, as SDL wants them on one thread; the machine's thread only fills
// the sound device's ring under the device's lock and starts it playing, which SDL allows from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_latency.h"
#include "host/audio/live_audio.h"
#include "host/files/trace_writer.h"
#include "host/stats/run_stats.h"
#include "host/window/picture_pacing.h"
#include "host/window/window_canvas.h"
#include "host/window/window_settings.h"
#include "machine/sinks.h"

struct SDL_Window;

namespace host {

inline constexpr int default_window_scale = 3;

struct WindowSettings {
    bool fullscreen = false;
    int scale = default_window_scale; // the window starts at scale × 320 × 240
    Drawing drawing = Drawing::automatic;
    // The live sound, if any: opened and closed on the display thread with the window, so that all of
    // SDL's set-up happens on one thread. It must outlive the window.
    LiveAudio* sound = nullptr;
    std::uint32_t sound_latency_ms = default_audio_latency_ms;
};

class Window : public machine::VideoSink {
  public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() override;

    // Whether the host has a display to open a window on at all.
    static bool display_configured();
    // Starts the display thread and waits until it has opened the window and the sound. False with
    // `error` when no window can be opened; a window without its sound is open, with sound_error().
    bool open(const WindowSettings& settings, std::string& error);
    // Why the settings' sound could not be opened; empty when it plays (or none was asked for).
    const std::string& sound_error() const { return sound_error_; }

    // Where pressed and released keys go (set-1 codes, one byte at a time), on the machine's thread.
    void set_key_handler(std::function<void(std::uint8_t)> handler) { key_handler_ = std::move(handler); }
    // Pace by the sound device: `render_sound` brings the card's output up to the current virtual time,
    // then the frame waits until the device's queue is down to its latency. Without it, the wall clock
    // paces.
    void pace_by_audio(LiveAudio* audio, std::function<void()> render_sound) {
        render_sound_ = std::move(render_sound);
        audio_.store(audio);
    }
    // Frames go to the trace with when they were shown.
    void set_trace(TraceWriter* trace) { trace_ = trace; }

    bool wants_pixels() const override { return true; }
    // On the machine's thread. Throws machine::PowerOff when the user has closed the window.
    void frame(const machine::VideoFrame& frame) override;
    // After the machine stopped: the last pictures are shown with the last of the sound.
    void play_out();
    // Stops the display thread and closes the window.
    void close();

    // Of the frames shown so far; complete once the window is closed.
    OffsetStats offsets() const { return pacing_.offsets(); }

  private:
    // The machine's side.
    void take_input();
    void write_shown_to_trace();
    void wait_wall_clock(machine::Ticks time);

    // The display thread's side.
    void display_main(WindowSettings settings);
    bool create_window(const WindowSettings& settings, std::string& error);
    void destroy_window();
    void display_loop();
    void show_due();
    // The timeline's sample heard now; nothing without sound.
    std::optional<std::int64_t> heard() const;
    // The picture on screen, new or again (the window was resized, uncovered or went fullscreen).
    void draw(bool new_picture = false);
    void handle_events();
    void toggle_fullscreen();
    void take_screenshot();
    void update_title();

    std::function<void(std::uint8_t)> key_handler_;
    std::atomic<LiveAudio*> audio_{nullptr}; // read by both threads
    std::function<void()> render_sound_;
    TraceWriter* trace_ = nullptr;
    bool anchored_ = false;
    std::chrono::steady_clock::time_point anchor_wall_;
    machine::Ticks anchor_virtual_ = 0;
    PicturePacing pacing_; // shared by both threads

    std::thread display_thread_;
    // Owned by the display thread while it runs.
    SDL_Window* window_ = nullptr;
    WindowCanvas canvas_;
    bool redraw_ = false;
    std::chrono::steady_clock::time_point opened_at_;
    std::vector<std::uint8_t> shown_pixels_; // the picture on screen, for screenshots
    int shown_width_ = 0, shown_height_ = 0;
    std::thread screenshot_thread_;
    std::chrono::steady_clock::time_point title_until_{};
    bool title_changed_ = false;

    // Shared between the threads, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_display_;
    std::condition_variable opened_;
    enum class State { starting, running, failed, stopping } state_ = State::starting;
    std::string open_error_;
    std::string sound_error_;
    LiveAudio* opened_sound_ = nullptr; // the settings' sound once the display thread has opened it
    std::uint64_t pictures_queued_ = 0; // the pictures that may move the display thread's next moment
    std::vector<std::uint8_t> keys_;
    bool closed_by_user_ = false;
    std::string screenshot_message_; // from the screenshot thread
};

} // namespace host

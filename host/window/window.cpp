/*
 * Implements the window's two threads: the machine's thread queues pictures, delivers keys and
 * paces itself by the sound's queue or the wall clock, while the display thread owns SDL, shows
 * due pictures and turns events into keys. They share `state_`, `keys_`, `closed_by_user_`,
 * `pictures_queued_` and the screenshot message under `mutex_`, with `pacing_` guarding its own
 * queue. `open` must succeed before frames come; `close` stops and joins the display thread, then
 * flushes the last shown frames to the trace.
 */
#include "host/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/window/keymap.h"
#include "host/window/screenshot.h"
#include "machine/pc.h"

namespace host {

namespace {

constexpr int base_width = 320;
constexpr int base_height = 240;
constexpr const char* window_title = "QELMORLA";
constexpr auto wall_clock_step = std::chrono::milliseconds(2);
// Further behind the wall clock than this (a slow host, a debugger stop), the run does not race to catch
// up: it carries on from where it is.
constexpr auto wall_clock_slack = std::chrono::milliseconds(100);
// The display thread wakes at least this often for the window's events, and sleeps at least this long
// while it waits for a picture's moment.
constexpr auto longest_display_sleep = std::chrono::milliseconds(20);
constexpr auto shortest_display_sleep = std::chrono::microseconds(300);
constexpr auto title_message_time = std::chrono::seconds(2);
// At the end, the sound still queued plays out with its pictures, but not for longer than this.
constexpr auto play_out_limit = std::chrono::milliseconds(1000);

// True only when the variable exists and is not empty.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Widened to 128 bits so that the product with 1e9 cannot overflow before the division; a duration
// of `units_per_second` ticks gives exactly one second.
std::chrono::nanoseconds to_wall(machine::Ticks duration) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<unsigned __int128>(duration) *
                                                              1'000'000'000 / machine::units_per_second));
}

} // namespace

Window::~Window() {
    close();
}

bool Window::display_configured() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

// --- the machine's side --------------------------------------------------------------------------------

bool Window::open(const WindowSettings& settings, std::string& error) {
    // An earlier display thread is stopped first; assigning a new thread to a still joinable
    // std::thread would terminate the program.
    close();
    {
        const std::lock_guard lock(mutex_);
        state_ = State::starting;
        open_error_.clear();
        sound_error_.clear();
        closed_by_user_ = false;
    }
    display_thread_ = std::thread(&Window::display_main, this, settings);
    std::unique_lock lock(mutex_);
    // Waits until display_main reports either running or failed.
    opened_.wait(lock, [this] { return state_ != State::starting; });
    if (state_ == State::failed) {
        error = open_error_;
        // Unlocked before the join so that the finishing display thread never waits on a lock held
        // here.
        lock.unlock();
        display_thread_.join();
        return false;
    }
    return true;
}

void Window::close() {
    // With no thread running there is nothing to stop, so a second close or the destructor's call
    // does nothing.
    if (!display_thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        state_ = State::stopping;
    }
    // Wakes display_loop's wait at once rather than after up to 20 ms; its predicate sees
    // stopping.
    wake_display_.notify_all();
    display_thread_.join();
    // After the join no more pictures can be shown, so this flush is the last one.
    write_shown_to_trace();
}

// Keys are swapped out under the lock and handed on outside it, so a slow handler never holds up
// handle_events. PowerOff is thrown only after the keys are delivered.
void Window::take_input() {
    std::vector<std::uint8_t> keys;
    bool closed = false;
    {
        const std::lock_guard lock(mutex_);
        keys.swap(keys_);
        closed = closed_by_user_;
    }
    if (key_handler_)
        for (const std::uint8_t code : keys)
            key_handler_(code);
    if (closed) throw machine::PowerOff{0};
}

void Window::write_shown_to_trace() {
    const std::vector<ShownFrame> shown = pacing_.take_shown();
    // Without a trace the shown records are still taken, and so are dropped.
    if (trace_)
        for (const ShownFrame& s : shown)
            trace_->frame(s.time, s.number, s.changed, &s.presentation);
}

void Window::frame(const machine::VideoFrame& frame) {
    LiveAudio* audio = audio_.load();
    // A queued picture may move the display thread's next moment, so the thread is woken; other
    // frames leave it asleep.
    if (pacing_.queue(frame, audio != nullptr)) {
        {
            const std::lock_guard lock(mutex_);
            // A counter rather than a flag: display_loop compares it with the value it read before
            // showing, so a picture queued during show_due still ends the next wait.
            ++pictures_queued_;
        }
        wake_display_.notify_all();
    }
    take_input();
    write_shown_to_trace();
    if (audio && render_sound_) {
        render_sound_();
        audio->wait_for_queue([this] { take_input(); });
    } else {
        // With no sound, or no way to render it, the wall clock paces the run.
        wait_wall_clock(frame.time);
    }
}

void Window::play_out() {
    if (!display_thread_.joinable()) return;
    LiveAudio* audio = audio_.load();
    if (audio) audio->end_of_sound();
    // Polls every 2 ms until the user closes the window or both the picture queue and the device's
    // queue are empty, giving up after one second.
    const auto give_up = std::chrono::steady_clock::now() + play_out_limit;
    while (std::chrono::steady_clock::now() < give_up) {
        {
            const std::lock_guard lock(mutex_);
            if (closed_by_user_ || (pacing_.nothing_queued() && (!audio || audio->queued_frames() == 0)))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    write_shown_to_trace();
}

// The anchor pairs a wall time with a virtual time; a frame 1/70 s of virtual time after the
// anchor targets the anchor's wall time plus about 14.3 ms.
void Window::wait_wall_clock(machine::Ticks time) {
    auto now = std::chrono::steady_clock::now();
    // Virtual time going backwards re-anchors instead of computing a negative distance.
    if (!anchored_ || time < anchor_virtual_) {
        anchored_ = true;
        anchor_wall_ = now;
        anchor_virtual_ = time;
        return;
    }
    const auto target = anchor_wall_ + to_wall(time - anchor_virtual_);
    // A frame more than 100 ms late, say 150 ms, does not sleep; the anchor moves to now, so the
    // following frames do not race.
    if (target + wall_clock_slack < now) {
        anchor_wall_ = now;
        anchor_virtual_ = time;
        return;
    }
    // Sleeping in steps of at most 2 ms with take_input between them lets a closed window end the
    // run promptly.
    while (now < target) {
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(target - now, wall_clock_step));
        take_input();
        now = std::chrono::steady_clock::now();
    }
}

// --- the display thread's side -------------------------------------------------------------------------

void Window::display_main(WindowSettings settings) {
    std::string error;
    const bool created = create_window(settings, error);
    std::string sound_error;
    // Sound opens only once the window exists, and its failure only sets sound_error_; the window
    // still counts as open.
    if (created && settings.sound && settings.sound->open(settings.sound_latency_ms, sound_error))
        opened_sound_ = settings.sound;
    {
        const std::lock_guard lock(mutex_);
        // Running is set only from starting, so a stop already asked for is not overwritten.
        if (created && state_ == State::starting) state_ = State::running;
        if (!created) state_ = State::failed;
        open_error_ = error;
        sound_error_ = sound_error;
    }
    opened_.notify_all();
    // On failure the thread ends here, and open joins it.
    if (!created) return;
    display_loop();
    // The display thread reads where the sound is until here; the sound goes before the window.
    if (opened_sound_) opened_sound_->close();
    opened_sound_ = nullptr;
    destroy_window();
}

bool Window::create_window(const WindowSettings& settings, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Scale is clamped to 1…max_window_scale; scale 3 gives a 960×720 window.
    const int scale = std::clamp(settings.scale, 1, max_window_scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               scale * base_width, scale * base_height, flags);
    if (!window_) {
        error = SDL_GetError();
        // Undoes the subsystem's start as well, so a failed open leaves SDL as it was.
        destroy_window();
        return false;
    }
    if (!canvas_.open(window_, settings.drawing, error)) {
        destroy_window();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, base_width, base_height);
    // The origin of the wall times that pacing_.shown records.
    opened_at_ = std::chrono::steady_clock::now();
    // No picture has come yet, so the canvas clears the window to black.
    draw();
    return true;
}

void Window::destroy_window() {
    // The screenshot thread locks this object's mutex and writes its message, so it is joined
    // before anything is torn down.
    if (screenshot_thread_.joinable()) screenshot_thread_.join();
    canvas_.close();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last one out shuts SDL down, which also closes its connection to the desktop's bus.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void Window::display_loop() {
    while (true) {
        // Read before show_due, so a picture queued while showing or handling events makes the
        // wait below return at once.
        std::uint64_t seen_pictures = 0;
        {
            const std::lock_guard lock(mutex_);
            seen_pictures = pictures_queued_;
        }
        show_due();
        handle_events();
        update_title();
        if (redraw_) draw();

        // Sleep until the next picture is due, a new one comes, or the window's events need a look.
        const auto wait = pacing_.sleep_before_next(heard(), shortest_display_sleep, longest_display_sleep);
        std::unique_lock lock(mutex_);
        wake_display_.wait_for(
            lock, wait, [&] { return state_ == State::stopping || pictures_queued_ != seen_pictures; });
        if (state_ == State::stopping) return;
    }
}

std::optional<std::int64_t> Window::heard() const {
    LiveAudio* audio = audio_.load();
    // Without sound, nullopt makes every queued picture due at once.
    return audio ? std::optional(audio->heard_frame()) : std::nullopt;
}

void Window::show_due() {
    std::optional<std::int64_t> heard_now = heard();
    std::vector<QueuedPicture> due = pacing_.take_due(heard_now);
    if (due.empty()) return;

    // Of the pictures due, only the newest is drawn: the others would not be seen.
    QueuedPicture* newest = PicturePacing::newest_changed(due);
    // The old buffer swapped into the picture goes back to pacing_.shown for reuse, while
    // shown_pixels_ keeps the new picture for redraws and screenshots.
    if (newest && window_) {
        // The picture on screen is kept for screenshots; its old buffer goes back for reuse.
        std::swap(shown_pixels_, newest->pixels);
        shown_width_ = newest->width;
        shown_height_ = newest->height;
        const auto started = std::chrono::steady_clock::now();
        draw(true);
        // The measured drawing time feeds the running draw lead, so the next picture starts
        // earlier or later.
        pacing_.drawn(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                            started));
    }
    // Read again after drawing, so the recorded offset from the sound reflects when the picture
    // appeared; with nothing drawn the first reading stands.
    if (newest) heard_now = heard();
    const auto wall_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened_at_)
            .count();
    // Every due picture is recorded as shown, the undrawn ones too.
    pacing_.shown(due, wall_us, heard_now);
}

void Window::draw(bool new_picture) {
    // new_picture tells the canvas whether to upload the pixels; a plain redraw reuses the
    // texture.
    redraw_ = false;
    canvas_.draw({shown_width_, shown_height_}, shown_pixels_, new_picture);
}

void Window::toggle_fullscreen() {
    if (!window_) return;
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The window's size changes, so the loop draws again.
    redraw_ = true;
}

// The pixels are copied into the thread, so later pictures can replace shown_pixels_ while the
// PNGs are written. An earlier screenshot is joined first, so at most one runs at a time.
void Window::take_screenshot() {
    if (shown_pixels_.empty()) return;
    // PNG compression of the large picture takes longer than a frame: it runs beside the show.
    if (screenshot_thread_.joinable()) screenshot_thread_.join();
    screenshot_thread_ =
        std::thread([this, size = PictureSize{shown_width_, shown_height_}, pixels = shown_pixels_] {
            ScreenshotFiles files;
            std::string error;
            const bool saved = save_screenshot(std::filesystem::current_path(), size, pixels, files, error);
            const std::lock_guard lock(mutex_);
            screenshot_message_ =
                saved ? "saved " + files.raw + " and " + files.corrected : "screenshot failed: " + error;
        });
}

void Window::update_title() {
    if (!window_) return;
    std::string message;
    {
        const std::lock_guard lock(mutex_);
        message.swap(screenshot_message_);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!message.empty()) {
        SDL_SetWindowTitle(window_, (std::string(window_title) + " - " + message).c_str());
        // Each new message restarts the two seconds before the plain title returns.
        title_until_ = now + title_message_time;
        title_changed_ = true;
    } else if (title_changed_ && now >= title_until_) {
        SDL_SetWindowTitle(window_, window_title);
        title_changed_ = false;
    }
}

// Keys are gathered without the lock and appended once under it. Any window event asks for a
// redraw, since resizing, exposing and fullscreen all need one.
void Window::handle_events() {
    std::vector<std::uint8_t> keys;
    bool closed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            closed = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
            redraw_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode key = event.key.keysym.scancode;
            const bool pressed = event.type == SDL_KEYDOWN;
            const bool toggle = key == SDL_SCANCODE_F11 ||
                                (key == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0);
            if (toggle) {
                // Releases and auto-repeats are ignored, so one press toggles once.
                if (pressed && !event.key.repeat) toggle_fullscreen();
                break;
            }
            if (key == SDL_SCANCODE_F12) {
                if (pressed && !event.key.repeat) take_screenshot();
                break;
            }
            // Held keys repeat their make code, as the keyboard's typematic repeat does.
            const ScanCode code = set1_scan_code(key);
            // A make code of 0 means the key has no set-1 code and is dropped.
            if (code.make == 0) break;
            if (code.extended) keys.push_back(extended_prefix);
            // A release is the make code with the break bit set, after the extended prefix when
            // the key needs one.
            keys.push_back(pressed ? code.make : static_cast<std::uint8_t>(code.make | break_bit));
            break;
        }
        default:
            break;
        }
    }
    // Nothing to hand over, so the lock is not taken.
    if (keys.empty() && !closed) return;
    const std::lock_guard lock(mutex_);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    // Sticky: once closed, it stays closed until the next open.
    closed_by_user_ = closed_by_user_ || closed;
}

} // namespace host

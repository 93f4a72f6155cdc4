#include "host/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/window/keymap.h"
#include "host/window/screenshot.h"
#include "machine/pc.h"
#include "machine/vga_modes.h"

namespace host {

namespace {

constexpr int base_width = 320;
constexpr int base_height = 240;
constexpr const char* window_title = "QELMORLA";
constexpr auto wall_clock_step = std::chrono::milliseconds(2);
// Further behind the wall clock than this (a slow host, a debugger stop), the run does not race to catch
// up: it carries on from where it is.
constexpr auto wall_clock_slack = std::chrono::milliseconds(100);
// The machine's waits on the sound device end at least this often, to notice a closed window.
constexpr auto longest_device_wait = std::chrono::milliseconds(20);
// The display thread wakes at least this often for the window's events, and sleeps at least this long
// while it waits for a picture's moment.
constexpr auto longest_display_sleep = std::chrono::milliseconds(20);
constexpr auto shortest_display_sleep = std::chrono::microseconds(300);
constexpr auto title_message_time = std::chrono::seconds(2);
// At the end, the sound still queued plays out with its pictures, but not for longer than this.
constexpr auto play_out_limit = std::chrono::milliseconds(1000);
// More pictures than this waiting means the display has stalled for seconds: the oldest are dropped.
constexpr std::size_t max_pending = 256;
// A picture is started at most this much (a 70 Hz frame, in sound samples) before its moment.
constexpr std::int64_t max_draw_lead_frames = 630;
// The first frame of a run has no retrace before it; its scan is taken to be one 70 Hz frame long.
constexpr machine::Ticks first_scan = machine::vga_70hz_refresh.time_of(1);

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::chrono::nanoseconds to_wall(machine::Ticks duration) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<unsigned __int128>(duration) *
                                                              1'000'000'000 / machine::units_per_second));
}

std::int64_t frames_to_us(std::int64_t frames) {
    return frames * 1'000'000 / static_cast<std::int64_t>(machine::audio_hz);
}

std::int64_t audio_frame_of(machine::Ticks time) {
    return static_cast<std::int64_t>(time / machine::units_per_audio_sample);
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
    close();
    {
        const std::lock_guard lock(mutex_);
        state_ = State::starting;
        open_error_.clear();
        closed_by_user_ = false;
    }
    display_thread_ = std::thread(&Window::display_main, this, settings);
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return state_ != State::starting; });
    if (state_ == State::failed) {
        error = open_error_;
        lock.unlock();
        display_thread_.join();
        return false;
    }
    return true;
}

void Window::close() {
    if (!display_thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        state_ = State::stopping;
    }
    wake_display_.notify_all();
    display_thread_.join();
    write_shown_to_trace();
}

OffsetStats Window::offsets() const {
    const std::lock_guard lock(mutex_);
    return offsets_;
}

void Window::queue_picture(const machine::VideoFrame& frame) {
    Pending pending;
    pending.time = frame.time;
    pending.scan_start = last_frame_time_ > 0 && last_frame_time_ < frame.time
                             ? last_frame_time_
                             : frame.time - std::min(frame.time, first_scan);
    pending.number = frame.number;
    last_frame_time_ = frame.time;
    const bool has_pixels = frame.width > 0 && frame.height > 0 &&
                            frame.rgb.size() >= static_cast<std::size_t>(frame.width) * frame.height * 3;
    if (frame.changed && has_pixels) {
        pending.changed = true;
        pending.width = frame.width;
        pending.height = frame.height;
        {
            const std::lock_guard lock(mutex_);
            if (!spare_pixels_.empty()) {
                pending.pixels = std::move(spare_pixels_.back());
                spare_pixels_.pop_back();
            }
        }
        pending.pixels.assign(frame.rgb.begin(),
                              frame.rgb.begin() +
                                  static_cast<std::ptrdiff_t>(frame.width) * frame.height * 3);
    }
    // Only a new picture can move the display thread's next moment: a frame that repeats the last
    // picture waits until the display thread looks next.
    const bool wake = pending.changed || !audio_.load();
    {
        const std::lock_guard lock(mutex_);
        if (pending_.size() >= max_pending) pending_.pop_front();
        pending_.push_back(std::move(pending));
        if (wake) ++pictures_queued_;
    }
    if (wake) wake_display_.notify_all();
}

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
    std::vector<Shown> shown;
    {
        const std::lock_guard lock(mutex_);
        shown.swap(shown_);
    }
    if (trace_)
        for (const Shown& s : shown)
            trace_->frame(s.time, s.number, s.changed, &s.presentation);
}

void Window::keep_pace_with_audio() {
    LiveAudio& audio = *audio_.load();
    while (audio.queued_frames() > audio.latency_frames()) {
        audio.wait_for_device(std::chrono::steady_clock::now() + longest_device_wait);
        take_input();
    }
}

void Window::frame(const machine::VideoFrame& frame) {
    queue_picture(frame);
    take_input();
    write_shown_to_trace();
    if (audio_.load() && render_sound_) {
        render_sound_();
        keep_pace_with_audio();
    } else {
        wait_wall_clock(frame.time);
    }
}

void Window::play_out() {
    if (!display_thread_.joinable()) return;
    LiveAudio* audio = audio_.load();
    if (audio) audio->end_of_sound();
    const auto give_up = std::chrono::steady_clock::now() + play_out_limit;
    while (std::chrono::steady_clock::now() < give_up) {
        {
            const std::lock_guard lock(mutex_);
            if (closed_by_user_ || (pending_.empty() && (!audio || audio->queued_frames() == 0))) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    write_shown_to_trace();
}

void Window::wait_wall_clock(machine::Ticks time) {
    auto now = std::chrono::steady_clock::now();
    if (!anchored_ || time < anchor_virtual_) {
        anchored_ = true;
        anchor_wall_ = now;
        anchor_virtual_ = time;
        return;
    }
    const auto target = anchor_wall_ + to_wall(time - anchor_virtual_);
    if (target + wall_clock_slack < now) {
        anchor_wall_ = now;
        anchor_virtual_ = time;
        return;
    }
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
    {
        const std::lock_guard lock(mutex_);
        if (created && state_ == State::starting) state_ = State::running;
        if (!created) state_ = State::failed;
        open_error_ = error;
    }
    opened_.notify_all();
    if (!created) return;
    display_loop();
    destroy_window();
}

bool Window::create_window(const WindowSettings& settings, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    const int scale = std::clamp(settings.scale, 1, 16);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               scale * base_width, scale * base_height, flags);
    if (!window_) {
        error = SDL_GetError();
        destroy_window();
        return false;
    }
    if (!canvas_.open(window_, settings.drawing, error)) {
        destroy_window();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, base_width, base_height);
    opened_at_ = std::chrono::steady_clock::now();
    draw();
    return true;
}

void Window::destroy_window() {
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
        std::uint64_t seen_pictures = 0;
        {
            const std::lock_guard lock(mutex_);
            seen_pictures = pictures_queued_;
        }
        show_due(false);
        handle_events();
        update_title();
        if (redraw_) draw();

        // Sleep until the next picture is due, a new one comes, or the window's events need a look.
        auto wait = std::chrono::duration_cast<std::chrono::microseconds>(longest_display_sleep);
        std::optional<machine::Ticks> next;
        {
            const std::lock_guard lock(mutex_);
            const auto picture =
                std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.changed; });
            if (picture != pending_.end()) next = picture->scan_start;
        }
        LiveAudio* audio = audio_.load();
        if (next && audio) {
            const std::int64_t due_in = audio_frame_of(*next) - audio->heard_frame() - draw_frames_;
            wait = std::clamp<std::chrono::microseconds>(std::chrono::microseconds(frames_to_us(due_in)),
                                                         shortest_display_sleep, wait);
        } else if (next) {
            wait = shortest_display_sleep;
        }
        std::unique_lock lock(mutex_);
        wake_display_.wait_for(
            lock, wait, [&] { return state_ == State::stopping || pictures_queued_ != seen_pictures; });
        if (state_ == State::stopping) return;
    }
}

void Window::show_due(bool all) {
    LiveAudio* audio = audio_.load();
    const std::int64_t heard = audio ? audio->heard_frame() : 0;
    // Drawing takes time: a picture is started that much before its moment, to appear on it.
    const std::int64_t ready = heard + draw_frames_;
    std::vector<Pending> due;
    {
        const std::lock_guard lock(mutex_);
        while (!pending_.empty() && (all || !audio || audio_frame_of(pending_.front().scan_start) <= ready)) {
            due.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
    }
    if (due.empty()) return;

    // Of the pictures due, only the newest is drawn: the others would not be seen.
    const auto newest = std::find_if(due.rbegin(), due.rend(), [](const Pending& p) { return p.changed; });
    if (newest != due.rend() && window_) {
        // The picture on screen is kept for screenshots; its old buffer goes back for reuse.
        std::swap(shown_pixels_, newest->pixels);
        shown_width_ = newest->width;
        shown_height_ = newest->height;
        const auto started = std::chrono::steady_clock::now();
        draw(true);
        // A running mean over the last few pictures, at most a frame: one slow picture moves it little.
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        const std::int64_t took_frames = std::min<std::int64_t>(
            took.count() * static_cast<std::int64_t>(machine::audio_hz) / 1'000'000, max_draw_lead_frames);
        draw_frames_ += (took_frames - draw_frames_) / 8;
    }

    FramePresentation presentation;
    presentation.wall_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened_at_)
            .count();
    const std::int64_t heard_now = audio && newest != due.rend() ? audio->heard_frame() : heard;
    presentation.has_audio = audio != nullptr;
    presentation.audio_us = audio ? frames_to_us(heard_now) : 0;

    const std::lock_guard lock(mutex_);
    for (Pending& p : due) {
        shown_.push_back({p.time, p.number, p.changed, presentation});
        if (!p.pixels.empty()) spare_pixels_.push_back(std::move(p.pixels));
    }
    if (audio && newest != due.rend())
        offsets_.add(frames_to_us(heard_now - audio_frame_of(newest->scan_start)));
}

void Window::draw(bool new_picture) {
    redraw_ = false;
    canvas_.draw({shown_width_, shown_height_}, shown_pixels_, new_picture);
}

void Window::toggle_fullscreen() {
    if (!window_) return;
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
}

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
        title_until_ = now + title_message_time;
        title_changed_ = true;
    } else if (title_changed_ && now >= title_until_) {
        SDL_SetWindowTitle(window_, window_title);
        title_changed_ = false;
    }
}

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
                if (pressed && !event.key.repeat) toggle_fullscreen();
                break;
            }
            if (key == SDL_SCANCODE_F12) {
                if (pressed && !event.key.repeat) take_screenshot();
                break;
            }
            // Held keys repeat their make code, as the keyboard's typematic repeat does.
            const ScanCode code = set1_scan_code(key);
            if (code.make == 0) break;
            if (code.extended) keys.push_back(extended_prefix);
            keys.push_back(pressed ? code.make : static_cast<std::uint8_t>(code.make | break_bit));
            break;
        }
        default:
            break;
        }
    }
    if (keys.empty() && !closed) return;
    const std::lock_guard lock(mutex_);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    closed_by_user_ = closed_by_user_ || closed;
}

} // namespace host

#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "host/keymap.h"
#include "host/window_layout.h"
#include "machine/pc.h"

namespace host {

namespace {

constexpr int base_width = 320;
constexpr int base_height = 240;
constexpr auto wall_clock_step = std::chrono::milliseconds(2);
// Further behind the wall clock than this (a slow host, a debugger stop), the run does not race to catch
// up: it carries on from where it is.
constexpr auto wall_clock_slack = std::chrono::milliseconds(100);

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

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

bool Window::open(const WindowSettings& settings, std::string& error) {
    // Nearest-neighbour scaling: the VGA's pixels stay sharp at every window size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    video_subsystem_ = true;
    const int scale = std::clamp(settings.scale, 1, 16);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("QELMORLA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scale * base_width,
                               scale * base_height, flags);
    if (!window_) {
        error = SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, base_width, base_height);
    // No vsync: presenting must never block, the sound device is the clock.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        error = SDL_GetError();
        close();
        return false;
    }
    redraw_ = true;
    draw();
    return true;
}

void Window::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_subsystem_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_subsystem_ = false;
}

void Window::draw() {
    redraw_ = false;
    if (!renderer_) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) {
        const Rect fit = fit_4_3(width, height);
        const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void Window::frame(const machine::VideoFrame& frame) {
    if (renderer_ && frame.width > 0 && frame.height > 0 &&
        frame.rgb.size() >= static_cast<std::size_t>(frame.width) * frame.height * 3) {
        const bool resized = frame.width != texture_width_ || frame.height != texture_height_;
        if (resized || !texture_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                         frame.width, frame.height);
            texture_width_ = frame.width;
            texture_height_ = frame.height;
        }
        if (texture_ && (frame.changed || resized)) {
            SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * 3);
            redraw_ = true;
        }
    }
    if (redraw_) draw();

    if (audio_ && render_sound_) {
        render_sound_();
        audio_->wait_for_queue(target_latency_ms, [this] { poll_events(); });
        anchored_ = false;
    } else {
        wait_wall_clock(frame.time);
    }
    poll_events();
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
        poll_events();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(target - now, wall_clock_step));
        now = std::chrono::steady_clock::now();
    }
}

void Window::toggle_fullscreen() {
    if (!window_) return;
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
}

void Window::send_key(std::uint8_t make, bool extended, bool released) {
    if (!key_handler_ || make == 0) return;
    if (extended) key_handler_(extended_prefix);
    key_handler_(released ? static_cast<std::uint8_t>(make | break_bit) : make);
}

void Window::poll_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            throw machine::PowerOff{0};
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw machine::PowerOff{0};
            redraw_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode key = event.key.keysym.scancode;
            const bool toggle = key == SDL_SCANCODE_F11 ||
                                (key == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0);
            if (toggle) {
                if (event.type == SDL_KEYDOWN && !event.key.repeat) toggle_fullscreen();
                break;
            }
            // Held keys repeat their make code, as the keyboard's typematic repeat does.
            const ScanCode code = set1_scan_code(key);
            send_key(code.make, code.extended, event.type == SDL_KEYUP);
            break;
        }
        default:
            break;
        }
    }
    if (redraw_) draw();
}

} // namespace host

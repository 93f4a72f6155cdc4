#include "host/window/window_canvas.h"

#include <SDL.h>

#include <array>
#include <cstring>
#include <string_view>

#include "host/scaling/window_layout.h"

namespace host {

namespace {

constexpr unsigned gl_renderer = 0x1F01; // glGetString's name for the renderer's description

// Whether the renderer draws on the CPU: SDL's own software renderer, or OpenGL done by a software
// rasterizer (Mesa's llvmpipe, softpipe or its old swrast).
bool renders_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (std::string_view(info.name).substr(0, 6) != "opengl") return false;
    // The renderer's GL context is the current one on this thread since the renderer was made.
    using GetString = const unsigned char*(SDLCALL*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get_string ? get_string(gl_renderer) : nullptr;
    if (!text) return false;
    const std::string_view description(reinterpret_cast<const char*>(text));
    constexpr std::array<std::string_view, 3> software{"llvmpipe", "softpipe", "Software Rasterizer"};
    for (const std::string_view name : software)
        if (description.find(name) != std::string_view::npos) return true;
    return false;
}

} // namespace

bool WindowCanvas::open(SDL_Window* window, Drawing drawing, std::string& error) {
    close();
    if (drawing != Drawing::cpu) {
        // Nearest-neighbour scaling: the VGA's pixels stay sharp at every window size.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // No vsync: presenting must never wait for the display, the sound device is the clock.
        renderer_ = SDL_CreateRenderer(window, -1, 0);
        if (!renderer_ && drawing == Drawing::gpu) {
            error = SDL_GetError();
            return false;
        }
        if (renderer_ && drawing == Drawing::automatic && renders_in_software(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    window_ = window;
    if (renderer_) {
        // The renderer's first copy of a texture sets it up (a software rasterizer compiles its shaders
        // then, for tens of milliseconds): done now, it cannot hold up the first pictures.
        if (SDL_Texture* warm_up =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, 320, 200)) {
            SDL_RenderCopy(renderer_, warm_up, nullptr, nullptr);
            SDL_DestroyTexture(warm_up);
        }
        return true;
    }
    // The window's own pixels, not a texture that SDL would otherwise draw them through.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) {
        error = SDL_GetError();
        window_ = nullptr;
        return false;
    }
    return true;
}

void WindowCanvas::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    texture_size_ = {};
    scaler_.reset();
    window_ = nullptr;
}

void WindowCanvas::draw(PictureSize size, std::span<const std::uint8_t> rgb, bool changed) {
    const bool has_picture = size.width > 0 && size.height > 0 &&
                             rgb.size() >= static_cast<std::size_t>(size.width) * size.height * 3;
    if (!has_picture) rgb = {};
    if (renderer_)
        draw_with_renderer(size, rgb, changed);
    else if (window_)
        draw_on_cpu(size, rgb);
}

void WindowCanvas::draw_with_renderer(PictureSize size, std::span<const std::uint8_t> rgb, bool changed) {
    if (!rgb.empty() && (!texture_ || !(size == texture_size_))) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     size.width, size.height);
        texture_size_ = size;
        changed = true;
    }
    if (texture_ && !rgb.empty() && changed) SDL_UpdateTexture(texture_, nullptr, rgb.data(), size.width * 3);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ && !rgb.empty()) {
        const Rect fit = fit_4_3(width, height);
        const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void WindowCanvas::draw_on_cpu(PictureSize size, std::span<const std::uint8_t> rgb) {
    // SDL makes the surface again after the window's size changed.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    if (rgb.empty()) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
        return;
    }
    const PictureSize output{surface->w, surface->h};
    if (!scaler_ || !(scaler_->output() == output))
        scaler_ = std::make_unique<FrameScaler>(output, PixelFormat::argb32);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const Uint32 format = surface->format->format;
    const auto bytes = static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(output.height);
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        // The window keeps the scaler's own pixel layout: straight in.
        scaler_->scale_into(size, rgb, {static_cast<std::uint8_t*>(surface->pixels), bytes},
                            static_cast<std::size_t>(surface->pitch));
    } else {
        scaler_->scale(size, rgb);
        SDL_ConvertPixels(output.width, output.height, SDL_PIXELFORMAT_ARGB8888, scaler_->pixels().data(),
                          output.width * 4, format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

} // namespace host

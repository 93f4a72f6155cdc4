#pragma once
// Puts the VGA's picture into the window: stretched to the largest 4:3 rectangle that fits, pixels kept
// sharp, black bars on the other sides.
//
// Two ways to draw. With a GPU, SDL's renderer scales the picture as a texture and the CPU hardly works.
// When the only renderer is a software one (Mesa's rasterizer on a virtual machine or a remote display,
// or SDL's own), emulating a GPU costs several milliseconds of CPU for every picture; scaling on the CPU
// straight into the window's own pixels costs a fraction of that, so then the canvas does that instead.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/scaling/frame_scaler.h"
#include "host/window/window_settings.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

class WindowCanvas {
  public:
    WindowCanvas() = default;
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;
    ~WindowCanvas() { close(); }

    // False with `error` when the window cannot be drawn into.
    bool open(SDL_Window* window, Drawing drawing, std::string& error);
    void close();

    // Draws `rgb` (size.width × size.height × 3 bytes) and presents it. `changed`: a new picture, not
    // the last one again for a window that was resized or uncovered. No picture yet: black.
    void draw(PictureSize size, std::span<const std::uint8_t> rgb, bool changed);

  private:
    void draw_with_renderer(PictureSize size, std::span<const std::uint8_t> rgb, bool changed);
    void draw_on_cpu(PictureSize size, std::span<const std::uint8_t> rgb);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    PictureSize texture_size_;
    std::unique_ptr<FrameScaler> scaler_; // drawing on the CPU: at the window's size in pixels
};

} // namespace host

#pragma once
// Scales the VGA's picture to a fixed output size the way the monitor showed it: stretched to 4:3 (the
// 320×200 pixels were taller than wide), by nearest neighbour so that every pixel stays a sharp
// rectangle, centred with black bars when the output is not 4:3 itself. Every mode (320×200, 640×480,
// 720×400) fills the same 4:3 rectangle.
//
// The output is RGB, 32-bit pixels as windows keep them, or YUV 4:2:0 as the video encoders take it.
// Converting here, one source pixel at a time, costs a thirtieth of converting the scaled picture: the
// encoder gets its pictures ready to use.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

struct PictureSize {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The smallest size at 4:3 that scales each pixel by a whole number across and down (320×200 gives
// 1600×1200, 5× by 6×); a picture that would need more than 8× either way gets 1600×1200.
PictureSize corrected_size(PictureSize picture);

enum class PixelFormat {
    rgb24,   // 3 bytes a pixel, red first
    argb32,  // a native 32-bit word a pixel, 0xFFRRGGBB: opaque, so a compositor that reads alpha shows it
    yuv420p, // a luma plane, then blue and red difference planes at half size each way; BT.709, TV range
};

struct Yuv {
    std::uint8_t y = 0, cb = 0, cr = 0;
    friend constexpr bool operator==(const Yuv&, const Yuv&) = default;
};
// One RGB colour in BT.709 YUV, TV range (luma 16..235, colour difference 16..240).
Yuv bt709_tv(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

class FrameScaler {
  public:
    // `output` must have an even width and height for YUV 4:2:0.
    explicit FrameScaler(PictureSize output, PixelFormat format = PixelFormat::rgb24);

    PictureSize output() const { return output_; }
    PixelFormat format() const { return format_; }
    // The scaled picture: width × height pixels of RGB or 32-bit words, or the three YUV planes one
    // after another.
    std::span<const std::uint8_t> pixels() const { return pixels_; }
    // Scales `rgb` (width × height × 3 bytes); a picture of no size, or too few bytes, leaves the output
    // as it was.
    void scale(PictureSize picture, std::span<const std::uint8_t> rgb);
    // 32-bit pixels only: scales into memory the caller keeps (a window's own pixels), output().height
    // rows of `stride` bytes, bars included, instead of into pixels(). False, and nothing written, when
    // the scaler makes another format, the target is too small or the picture is as for scale().
    bool scale_into(PictureSize picture, std::span<const std::uint8_t> rgb, std::span<std::uint8_t> target,
                    std::size_t stride);

  private:
    void plan(PictureSize picture);
    bool ready_for(PictureSize picture, std::span<const std::uint8_t> rgb);
    template <PixelFormat format>
    void scale_packed(PictureSize picture, std::span<const std::uint8_t> rgb, std::uint8_t* target,
                      std::size_t stride, bool paint_bars);
    void paint_argb_bars(std::uint8_t* target, std::size_t stride) const;
    void scale_yuv(PictureSize picture, std::span<const std::uint8_t> rgb);
    Yuv yuv_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    PictureSize output_;
    PixelFormat format_;
    PictureSize planned_;
    std::vector<std::uint8_t> pixels_;
    int left_ = 0, top_ = 0, fit_width_ = 0, fit_height_ = 0;
    // For each output column and row: the source column or row, or -1 in a bar.
    std::vector<std::int32_t> source_column_;
    std::vector<std::int32_t> source_row_;
    // One row of the source in 32-bit pixels.
    std::vector<std::uint32_t> source_words_;
    // The source picture in YUV, a byte per pixel per plane.
    std::vector<std::uint8_t> source_y_, source_cb_, source_cr_;
    // The source columns under each colour difference sample.
    std::vector<std::size_t> chroma_left_, chroma_right_;
    // A picture has few colours (16 on the VGA's modes): each is converted once.
    struct CachedColour {
        std::uint32_t rgb = ~0u;
        Yuv yuv;
    };
    std::array<CachedColour, 256> colour_cache_{};
};

} // namespace host

/*
 * Scales an emulated RGB24 picture into an output frame of fixed size, in packed RGB24, ARGB32 or
 * planar YUV 4:2:0 with BT.709 TV-range values. The constructor sizes the buffer, fills it with
 * black and fixes the 4:3 rectangle given by fit_4_3. plan maps each output column and row inside
 * that rectangle to a source column and row, and runs again only when the picture size changes.
 * scale writes into the scaler's own pixels, while scale_into writes ARGB32 into a caller's buffer
 * with its own stride and paints the bars there too.
 */
#include "host/scaling/frame_scaler.h"

#include <algorithm>
#include <cstring>

#include "host/scaling/window_layout.h"

namespace host {

namespace {

constexpr int max_whole_factor = 8;
// Returned when no pair of whole factors up to max_whole_factor gives exactly 4:3.
constexpr PictureSize fallback_corrected{1600, 1200};
constexpr std::uint8_t black_y = 16;
constexpr std::uint8_t neutral_chroma = 128;
constexpr std::uint32_t opaque_black = 0xFF000000u;

// BT.709: the weights of red and blue in luma. TV range spreads luma over 219 steps and the colour
// differences over 224.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr double luma_steps = 219.0 / 255.0, chroma_steps = 224.0 / 255.0;

struct Weights {
    std::int32_t red, green, blue;
};
// Converts to 16.16 fixed point, rounding half away from zero. For example, kr times luma_steps,
// about 0.18259, becomes 11966.
constexpr std::int32_t fixed(double value) {
    return static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}
constexpr Weights luma_weights{fixed(kr * luma_steps), fixed(kg* luma_steps), fixed(kb* luma_steps)};
// Scales the blue-difference range of ±(1−kb)·255 down to ±112, half of the 224 chroma steps;
// cr_scale does the same for red.
constexpr double cb_scale = chroma_steps / (2 * (1 - kb));
constexpr double cr_scale = chroma_steps / (2 * (1 - kr));
constexpr Weights cb_weights{fixed(-kr * cb_scale), fixed(-kg* cb_scale), fixed((1 - kb) * cb_scale)};
constexpr Weights cr_weights{fixed((1 - kr) * cr_scale), fixed(-kg* cr_scale), fixed(-kb* cr_scale)};

std::uint8_t apply(const Weights& w, std::int32_t offset, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Adds the offset in 16.16 and a half for round-to-nearest, then clamps. White gives 219 plus
    // 16, which is 235; black gives 16.
    const std::int32_t value = (w.red * r + w.green * g + w.blue * b + (offset << 16) + (1 << 15)) >> 16;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

// Grey maps to 128 in both chroma channels, because each colour-difference row of weights sums to
// zero.
Yuv bt709_tv(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return {apply(luma_weights, black_y, red, green, blue),
            apply(cb_weights, neutral_chroma, red, green, blue),
            apply(cr_weights, neutral_chroma, red, green, blue)};
}

// Tries whole factors, horizontal first, until the size is exactly 4:3. For 320×200, across 5 and
// down 6 give 1600×1200. A non-positive size yields an empty size.
PictureSize corrected_size(PictureSize picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    for (int across = 1; across <= max_whole_factor; ++across)
        for (int down = 1; down <= max_whole_factor; ++down)
            if (picture.width * across * 3 == picture.height * down * 4)
                return {picture.width * across, picture.height * down};
    return fallback_corrected;
}

FrameScaler::FrameScaler(PictureSize output, PixelFormat format) : format_(format) {
    output_ = {std::max(output.width, 0), std::max(output.height, 0)};
    // For 4:2:0 the dimensions are made even so the chroma planes are exactly half size: 801×601
    // becomes 800×600.
    if (format_ == PixelFormat::yuv420p) output_ = {output_.width & ~1, output_.height & ~1};
    const auto width = static_cast<std::size_t>(output_.width);
    const auto height = static_cast<std::size_t>(output_.height);
    if (format_ == PixelFormat::rgb24) {
        pixels_.assign(width * height * 3, 0);
    } else if (format_ == PixelFormat::argb32) {
        pixels_.resize(width * height * 4);
        for (std::size_t i = 0; i < width * height; ++i)
            std::memcpy(pixels_.data() + i * 4, &opaque_black, 4);
    } else {
        // Fills both chroma planes of (w/2)·(h/2) bytes with neutral chroma, then overwrites the
        // luma plane with black, so the whole frame starts black.
        pixels_.assign(width * height + 2 * (width / 2) * (height / 2), neutral_chroma);
        std::memset(pixels_.data(), black_y, width * height);
    }
    const Rect fit = fit_4_3(output_.width, output_.height);
    left_ = fit.x;
    top_ = fit.y;
    fit_width_ = fit.width;
    fit_height_ = fit.height;
    // A value of -1 marks output columns and rows outside the picture; the chroma pass reads these
    // as the bar.
    source_column_.assign(width, -1);
    source_row_.assign(height, -1);
}

// Samples the nearest lower source pixel, using a 64-bit product against overflow. With a fit
// width of 1600 and a picture width of 320, x maps to x/5, so each source column appears 5 times.
void FrameScaler::plan(PictureSize picture) {
    planned_ = picture;
    for (int x = 0; x < fit_width_; ++x)
        source_column_[static_cast<std::size_t>(left_ + x)] =
            static_cast<std::int32_t>(static_cast<std::int64_t>(x) * picture.width / fit_width_);
    for (int y = 0; y < fit_height_; ++y)
        source_row_[static_cast<std::size_t>(top_ + y)] =
            static_cast<std::int32_t>(static_cast<std::int64_t>(y) * picture.height / fit_height_);
}

bool FrameScaler::ready_for(PictureSize picture, std::span<const std::uint8_t> rgb) {
    // On an empty picture or fit, or an RGB buffer too short for the picture, nothing is drawn and
    // the previous frame stays.
    if (picture.width <= 0 || picture.height <= 0 || fit_width_ <= 0 || fit_height_ <= 0) return false;
    if (rgb.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3)
        return false;
    if (!(picture == planned_)) plan(picture);
    return true;
}

void FrameScaler::scale(PictureSize picture, std::span<const std::uint8_t> rgb) {
    if (!ready_for(picture, rgb)) return;
    const auto width = static_cast<std::size_t>(output_.width);
    switch (format_) {
    case PixelFormat::rgb24:
        scale_packed<PixelFormat::rgb24>(picture, rgb, pixels_.data(), width * 3, false);
        break;
    case PixelFormat::argb32:
        scale_packed<PixelFormat::argb32>(picture, rgb, pixels_.data(), width * 4, false);
        break;
    case PixelFormat::yuv420p:
        scale_yuv(picture, rgb);
        break;
    }
}

bool FrameScaler::scale_into(PictureSize picture, std::span<const std::uint8_t> rgb,
                             std::span<std::uint8_t> target, std::size_t stride) {
    if (format_ != PixelFormat::argb32) return false;
    const auto row_bytes = static_cast<std::size_t>(output_.width) * 4;
    const auto height = static_cast<std::size_t>(output_.height);
    // The target must hold height−1 full strides plus one row, so its last row needs no padding.
    if (height == 0 || stride < row_bytes || target.size() < (height - 1) * stride + row_bytes) return false;
    if (!ready_for(picture, rgb)) return false;
    scale_packed<PixelFormat::argb32>(picture, rgb, target.data(), stride, true);
    return true;
}

// Writes the picture's rectangle of `target` (rows of `stride` bytes); the bars around it too when
// `paint_bars` (the scaler's own pixels have theirs from the start).
template <PixelFormat format>
void FrameScaler::scale_packed(PictureSize picture, std::span<const std::uint8_t> rgb, std::uint8_t* target,
                               std::size_t stride, bool paint_bars) {
    constexpr std::size_t pixel_bytes = format == PixelFormat::rgb24 ? 3 : 4;
    const std::size_t source_stride = static_cast<std::size_t>(picture.width) * 3;
    const std::size_t row_bytes = static_cast<std::size_t>(fit_width_) * pixel_bytes;
    const auto columns = std::span(source_column_)
                             .subspan(static_cast<std::size_t>(left_), static_cast<std::size_t>(fit_width_));
    if constexpr (format == PixelFormat::argb32) {
        // Bars are painted on every call, because the caller's buffer may hold anything.
        if (paint_bars) paint_argb_bars(target, stride);
    }
    std::int32_t previous = -1;
    for (int y = top_; y < top_ + fit_height_; ++y) {
        std::uint8_t* row =
            target + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left_) * pixel_bytes;
        const std::int32_t source_y = source_row_[static_cast<std::size_t>(y)];
        // Rows repeat (six times each for 320×200): build a row once and copy it.
        if (source_y == previous) {
            std::memcpy(row, row - stride, row_bytes);
            continue;
        }
        previous = source_y;
        const std::uint8_t* source = rgb.data() + static_cast<std::size_t>(source_y) * source_stride;
        if constexpr (format == PixelFormat::rgb24) {
            for (const std::int32_t column : columns) {
                std::memcpy(row, source + static_cast<std::size_t>(column) * 3, 3);
                row += 3;
            }
        } else {
            // Each source pixel becomes its word once; the output row then only picks them.
            source_words_.resize(static_cast<std::size_t>(picture.width));
            for (std::size_t x = 0; x < source_words_.size(); ++x)
                source_words_[x] = opaque_black | std::uint32_t{source[x * 3]} << 16 |
                                   std::uint32_t{source[x * 3 + 1]} << 8 | source[x * 3 + 2];
            for (const std::int32_t column : columns) {
                std::memcpy(row, &source_words_[static_cast<std::size_t>(column)], 4);
                row += 4;
            }
        }
    }
}

void FrameScaler::paint_argb_bars(std::uint8_t* target, std::size_t stride) const {
    const auto paint = [&](int x, int y, int width) {
        std::uint8_t* at = target + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
        for (int i = 0; i < width; ++i, at += 4)
            std::memcpy(at, &opaque_black, 4);
    };
    for (int y = 0; y < output_.height; ++y) {
        if (y < top_ || y >= top_ + fit_height_) {
            paint(0, y, output_.width);
        } else {
            paint(0, y, left_);
            // The right bar covers whatever the left bar and the picture leave of the row.
            paint(left_ + fit_width_, y, output_.width - left_ - fit_width_);
        }
    }
}

Yuv FrameScaler::yuv_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint32_t key = red | std::uint32_t{green} << 8 | std::uint32_t{blue} << 16;
    // A direct-mapped cache whose index is the top byte of a 32-bit multiplicative hash, from 0 to
    // 255. On a miss the slot is overwritten with the new colour.
    CachedColour& slot = colour_cache_[(key * 2654435761u) >> 24];
    if (slot.rgb != key) slot = {key, bt709_tv(red, green, blue)};
    return slot.yuv;
}

void FrameScaler::scale_yuv(PictureSize picture, std::span<const std::uint8_t> rgb) {
    // The source in YUV, with one more column and one more row of neutral colour that the bars of
    // the output read from.
    const auto source_width = static_cast<std::size_t>(picture.width);
    const auto source_height = static_cast<std::size_t>(picture.height);
    // One extra column, at index source_width, and one extra row, at source_height, stay neutral
    // so that bar positions read grey chroma.
    const std::size_t stride = source_width + 1;
    source_y_.resize(source_width * source_height);
    // The chroma planes are refilled on every call so the padding stays neutral; luma has no
    // padding and is only resized.
    source_cb_.assign(stride * (source_height + 1), neutral_chroma);
    source_cr_.assign(stride * (source_height + 1), neutral_chroma);
    for (std::size_t row = 0; row < source_height; ++row)
        for (std::size_t column = 0; column < source_width; ++column) {
            const std::size_t i = row * source_width + column;
            const Yuv yuv = yuv_of(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
            source_y_[i] = yuv.y;
            source_cb_[row * stride + column] = yuv.cb;
            source_cr_[row * stride + column] = yuv.cr;
        }

    const auto width = static_cast<std::size_t>(output_.width);
    std::int32_t previous = -1;
    for (int y = top_; y < top_ + fit_height_; ++y) {
        std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * width;
        const std::int32_t source_y = source_row_[static_cast<std::size_t>(y)];
        if (source_y == previous) {
            // Only the rectangle's part of the row is copied; the bars keep the black set by the
            // constructor.
            std::memcpy(row + left_, row + left_ - width, static_cast<std::size_t>(fit_width_));
            continue;
        }
        previous = source_y;
        const std::uint8_t* source = source_y_.data() + static_cast<std::size_t>(source_y) * source_width;
        for (int x = left_; x < left_ + fit_width_; ++x)
            row[x] = source[source_column_[static_cast<std::size_t>(x)]];
    }

    // Each colour difference sample covers 2×2 pixels, which may fall on two source pixels (or a bar)
    // either way: it takes their average. Pairs of rows repeat like the rows themselves.
    const std::size_t half_width = width / 2;
    const std::size_t half_height = static_cast<std::size_t>(output_.height) / 2;
    // Turns the -1 of a bar into the index of the neutral padding column or row.
    const auto source_at = [&](std::vector<std::int32_t>& map, std::size_t i, std::size_t bar) {
        return map[i] < 0 ? bar : static_cast<std::size_t>(map[i]);
    };
    chroma_left_.resize(half_width);
    chroma_right_.resize(half_width);
    for (std::size_t cx = 0; cx < half_width; ++cx) {
        chroma_left_[cx] = source_at(source_column_, cx * 2, source_width);
        chroma_right_[cx] = source_at(source_column_, cx * 2 + 1, source_width);
    }
    std::uint8_t* cb_plane = pixels_.data() + width * static_cast<std::size_t>(output_.height);
    std::uint8_t* cr_plane = cb_plane + half_width * half_height;
    // These maximum values never equal a real offset, so the first chroma row is always computed.
    std::size_t previous_top = ~std::size_t{0}, previous_bottom = ~std::size_t{0};
    for (std::size_t cy = 0; cy < half_height; ++cy) {
        const std::size_t top = source_at(source_row_, cy * 2, source_height) * stride;
        const std::size_t bottom = source_at(source_row_, cy * 2 + 1, source_height) * stride;
        std::uint8_t* cb_row = cb_plane + cy * half_width;
        std::uint8_t* cr_row = cr_plane + cy * half_width;
        if (top == previous_top && bottom == previous_bottom) {
            std::memcpy(cb_row, cb_row - half_width, half_width);
            std::memcpy(cr_row, cr_row - half_width, half_width);
            continue;
        }
        previous_top = top;
        previous_bottom = bottom;
        for (const auto& [plane, out] :
             {std::pair{source_cb_.data(), cb_row}, std::pair{source_cr_.data(), cr_row}}) {
            const std::uint8_t* upper = plane + top;
            const std::uint8_t* lower = plane + bottom;
            for (std::size_t cx = 0; cx < half_width; ++cx) {
                const std::size_t left = chroma_left_[cx], right = chroma_right_[cx];
                // Averages the four samples, with +2 to round to nearest. The samples 100, 101,
                // 130 and 131 give 464 >> 2, which is 116; a chroma of 200 next to a bar gives
                // 164.
                out[cx] = static_cast<std::uint8_t>(
                    (upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2);
            }
        }
    }
}

} // namespace host

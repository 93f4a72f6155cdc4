/*
 * Finds the lowest screenshot number whose two PNG names are both free in a folder, then writes
 * the picture as given and a copy scaled by FrameScaler to corrected_size, each as an RGB PNG
 * under that pair of names.
 */
#include "host/window/screenshot.h"

#include <cstdio>

#include "host/files/png_writer.h"

namespace host {

namespace {
constexpr int max_screenshot_number = 9999;

ScreenshotFiles names(int number) {
    char raw[32], corrected[32];
    std::snprintf(raw, sizeof raw, "qelmorla-%04d.png", number);
    std::snprintf(corrected, sizeof corrected, "qelmorla-%04d-4x3.png", number);
    return {raw, corrected};
}
} // namespace

ScreenshotFiles next_screenshot_names(const std::filesystem::path& folder) {
    std::error_code ignored;
    // Numbers are tried upward from 1, so with 0001 and 0002 taken the pair for 0003 comes back; a
    // number counts as taken when either of its two files exists.
    for (int number = 1; number < max_screenshot_number; ++number) {
        ScreenshotFiles files = names(number);
        if (!std::filesystem::exists(folder / files.raw, ignored) &&
            !std::filesystem::exists(folder / files.corrected, ignored))
            return files;
    }
    // Past 9998 every number is taken, and 9999 is returned without looking.
    return names(max_screenshot_number);
}

bool save_screenshot(const std::filesystem::path& folder, PictureSize size, std::span<const std::uint8_t> rgb,
                     ScreenshotFiles& files, std::string& error) {
    // Three bytes per pixel are needed, so a 320×200 picture needs at least 192000 bytes.
    if (size.width <= 0 || size.height <= 0 ||
        rgb.size() < static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3) {
        error = "no picture to save";
        return false;
    }
    files = next_screenshot_names(folder);
    const std::string raw = (folder / files.raw).string();
    // When the first file cannot be written the scaled copy is not tried, and `error` holds the
    // writer's reason.
    if (!write_png_rgb(raw, size.width, size.height, rgb, error)) return false;
    FrameScaler scaler(corrected_size(size));
    scaler.scale(size, rgb);
    const std::string corrected = (folder / files.corrected).string();
    return write_png_rgb(corrected, scaler.output().width, scaler.output().height, scaler.pixels(), error);
}

} // namespace host

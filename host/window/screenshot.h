#pragma once
// Screenshots from the window (F12): the picture as the VGA made it and the same picture at 4:3 with
// sharp pixels, as PNG files side by side, numbered so that none is ever overwritten.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "host/scaling/frame_scaler.h"

namespace host {

struct ScreenshotFiles {
    std::string raw;       // "qelmorla-0001.png"
    std::string corrected; // "qelmorla-0001-4x3.png"
};

// The lowest number whose two names are both free in `folder`.
ScreenshotFiles next_screenshot_names(const std::filesystem::path& folder);

// Writes both files into `folder`. False with a one-line `error`; `files` names what was written.
bool save_screenshot(const std::filesystem::path& folder, PictureSize size, std::span<const std::uint8_t> rgb,
                     ScreenshotFiles& files, std::string& error);

} // namespace host

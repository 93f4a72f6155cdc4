#pragma once
// Pictures as PNG files: the screenshots, the --frames pictures and the generators' contact sheets.
#include <cstdint>
#include <span>
#include <string>

namespace host {

// Writes 8-bit RGB pixels (width × height × 3 bytes, rows top to bottom). On failure returns false with
// the reason in `error` ("cannot write <path>: <why>") and leaves no file under `path`.
bool write_png_rgb(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   std::string& error);

} // namespace host

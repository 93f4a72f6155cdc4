#pragma once
// Writing pictures as PNG files: shared by the front ends, the content generators and the tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace support {

// Writes 8-bit RGB pixels (width × height × 3 bytes, rows top to bottom). Returns false and leaves no
// file under `path` when anything fails.
bool write_png_rgb(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb);

} // namespace support

namespace support {

// Reads any PNG as 8-bit RGB pixels; false when the file cannot be read as a picture.
bool read_png_rgb(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);

} // namespace support

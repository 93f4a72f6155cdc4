#pragma once
// Reading PNG pictures back, for the tests that compare them (the programs write them: host/files).
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// Reads any PNG as 8-bit RGB pixels; false when the file cannot be read as a picture.
bool read_png_rgb(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);

} // namespace support

#pragma once
// A whole file as bytes, for tests and tools that compare or search what a program wrote. A file that
// cannot be read gives an empty string: the comparison that follows then says what is missing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace support {

inline std::string file_contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace support

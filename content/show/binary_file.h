#pragma once
// Whole-file reads and writes for the generators. A write goes to a temporary name first, so that a failed
// build step never leaves a truncated output behind for the next step to trust.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace show_content {

// Throws std::runtime_error when the file cannot be read.
std::vector<std::uint8_t> read_binary_file(const std::string& path);
// Throws std::runtime_error when the file cannot be written.
void write_binary_file(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace show_content

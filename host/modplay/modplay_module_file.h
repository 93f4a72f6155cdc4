#pragma once
// What modplay checks on the host before it starts the emulated PC: that the module file can be read,
// is long enough to be a module, and is of a format the player knows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host {

// 1,084 bytes (the header of 31 samples) for a module whose tag at 1080 is one of the 31-sample tags,
// else 600 (the header of 15 samples).
std::size_t minimum_module_bytes(std::span<const std::uint8_t> head);
// The four bytes at 1080 when they are printable but not a tag the player knows: a module of a format
// it does not play. An untagged 15-sample module has the first byte of a pattern cell there: the top
// bits of a period and of a sample number no higher than 15, at most 0x0F, never printable.
std::optional<std::string> unknown_tag(std::span<const std::uint8_t> head);
bool check_module_file(const std::string& path, std::string& error);

} // namespace host

#pragma once
// What modplay checks on the host before it starts the emulated PC: that the module file can be read and
// is long enough to be a module, and that DOS on the emulated PC can open it by its bare name from its
// folder (the DOS current directory).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct ModuleFileCheck {
    std::filesystem::path directory; // becomes the DOS current directory
    std::string dos_name;            // the bare name DOS opens there
};

// 1,084 bytes for a module whose tag at 1080 is one of the 31-sample tags, else 600 (15 samples).
std::size_t minimum_module_bytes(std::span<const std::uint8_t> head);
// A name the emulated DOS takes: at most 12 characters, no blanks or control characters, no drive,
// folder or wildcard characters.
bool dos_can_open(std::string_view name);

std::optional<ModuleFileCheck> check_module_file(const std::string& path, std::string& error);

} // namespace host

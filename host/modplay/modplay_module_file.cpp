#include "host/modplay/modplay_module_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {
constexpr std::size_t tag_offset = 1080;
constexpr std::size_t long_header = 1084;
constexpr std::size_t short_header = 600;
constexpr std::array<std::string_view, 5> long_tags{"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"};
} // namespace

std::size_t minimum_module_bytes(std::span<const std::uint8_t> head) {
    if (head.size() < long_header) return short_header;
    const std::string_view tag(reinterpret_cast<const char*>(head.data() + tag_offset), 4);
    return std::find(long_tags.begin(), long_tags.end(), tag) != long_tags.end() ? long_header : short_header;
}

bool dos_can_open(std::string_view name) {
    if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
               static_cast<unsigned char>(c) < 0x21;
    });
}

std::optional<ModuleFileCheck> check_module_file(const std::string& path, std::string& error) {
    std::error_code failure;
    if (std::filesystem::is_directory(path, failure)) {
        error = path + " is a folder, not a module";
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::uint8_t> head(long_header);
    const std::size_t got = std::fread(head.data(), 1, head.size(), file);
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    head.resize(got);
    if (got < minimum_module_bytes(head)) {
        error = path + " is too short to be a module (" + std::to_string(got) + " bytes)";
        return std::nullopt;
    }
    const std::filesystem::path as_path(path);
    ModuleFileCheck check;
    check.dos_name = as_path.filename().string();
    check.directory = as_path.has_parent_path() ? as_path.parent_path() : std::filesystem::path(".");
    if (!dos_can_open(check.dos_name)) {
        error = "DOS cannot open the name " + check.dos_name +
                " (rename or link the module to a name of at most 12 characters without blanks)";
        return std::nullopt;
    }
    return check;
}

} // namespace host

/*
 * Checks a module file on the host before the emulated PC starts. It rejects a folder, a file that
 * cannot be opened or read, a file shorter than the header its tag implies, and a file whose tag
 * bytes are printable but not a known signature. It reads only as many bytes as the 31-sample
 * header holds, and the tag at the signature offset decides which header length is the minimum.
 * Errors are written into the caller's string, and the function returns true only when every check
 * passes.
 */
#include "host/modplay/modplay_module_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/module_file.h"
#include "player/module_signature.h"

namespace host {

namespace {

constexpr std::size_t long_header = sizeof(formats::ModuleHeader31);
constexpr std::size_t short_header = sizeof(formats::ModuleHeader15);

// Callers call this only once head holds at least long_header bytes, so that the fixed subspan
// lies inside it.
std::span<const std::uint8_t, player::signature_size> tag_bytes(std::span<const std::uint8_t> head) {
    return head.subspan<player::signature_offset, player::signature_size>();
}

} // namespace

std::size_t minimum_module_bytes(std::span<const std::uint8_t> head) {
    // A head shorter than the long header cannot hold a tag, so only the short header is required:
    // a 700-byte file needs 600 bytes and passes.
    if (head.size() < long_header) return short_header;
    return player::find_module_signature(tag_bytes(head)) ? long_header : short_header;
}

std::optional<std::string> unknown_tag(std::span<const std::uint8_t> head) {
    if (head.size() < long_header) return std::nullopt;
    const auto tag = tag_bytes(head);
    if (player::find_module_signature(tag)) return std::nullopt;
    // Non-printable bytes are read as an untagged 15-sample module's pattern data, so no error is
    // reported.
    if (!std::all_of(tag.begin(), tag.end(), [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; }))
        return std::nullopt;
    return std::string(tag.begin(), tag.end());
}

bool check_module_file(const std::string& path, std::string& error) {
    std::error_code failure;
    // The error_code overload does not throw; if the check itself fails it returns false, and
    // fopen then reports the problem.
    if (std::filesystem::is_directory(path, failure)) {
        error = path + " is a folder, not a module";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> head(long_header);
    const std::size_t got = std::fread(head.data(), 1, head.size(), file);
    // The error flag must be read before fclose, which ends the stream. A short read at end of
    // file is not an error and only makes got smaller.
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        error = "cannot read " + path;
        return false;
    }
    // Trims the buffer to what was actually read, so the size checks below see the file's real
    // length.
    head.resize(got);
    if (got < minimum_module_bytes(head)) {
        error = path + " is too short to be a module (" + std::to_string(got) + " bytes)";
        return false;
    }
    if (const auto tag = unknown_tag(head)) {
        error = path + " is tagged \"" + *tag + "\", a format modplay does not play (it plays " +
                std::string(player::playable_formats()) + ")";
        return false;
    }
    return true;
}

} // namespace host

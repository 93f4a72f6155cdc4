#pragma once
// The tags a module carries at offset 1080 when it has 31 samples, with the channels each tag gives.
// Any other four bytes there make it an untagged module of 15 samples and four channels. The loader
// and modplay's file check both read this one list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace player {

inline constexpr std::size_t signature_offset = 1080;
inline constexpr std::size_t signature_size = 4;

struct ModuleSignature {
    std::string_view tag;
    std::uint16_t channel_count;
};

// "M!K!" is what trackers write in place of "M.K." once a song has more than 64 patterns; the layout
// is the same.
inline constexpr std::array<ModuleSignature, 6> module_signatures{{
    {"M.K.", 4},
    {"M!K!", 4},
    {"FLT4", 4},
    {"6CHN", 6},
    {"8CHN", 8},
    {"OCTA", 8},
}};

// The signature that the four bytes at `signature_offset` name, or nullptr; compared byte for byte.
constexpr const ModuleSignature* find_module_signature(std::span<const std::uint8_t, signature_size> tag) {
    const auto found =
        std::find_if(module_signatures.begin(), module_signatures.end(), [&](const ModuleSignature& s) {
            return std::equal(s.tag.begin(), s.tag.end(), tag.begin(),
                              [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
        });
    return found == module_signatures.end() ? nullptr : &*found;
}

} // namespace player

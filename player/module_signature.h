#pragma once
// The tags a module carries at offset 1080 when it has 31 samples, with the channels each tag gives.
// Any other four bytes there make it an untagged module of 15 samples and four channels. The loader,
// modplay's file check and the programs' usage texts all read this one list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/module_file.h"

namespace player {

inline constexpr std::size_t signature_offset = formats::module_signature_offset;
inline constexpr std::size_t signature_size = formats::module_signature_size;

struct ModuleSignature {
    std::string_view tag;
    std::uint16_t channel_count;
};

// differs: "M!K!" has a place here, so it plays as the four-channel, 31-sample module it is rather than
// as an untagged 15-sample one, as every tag not named here does. Trackers write it in place of "M.K."
// once a song has more than 64 patterns, with the same layout, and users of modplay expect such songs to
// play; read as 15 samples, the sample headers and patterns would come from the wrong offsets and play
// as noise. The show's own module is tagged "M.K.", so the demo plays as before.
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

// The formats the player plays, as one line for messages, put together from the table when compiling
// (so it takes no heap wherever the player runs).
inline constexpr std::string_view formats_before_tags = "4-, 6- and 8-channel modules of 31 samples tagged ";
inline constexpr std::string_view tag_separator = ", ";
inline constexpr std::string_view formats_after_tags = ", and untagged 4-channel modules of 15 samples";

constexpr std::size_t playable_formats_size() {
    std::size_t size = formats_before_tags.size() + formats_after_tags.size() +
                       tag_separator.size() * (module_signatures.size() - 1);
    for (const ModuleSignature& signature : module_signatures)
        size += signature.tag.size();
    return size;
}

inline constexpr std::array<char, playable_formats_size()> playable_formats_text = [] {
    std::array<char, playable_formats_size()> text{};
    char* out = std::copy(formats_before_tags.begin(), formats_before_tags.end(), text.data());
    for (std::size_t i = 0; i < module_signatures.size(); ++i) {
        if (i > 0) out = std::copy(tag_separator.begin(), tag_separator.end(), out);
        out = std::copy(module_signatures[i].tag.begin(), module_signatures[i].tag.end(), out);
    }
    std::copy(formats_after_tags.begin(), formats_after_tags.end(), out);
    return text;
}();

constexpr std::string_view playable_formats() {
    return {playable_formats_text.data(), playable_formats_text.size()};
}

} // namespace player

#include "script_entry.h"

#include <cstring>

namespace show_content {

std::vector<std::uint8_t> serialise(std::span<const ScriptEntry> entries) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(entries.size() * sizeof(ScriptEntry));
    for (const ScriptEntry& e : entries)
        bytes.insert(bytes.end(), {e.layer1_frame, e.layer1_colour, e.layer2_frame, e.layer2_colour,
                                   e.layer3_frame, e.layer3_colour, e.background_colour, e.reserved});
    return bytes;
}

std::vector<ScriptEntry> parse_show_script(std::span<const std::uint8_t> bytes) {
    std::vector<ScriptEntry> entries(bytes.size() / sizeof(ScriptEntry));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::uint8_t* b = bytes.data() + k * sizeof(ScriptEntry);
        entries[k] = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
    }
    return entries;
}

} // namespace show_content

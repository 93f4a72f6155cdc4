#pragma once
#include "module_format.h"

#include <cstdint>
#include <vector>

namespace song {

// Serialises the song as a 31-sample "M.K." module. Throws std::runtime_error when the song breaks a rule
// the player or the show relies on (sizes, loop bounds, allowed effects), so a bad song never reaches a
// build.
std::vector<std::uint8_t> write_module(const Song& song);

} // namespace song

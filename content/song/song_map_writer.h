#pragma once
#include "module_format.h"

#include <string>

namespace song {

// The song map: a header line, then one line per row in playing order (3,328 of them) with the order, the
// pattern, the row, the speed in force, the section and, per channel, the tag of a note starting there.
std::string write_song_map(const Song& song);

} // namespace song

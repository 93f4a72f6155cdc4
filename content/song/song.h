#pragma once
#include "module_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace song {

// The whole song: synthesised samples and the composed patterns.
Song make_song();

struct SongFiles {
    std::vector<std::uint8_t> module; // qelmorla.mod
    std::string map;                  // song_map.tsv
};

SongFiles make_song_files();

} // namespace song

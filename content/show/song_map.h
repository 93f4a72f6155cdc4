#pragma once
// The song map that the song generator writes beside the module: one line per row in playing order, with
// the section and the instrument of every note that starts on the row. The show is choreographed from it.
#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "content/song/module_format.h"

namespace show_content {

// The song's own sections, as its generator names them in the map.
using Section = song::Section;

enum class Instrument : std::uint8_t {
    none,
    kick,
    snare,
    hat,
    openhat,
    crash,
    tom,
    perc,  // rim click, shaker, blip
    clap,  // stands where a snare would
    riser, // reversed cymbal swelling into a section change
    bass,
    chord,
    pad,
    lead,
    arp,
    other
};

inline constexpr int song_channels = 4;

struct SongRow {
    int index = 0;
    int order = 0;
    int pattern = 0;
    int row = 0;
    int speed = 6;
    Section section = Section::intro;
    std::array<Instrument, song_channels> notes{};

    int count(Instrument instrument) const;
    bool has(Instrument instrument) const { return count(instrument) > 0; }
};

using SongMap = std::vector<SongRow>;

Section section_from_name(const std::string& name);
Instrument instrument_from_tag(const std::string& tag);

// Throws std::runtime_error naming the line when the map is malformed.
SongMap read_song_map(std::istream& in);
SongMap read_song_map_file(const std::string& path);

} // namespace show_content

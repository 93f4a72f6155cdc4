#pragma once
// The song map that the song generator writes beside the module: one line per row in playing order, with
// the section and the instrument of every note that starts on the row. The show is choreographed from it.
#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace show_content {

enum class Section : std::uint8_t {
    intro,
    build,
    theme_a,
    theme_b,
    bridge,
    breakdown,
    rebuild,
    climax,
    outro,
    other
};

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
    Section section = Section::other;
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

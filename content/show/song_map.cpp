#include "song_map.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace show_content {
namespace {

constexpr std::string_view expected_header = "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3";

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

int parse_number(const std::string& text, int line_number) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        throw std::runtime_error("song map line " + std::to_string(line_number) + ": bad number '" + text +
                                 "'");
    return value;
}

} // namespace

int SongRow::count(Instrument instrument) const {
    return static_cast<int>(std::count(notes.begin(), notes.end(), instrument));
}

Section section_from_name(const std::string& name) {
    for (auto section = Section::intro; section <= Section::outro;
         section = static_cast<Section>(static_cast<int>(section) + 1))
        if (name == song::section_name(section)) return section;
    throw std::runtime_error("unknown section '" + name + "' in the song map");
}

Instrument instrument_from_tag(const std::string& tag) {
    static const std::array<std::pair<std::string_view, Instrument>, 15> tags{
        {{"-", Instrument::none},
         {"kick", Instrument::kick},
         {"snare", Instrument::snare},
         {"hat", Instrument::hat},
         {"openhat", Instrument::openhat},
         {"crash", Instrument::crash},
         {"tom", Instrument::tom},
         {"perc", Instrument::perc},
         {"clap", Instrument::clap},
         {"riser", Instrument::riser},
         {"bass", Instrument::bass},
         {"chord", Instrument::chord},
         {"pad", Instrument::pad},
         {"lead", Instrument::lead},
         {"arp", Instrument::arp}}};
    for (const auto& [text, instrument] : tags)
        if (tag == text) return instrument;
    return tag.empty() ? Instrument::none : Instrument::other;
}

SongMap read_song_map(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error("song map is empty");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != expected_header) throw std::runtime_error("song map has an unexpected header: " + line);
    SongMap map;
    for (int line_number = 2; std::getline(in, line); ++line_number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto fields = split_tabs(line);
        if (fields.size() != 6 + song_channels)
            throw std::runtime_error("song map line " + std::to_string(line_number) + ": expected 10 fields");
        SongRow row;
        row.index = parse_number(fields[0], line_number);
        row.order = parse_number(fields[1], line_number);
        row.pattern = parse_number(fields[2], line_number);
        row.row = parse_number(fields[3], line_number);
        row.speed = parse_number(fields[4], line_number);
        row.section = section_from_name(fields[5]);
        for (int c = 0; c < song_channels; ++c)
            row.notes[c] = instrument_from_tag(fields[6 + c]);
        if (row.index != static_cast<int>(map.size()))
            throw std::runtime_error("song map line " + std::to_string(line_number) +
                                     ": index out of sequence");
        map.push_back(row);
    }
    return map;
}

SongMap read_song_map_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open song map " + path);
    return read_song_map(in);
}

} // namespace show_content

#include "song_map_writer.h"

#include <stdexcept>

namespace song {

// Tags, one per channel and row, name the instrument of a note that starts (a new note; a tone-portamento
// target is a glide, not a start, and has none):
//   kick, snare, hat, openhat, crash (crash layered on a kick), tom — the drum kit;
//   perc  — rim click, shaker or blip from the percussion kit (picked by sample offset);
//   clap  — the hand clap from the percussion kit, used where a snare would sit;
//   riser — the reversed cymbal that swells into a section change;
//   bass; chord — an arpeggiated chord (effect 0); pad — sustained chord or string pad;
//   lead  — a melody line, the main lead, the high lead or a counter-melody;
//   arp   — a broken-chord figure of single notes.
std::string_view tag_name(Tag tag) {
    switch (tag) {
    case Tag::none:
        return "-";
    case Tag::kick:
        return "kick";
    case Tag::snare:
        return "snare";
    case Tag::hat:
        return "hat";
    case Tag::openhat:
        return "openhat";
    case Tag::crash:
        return "crash";
    case Tag::tom:
        return "tom";
    case Tag::perc:
        return "perc";
    case Tag::clap:
        return "clap";
    case Tag::riser:
        return "riser";
    case Tag::bass:
        return "bass";
    case Tag::chord:
        return "chord";
    case Tag::pad:
        return "pad";
    case Tag::lead:
        return "lead";
    case Tag::arp:
        return "arp";
    }
    return "?";
}

std::string_view section_name(Section section) {
    switch (section) {
    case Section::intro:
        return "intro";
    case Section::build:
        return "build";
    case Section::theme_a:
        return "themeA";
    case Section::theme_b:
        return "themeB";
    case Section::bridge:
        return "bridge";
    case Section::breakdown:
        return "breakdown";
    case Section::rebuild:
        return "rebuild";
    case Section::climax:
        return "climax";
    case Section::outro:
        return "outro";
    }
    return "?";
}

std::string write_song_map(const Song& song) {
    if (song.order_sections.size() != song.orders.size())
        throw std::runtime_error("song map: every order needs a section");
    std::string out = "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3\n";
    int speed = 6; // the player's speed before any command
    int index = 0;
    for (std::size_t order = 0; order < song.orders.size(); ++order) {
        const std::size_t pattern_number = song.orders[order];
        if (pattern_number >= song.patterns.size())
            throw std::runtime_error("song map: order names no pattern");
        const Pattern& pattern = song.patterns[pattern_number];
        for (int row = 0; row < rows_per_pattern; ++row) {
            // A speed command already governs the row that carries it.
            for (const Cell& cell : pattern.cells[row])
                if (cell.effect == effect::set_speed && cell.param >= 1 && cell.param <= 31)
                    speed = cell.param;
            out += std::to_string(index++) + '\t' + std::to_string(order) + '\t' +
                   std::to_string(pattern_number) + '\t' + std::to_string(row) + '\t' +
                   std::to_string(speed) + '\t';
            out += section_name(song.order_sections[order]);
            for (int ch = 0; ch < channel_count; ++ch) {
                out += '\t';
                out += tag_name(pattern.tags[row][ch]);
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace song

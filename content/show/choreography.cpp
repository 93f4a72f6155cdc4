#include "choreography.h"

#include "scenes.h"

namespace show_content {
namespace {

void count_hits(AccentCount& count, int hits, bool accented) {
    count.hits += hits;
    if (accented) count.accented += hits;
}

int advance(int since, bool struck) {
    return struck ? 0 : (since >= long_ago ? long_ago : since + 1);
}

} // namespace

std::vector<Cue> make_cues(const SongMap& map) {
    std::vector<Cue> cues(map.size());
    if (cues.empty()) return cues;
    cues[0].lead_in = true;

    // Sections as the song plays them: a run of rows with the same section name.
    std::vector<int> section_start(map.size()), section_length(map.size());
    for (std::size_t i = 0; i < map.size();) {
        std::size_t end = i;
        while (end < map.size() && map[end].section == map[i].section)
            ++end;
        for (std::size_t r = i; r < end; ++r) {
            section_start[r] = static_cast<int>(i);
            section_length[r] = static_cast<int>(end - i);
        }
        i = end;
    }

    Cue running;
    for (std::size_t k = 1; k < cues.size(); ++k) {
        const SongRow& row = map[k - 1];
        running.entry = static_cast<int>(k);
        running.song = row;
        running.at = static_cast<int>(k - 1) - section_start[k - 1];
        running.length = section_length[k - 1];
        running.since_kick = advance(running.since_kick, row.has(Instrument::kick));
        // A clap stands in for the snare on the backbeat, so the picture answers it the same way.
        running.since_snare =
            advance(running.since_snare, row.has(Instrument::snare) || row.has(Instrument::clap));
        running.since_crash = advance(running.since_crash, row.has(Instrument::crash));
        running.since_tom = advance(running.since_tom, row.has(Instrument::tom));
        running.since_hat =
            advance(running.since_hat, row.has(Instrument::hat) || row.has(Instrument::openhat));
        running.since_chord =
            advance(running.since_chord,
                    row.has(Instrument::chord) || row.has(Instrument::arp) || row.has(Instrument::pad));
        running.since_hit =
            advance(running.since_hit, row.has(Instrument::kick) || row.has(Instrument::snare) ||
                                           row.has(Instrument::clap) || row.has(Instrument::crash) ||
                                           row.has(Instrument::tom));
        running.since_riser = advance(running.since_riser, row.has(Instrument::riser));
        running.kick_streak = running.kick() ? running.kick_streak + 1 : 0;
        running.snare_streak = running.snare() ? running.snare_streak + 1 : 0;
        cues[k] = running;
    }
    return cues;
}

ShowScript make_show_script(const SongMap& map) {
    ShowScript script;
    const std::vector<Cue> cues = make_cues(map);
    const int closing_from = static_cast<int>(cues.size()) - closing_black_entries;
    for (const Cue& cue : cues) {
        Look look = cue.lead_in || cue.entry >= closing_from ? Look{} : choreograph(cue);
        script.entries.push_back(look.entry);
        if (cue.lead_in) continue;
        count_hits(script.kicks, cue.song.count(Instrument::kick), look.kick_accent);
        count_hits(script.snares, cue.song.count(Instrument::snare), look.snare_accent);
    }
    return script;
}

std::array<int, frame_count> frame_uses(const std::vector<ScriptEntry>& entries) {
    std::array<int, frame_count> uses{};
    for (const ScriptEntry& e : entries)
        for (const std::uint8_t f : {e.layer1_frame, e.layer2_frame, e.layer3_frame})
            if (f < frame_count) ++uses[f];
    return uses;
}

} // namespace show_content

#pragma once
// Turns the song map into the show script: for every row, what the music is doing (section, position in the
// phrase, how long ago each drum struck), handed to the scene of that section.
#include "script_entry.h"
#include "song_map.h"

#include <array>
#include <vector>

namespace show_content {

inline constexpr int rows_per_phrase = 16;
inline constexpr int rows_per_order = 64;
inline constexpr int long_ago = 1 << 20; // rows since a hit that never happened
// The song's last rows ring out in silence; the show is black by then whatever the map says.
inline constexpr int closing_black_entries = 6;

// What one script entry has to show: the row of the song playing while it is on screen.
struct Cue {
    int entry = 0;
    bool lead_in = false; // entry 0 appears before the song has read its first row
    SongRow song;
    int at = 0;     // row within its section
    int length = 1; // rows in the section
    int since_kick = long_ago;
    int since_snare = long_ago; // snare or clap
    int since_crash = long_ago;
    int since_tom = long_ago;
    int since_hat = long_ago;   // closed or open
    int since_chord = long_ago; // chord, arp or pad
    int since_hit = long_ago;   // any drum but the hats
    int since_riser = long_ago; // the reversed cymbal that swells into the next section
    int kick_streak = 0;        // rows in a row, up to this one, with a kick (flams, double kicks)
    int snare_streak = 0;       // the same for snares (rolls)

    bool kick() const { return since_kick == 0; }
    bool snare() const { return since_snare == 0; }
    // A drum struck on consecutive rows would hold its flash unchanged; every second hit of such a run
    // flashes differently, so that each one still shows.
    bool kick_repeat() const { return kick_streak % 2 == 0 && kick_streak > 0; }
    bool snare_repeat() const { return snare_streak % 2 == 0 && snare_streak > 0; }
    int phrase() const { return at / rows_per_phrase; }
    int in_phrase() const { return at % rows_per_phrase; }
    int part() const { return at / rows_per_order; } // 64-row part of the section
    int in_part() const { return at % rows_per_order; }
    int left() const { return length - at; }
};

// A scene's answer for one entry, and which drum hits on its row it made visible.
struct Look {
    ScriptEntry entry;
    bool kick_accent = false;
    bool snare_accent = false;

    void layer1(std::uint8_t frame, std::uint8_t colour) {
        set(entry.layer1_frame, entry.layer1_colour, frame, colour);
    }
    void layer2(std::uint8_t frame, std::uint8_t colour) {
        set(entry.layer2_frame, entry.layer2_colour, frame, colour);
    }
    void layer3(std::uint8_t frame, std::uint8_t colour) {
        set(entry.layer3_frame, entry.layer3_colour, frame, colour);
    }
    void background(std::uint8_t colour) { entry.background_colour = colour; }

  private:
    static void set(std::uint8_t& f, std::uint8_t& c, std::uint8_t frame, std::uint8_t colour) {
        f = frame;
        c = frame == no_frame ? 0 : colour;
    }
};

struct AccentCount {
    int hits = 0;
    int accented = 0;
};

struct ShowScript {
    std::vector<ScriptEntry> entries;
    AccentCount kicks;
    AccentCount snares;
};

// Entry k shows row k − 1 (the row the song has just read when the show applies it). Entry 0 is black.
std::vector<Cue> make_cues(const SongMap& map);
ShowScript make_show_script(const SongMap& map);

std::array<int, frame_count> frame_uses(const std::vector<ScriptEntry>& entries);

} // namespace show_content

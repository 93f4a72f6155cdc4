#pragma once
// A compact notation for melodic lines, so the score reads like a lead sheet:
//
//   "A4:3 C5:3 E5:2 D5:3 C5:3 D5:2 | E5:6~ F5:2 E5:4 C5:4"
//
// Each token is PITCH:ROWS followed by optional marks. PITCH is a note name with octave (C4 is middle C),
// `r` for a rest (the sounding note is cut) or `_` to hold the previous note on. `|` is a bar line and must
// fall on a multiple of 16 rows from the start. Marks, each with an optional hex parameter:
//   ~xy  vibrato once the note has sounded for the style's delay      p xx  glide here by tone portamento
//   \xx  fall: slide down over the last rows                          ^xx   rise: slide up over the last rows
//   >y   fade (volume slide down)     <x  swell (volume slide up)     /     scoop up a semitone into the note
//   !xx  set the note's volume
// Vibrato and fade together become effect 6, a glide and a fade effect 5.
#include "instruments.h"
#include "pattern_writer.h"

#include <cstdint>
#include <string_view>

namespace song {

struct PhraseStyle {
    Instrument instrument = Instrument::lead;
    Tag tag = Tag::lead;
    int transpose = 0;           // semitones added to every pitch
    std::uint8_t vibrato = 0x53; // used by a bare ~
    int vibrato_delay = 2;       // rows a note sounds plain before its vibrato
    std::uint8_t glide = 0x08;   // used by a bare p
    std::uint8_t bend = 0x03;    // used by a bare \ or ^
    std::uint8_t fade = 0x02;    // used by a bare >
    std::uint8_t swell = 0x02;   // used by a bare <
    int velocity = -1;           // set on every started note unless it carries its own !xx
    bool plain = false;          // notes only: for instruments that play once (bells)
};

// Writes the phrase into `channel` from `start_row`; returns the row after its end.
int render_phrase(PatternWriter& writer, int channel, int start_row, std::string_view text,
                  const PhraseStyle& style);

// Parses a note name such as "G#4" or "Bb3" into a MIDI pitch.
int parse_pitch(std::string_view name);

} // namespace song

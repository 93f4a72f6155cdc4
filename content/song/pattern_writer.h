#pragma once
// Writing music into one pattern: notes by MIDI pitch, drums by letter, chords as arpeggios or pads, bass
// figures, echoes and volume curves. Every write is bounds-checked and refuses to overwrite a cell's
// effect, so two parts of the arrangement can never silently fight over one cell.
#include "instruments.h"
#include "module_format.h"

#include <functional>
#include <string_view>

namespace song {

struct Chord {
    int root = 9; // pitch class, 0 = C
    bool minor = true;
};

// "Am", "F", "C#m", "Bb" ...
Chord chord(std::string_view name);

// The chord's tones ascending from its root at or above `lowest`: root, third, fifth, root + 12, ...
int chord_tone(const Chord& chord, int lowest, int index);

class PatternWriter {
  public:
    explicit PatternWriter(Pattern& pattern, int ticks_per_row = 6);

    int ticks_per_row() const { return ticks_per_row_; }
    const Cell& at(int row, int channel) const;

    // A note that starts: sample number given, tag recorded for the song map.
    void note(int row, int channel, Instrument instrument, int midi, Tag tag, std::uint8_t effect = 0,
              std::uint8_t param = 0);
    // A drum or other unpitched sample at its own note (or at `note_index` for toms).
    void hit(int row, int channel, Instrument instrument, int note_index, Tag tag, std::uint8_t effect = 0,
             std::uint8_t param = 0);
    // A tone-portamento target: no sample number, so nothing restarts and the volume carries on.
    void glide(int row, int channel, Instrument instrument, int midi, std::uint8_t speed);

    bool effect_free(int row, int channel) const;
    void set_effect(int row, int channel, std::uint8_t effect, std::uint8_t param);
    void cut(int row, int channel); // volume 0
    void speed(int row, int ticks); // placed in any free cell of the row

    // Volume from `from` at row_begin to `to` at row_end, by a set-volume on the first row (and on any note
    // met on the way) and volume slides on the rows between, chosen by simulating the slide as played.
    void volume_ramp(int channel, int row_begin, int row_end, int from, int to);

    // 16 letters for one bar of drums starting at row `bar * 16`:
    //   K kick  k soft kick  S snare  s ghost snare  h hat  H accented hat  o open hat  X crash
    //   T t u U toms high to low  c clap  r rim  z shaker  b blip  . nothing
    void drums(int channel, int bar, std::string_view letters);

    // One bar of an arpeggiated chord: x note, - the arpeggio goes on, . nothing, o cut. Where `velocity`
    // gives a volume for a note's row, that row sets it and the arpeggio begins on the row after.
    using Velocity = std::function<int(int row)>;
    void chord_arps(int channel, int bar, const Chord& chord, std::string_view rhythm, int lowest_root,
                    const Velocity& velocity = {}, Tag tag = Tag::chord);

    // A chord-sample pad at `row`, its root at or above `lowest_root`.
    void pad(int row, int channel, const Chord& chord, int lowest_root, int velocity = -1);

    // One bar of bass: R root, O octave, 5 fifth, 3 third, 7 minor seventh, . hold, o cut.
    void bass(int channel, int bar, const Chord& chord, std::string_view figure, int lowest_root = 28);

    // Copies a channel `delay` rows later onto another at a lower volume: notes get a set-volume in place of
    // their effect, the arpeggio rows follow as they were.
    void echo(int from_channel, int to_channel, int delay, int velocity);

  private:
    Cell& cell(int row, int channel);
    Pattern& pattern_;
    int ticks_per_row_;
};

// Hits from the percussion kit play on into the next hit's region unless stopped: this puts a cut after
// every kit hit that no other hit follows within kit_hit_rows.
void close_kit_hits(Pattern& pattern);

} // namespace song

#include "composition.h"

#include "instruments.h"
#include "pattern_writer.h"
#include "phrase.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

// A minor, 125 BPM (speed 6), four rows to the beat, sixteen to the bar, four bars to a pattern.
// Channel roles, left to right as the card pans them (L R R L):
//   0  drums; the echo of the chord arpeggios while there are no drums
//   1  bass; the bell in the intro; the pads in the breakdown
//   2  chord arpeggios, pads in theme B, the bell in the breakdown, rising arpeggios, the counter-melody
//   3  the pad in the intro and build, the lead from theme A on
namespace song {
namespace {

constexpr int drums = 0, low = 1, mid = 2, top = 3;

using Bars = std::array<std::string_view, 4>;
using Progression = std::array<Chord, 4>;

Progression progression(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    return {chord(a), chord(b), chord(c), chord(d)};
}

// Registers: lowest root of each part, so every chord lands within an octave above it.
constexpr int bass_floor = 28;    // E1
constexpr int arp_floor = 57;     // A3
constexpr int pad_floor = 52;     // E3
constexpr int low_pad_floor = 45; // A2, under the breakdown
constexpr int figure_floor = 48;  // C3, rising arpeggios and bell figures

// ---- melodies -----------------------------------------------------------------------------------------

// Theme A: a 3-3-2 figure climbing the chord and stepping back, answered by held notes.
constexpr std::string_view theme_a_1 =
    "A4:3 C5:3 E5:2 D5:3 C5:3 D5:2 | E5:6~ F5:2 E5:4 C5:4 | G4:3 C5:3 E5:2 G5:6~ F5:2 | E5:3 D5:3 B4:2 D5:8~";
constexpr std::string_view theme_a_2 =
    "A4:3 C5:3 E5:2 A5:3 G5:3 E5:2 | F5:6~ E5:2 C5:4 A4:4 | B4:3 D5:3 G5:2 B5:6~ A5:2 | G#5:8~ E5:4 B4:4";
constexpr std::string_view theme_a_3 =
    "A4:3 C5:3 E5:2 D5:3 C5:3 D5:2 | E5:6~ F5:2 E5:4 C5:4 | G4:3 C5:3 E5:2 G5:6~ A5:2 | B5:4 A5:2 G5:2 D5:8~";
constexpr std::string_view theme_a_4 =
    "F5:3 E5:3 D5:2 A5:6~ G5:2 | G#5:3 F5:3 E5:2 B4:4 D5:4 | C5:4 B4:2 A4:10~> | r:12 E4:2 G4:2";
constexpr std::string_view theme_a_turn = "F5:3 E5:3 D5:2 A5:6~ G5:2 | G#5:3 F5:3 E5:2 B4:4 D5:4 | C5:4 B4:2 "
                                          "A4:4 C5:2 E5:4 | A5:10~ G5:2 E5:2 G5:2";

// Theme B: the answer, long notes that bend, glide and waver.
constexpr std::string_view theme_b_1 =
    "A5:12~ G5:2 F5:2 | G5:12p~ D5:4 | E5:6 G5:2 B5:6~ A5:2 | A5:8~ E5:8~\\";
constexpr std::string_view theme_b_2 =
    "F5:12/~ E5:2 D5:2 | D5:6 G5:6p~ F5:2 D5:2 | E5:12~ G5:4 | G#5:8~ B5:4 G#5:2 E5:2";
constexpr std::string_view theme_b_3 =
    "F5:4 A5:8~ G5:4 | G5:4 B5:8p~ A5:4 | G5:6~ E5:2 B4:8~ | A4:8/~ C5:4 E5:4";
constexpr std::string_view theme_b_4 = "D5:4 F5:4 A5:8~ | G#5:8p~ B5:4 E5:4 | A5:16~ | _:8~> r:4 E5:2 G5:2^";
constexpr std::string_view theme_b_turn =
    "F5:6~ E5:2 D5:4 F5:4 | E5:6~ D5:2 B4:4 G#4:4 | A4:6~ C5:2 E5:4 A5:4 | G#5:12~ B5:4";

// Bridge: the lead glides between chord tones.
constexpr std::string_view bridge_1 = "A5:8~ C5:8p | G5:8p~ E5:8p | F5:8p~ A5:8p | D5:12p~ F5:4";
constexpr std::string_view bridge_2 = "F5:4 A5:4 G5:8p~ | E5:8p~ G5:4 C5:4 | B4:8p~ D5:4 E5:4 | G#5:16p~";
constexpr std::string_view bridge_3 = "C5:4 F5:4 A5:8p~ | G5:8p~ C5:4 E5:4 | F5:4 A5:4 D5:8p~ | F5:12p~ D5:4";
constexpr std::string_view bridge_4 = "A5:8~ G5:4 F5:4 | G5:8p~ B5:8p02> | G#5:16~ | _:12~> r:4";

constexpr std::string_view breakdown_turn = "A5:16~ | B5:8p~ G5:8~ | G#5:16~ | _:16~>";

// The climax ends on the held tonic.
constexpr std::string_view climax_close =
    "F5:3 E5:3 D5:2 A5:6~ G5:2 | G#5:3 F5:3 E5:2 B4:4 D5:4 | C5:4 B4:2 A4:10~ | _:16~>";
constexpr std::string_view theme_b_2_lifted =
    "F5:12/~ E5:2 D5:2 | D5:6 G5:6p~ F5:2 D5:2 | E5:12~ G5:4 | G#5:12~ B5:4";

// Counter-melodies for the climax: theme B's long notes under theme A (strings, an octave down) ...
constexpr std::string_view counter_b_1 =
    "E5:12~ D5:2 C5:2 | C5:12~ A4:4 | G4:6 C5:2 E5:6~ D5:2 | D5:8~ B4:8~";
constexpr std::string_view counter_b_2 =
    "C5:12~ B4:2 A4:2 | A4:6 C5:6p~ A4:2 F4:2 | B4:12~ D5:4 | B4:8~ E5:4 B4:2 G#4:2";
constexpr std::string_view counter_cadence = "A4:16~ | G#4:16~ | A4:16~ | _:16~>";
// ... and theme A's 3-3-2 figure, walked down the chords under theme B.
constexpr std::string_view counter_a_1 = "F4:3 A4:3 C5:2 B4:3 A4:3 B4:2 | G4:3 B4:3 D5:2 C5:3 B4:3 C5:2 | "
                                         "E4:3 G4:3 B4:2 A4:3 G4:3 A4:2 | A4:3 C5:3 E5:2 D5:3 C5:3 D5:2";
constexpr std::string_view counter_a_2 = "D4:3 F4:3 A4:2 G4:3 F4:3 G4:2 | G4:3 B4:3 D5:2 C5:3 B4:3 C5:2 | "
                                         "G4:3 C5:3 E5:2 G5:6 F5:2 | E5:3 D5:3 B4:2 G#4:8";
constexpr std::string_view counter_a_3 = "D4:3 F4:3 A4:2 G4:3 F4:3 G4:2 | G4:3 B4:3 D5:2 C5:3 B4:3 C5:2 | "
                                         "G4:3 C5:3 E5:2 G5:6 F5:2 | G#4:3 B4:3 E5:2 G#5:8";

// The bell's hint of theme A in the intro (and its return at the end).
constexpr std::string_view bell_turn =
    "A4:3 C5:3 E5:2 A5:3 G5:3 E5:2 | F5:6 E5:2 C5:4 A4:4 | B4:3 D5:3 G5:2 B5:6 A5:2";

// ---- drums -------------------------------------------------------------------------------------------

constexpr std::string_view floor4 = "K...K...K...K...";
constexpr std::string_view groove_a = "K.h.S.h.K.hKS.h.";
constexpr std::string_view groove_a_crash = "X.h.S.h.K.hKS.h.";
constexpr std::string_view groove_a_end = "K.h.S.h.K.h.S.hK";
constexpr std::string_view fill_a = "K.h.S.h.S.SST.tu";
constexpr std::string_view groove_b = "K.o.S.o.K.oKS.o.";
constexpr std::string_view groove_b_crash = "X.o.S.o.K.oKS.o.";
constexpr std::string_view groove_b_end = "K.o.S.o.K.oKS.sK";
constexpr std::string_view fill_b = "K.o.S.o.S.sSTTtu";
constexpr std::string_view groove_bridge = "K.z.c.zkK.z.c.zr";
constexpr std::string_view groove_bridge_crash = "X.z.c.zkK.z.c.zr";
constexpr std::string_view groove_bridge_end = "K.z.c.zkK.zkc.b.";
constexpr std::string_view fill_bridge = "K.z.c.zkT.TtuuUU";
constexpr std::string_view groove_slow = "K.......S.......";
constexpr std::string_view groove_slow_crash = "X.......S.......";
constexpr std::string_view groove_slow_shaker = "K.....z.S.....r.";
constexpr std::string_view groove_slow_end = "K.....z.S...z...";
constexpr std::string_view groove_climax = "KhHhShHKKhHhShHh";
constexpr std::string_view groove_climax_crash = "X...ShHKKhHhShHh";
constexpr std::string_view groove_climax_end = "KhHhShHKKhHKShHs";
constexpr std::string_view fill_climax = "KhHhShHhSSSSTtuU";
constexpr std::string_view roll16 = "SSSSSSSSSSSSSSSS";

// ---- rhythms of the pitched parts ----------------------------------------------------------------------

constexpr std::string_view arp_332 = "x--x--x-x--x--x-";
constexpr std::string_view arp_eighths = "x-x-x-x-x-x-x-x-";
constexpr std::string_view bass_332 = "R..R..O.R..R..O.";
constexpr std::string_view bass_eighths = "R.R.O.R.R.R.O.R.";
constexpr std::string_view bass_b = "R.....RO..R.5.O.";
constexpr std::string_view bass_bridge = "R.R.R.R.O.R.R.5.";
constexpr std::string_view bass_climax = "R.RO.RO.R.RO.RO.";
constexpr std::string_view bass_halves = "R.......R.......";
constexpr std::string_view bass_whole = "R...............";

// ---- helpers -----------------------------------------------------------------------------------------

void drum_bars(PatternWriter& w, const Bars& bars) {
    for (int bar = 0; bar < 4; ++bar)
        w.drums(drums, bar, bars[bar]);
}

void arps(PatternWriter& w, int channel, const Progression& chords, std::string_view rhythm,
          const PatternWriter::Velocity& velocity = {}) {
    for (int bar = 0; bar < 4; ++bar)
        w.chord_arps(channel, bar, chords[bar], rhythm, arp_floor, velocity);
}

void bass_bars(PatternWriter& w, const Progression& chords, std::string_view figure) {
    for (int bar = 0; bar < 4; ++bar)
        w.bass(low, bar, chords[bar], figure, bass_floor);
}

void pads(PatternWriter& w, int channel, const Progression& chords, int velocity, int floor = pad_floor) {
    for (int bar = 0; bar < 4; ++bar)
        w.pad(bar * 16, channel, chords[bar], floor, velocity);
}

// Each bar the pad blooms and relaxes, like a filter opening under the kick.
void pad_swells(PatternWriter& w, int channel, const Progression& chords, int bars, int from, int peak,
                int settle) {
    for (int bar = 0; bar < bars; ++bar) {
        w.pad(bar * 16, channel, chords[bar], pad_floor);
        w.volume_ramp(channel, bar * 16, bar * 16 + 12, from, peak);
        w.volume_ramp(channel, bar * 16 + 12, bar * 16 + 16, peak, settle);
    }
}

// A crescendo over drum hits already written: each hit gets a set-volume along the line.
void crescendo(PatternWriter& w, int row_begin, int row_end, int from, int to) {
    for (int row = row_begin; row < row_end; ++row) {
        if (!w.at(row, drums).has_note() || !w.effect_free(row, drums)) continue;
        const int volume = from + (to - from) * (row - row_begin) / std::max(1, row_end - row_begin - 1);
        w.set_effect(row, drums, effect::set_volume, static_cast<std::uint8_t>(volume));
    }
}

// Broken chords: `indices` pick chord tones (0 root, 1 third, 2 fifth, 3 octave ...) one every `step` rows.
void figure(PatternWriter& w, int channel, const Progression& chords, Instrument instrument,
            std::initializer_list<int> indices, int step, int velocity = -1) {
    for (int bar = 0; bar < 4; ++bar) {
        int row = bar * 16;
        for (const int index : indices) {
            const int pitch = chord_tone(chords[bar], figure_floor, index);
            if (velocity >= 0)
                w.note(row, channel, instrument, pitch, Tag::arp, effect::set_volume,
                       static_cast<std::uint8_t>(velocity));
            else
                w.note(row, channel, instrument, pitch, Tag::arp);
            row += step;
        }
        if (row != bar * 16 + 16) throw std::logic_error("figure does not fill its bar");
    }
}

PhraseStyle lead_style() {
    return {};
}

PhraseStyle high_lead_style() {
    PhraseStyle style;
    style.instrument = Instrument::lead_high;
    style.transpose = 12;
    style.vibrato = 0x63;
    return style;
}

PhraseStyle slow_lead_style() {
    PhraseStyle style;
    style.velocity = 52;
    style.vibrato = 0x34;
    style.vibrato_delay = 1;
    style.glide = 0x04;
    style.fade = 0x01;
    return style;
}

PhraseStyle strings_style() {
    PhraseStyle style;
    style.instrument = Instrument::strings;
    style.transpose = -12;
    style.vibrato = 0x42;
    style.glide = 0x06;
    return style;
}

PhraseStyle counter_pluck_style() {
    PhraseStyle style;
    style.instrument = Instrument::arp;
    style.plain = true;
    style.velocity = 56;
    return style;
}

PhraseStyle bell_style(int velocity) {
    PhraseStyle style;
    style.instrument = Instrument::bell;
    style.plain = true;
    style.velocity = velocity;
    return style;
}

void lead(PatternWriter& w, std::string_view line, const PhraseStyle& style, int channel = top) {
    if (render_phrase(w, channel, 0, line, style) != rows_per_pattern)
        throw std::logic_error("a lead line must fill its pattern");
}

const Progression a_home = progression("Am", "F", "C", "G");
const Progression a_turn = progression("Am", "F", "G", "E");
const Progression cadence = progression("Dm", "E", "Am", "Am");
const Progression b_first = progression("F", "G", "Em", "Am");
const Progression b_second = progression("Dm", "G", "C", "E");
const Progression b_turn = progression("Dm", "E", "Am", "E");
const Progression bridge_home = progression("F", "C", "Dm", "Bb");
const Progression bridge_away = progression("F", "C", "E", "E");
const Progression bridge_turn = progression("F", "G", "E", "E");

// ---- the patterns ------------------------------------------------------------------------------------
// Each builder writes one pattern; its comment says where it sits in the song.

// 0 intro: the pad swells out of silence; the arpeggio creeps in over the last two bars.
void intro_swell(PatternWriter& w) {
    pads(w, top, a_home, -1);
    w.volume_ramp(top, 0, 32, 6, 40);
    w.volume_ramp(top, 32, 64, 40, 50);
    for (int bar = 2; bar < 4; ++bar)
        w.chord_arps(mid, bar, a_home[bar], arp_332, arp_floor,
                     [](int row) { return 12 + (row - 32) * 36 / 31; });
    w.speed(0, 6);
}

// 1 intro (and outro): pad and arpeggio, the arpeggio's echo on the left.
void intro_arps(PatternWriter& w) {
    w.cut(0, low);
    pads(w, top, a_home, 48);
    arps(w, mid, a_home, arp_332);
    w.echo(mid, drums, 3, 22);
}

// 2 intro (and outro): the bell hints at theme A.
void intro_bell(PatternWriter& w) {
    pads(w, top, a_home, 48);
    arps(w, mid, a_home, arp_332);
    w.echo(mid, drums, 3, 22);
    lead(w, theme_a_1, bell_style(40), low);
}

// 3 intro: the turn to E; the pad blooms each bar and the riser pulls into the build.
void intro_turn(PatternWriter& w) {
    pad_swells(w, top, a_turn, 4, 34, 54, 44);
    arps(w, mid, a_turn, arp_332);
    w.echo(mid, drums, 3, 22);
    render_phrase(w, low, 0, bell_turn, bell_style(40));
    w.hit(48, low, Instrument::riser, drum_note(Instrument::riser), Tag::riser);
}

// 4 build: the kick enters under the blooming pad.
void build_kick(PatternWriter& w) {
    drum_bars(w, {floor4, floor4, floor4, "K...K...K.K.K.K."});
    arps(w, mid, a_home, arp_332);
    pad_swells(w, top, a_home, 4, 16, 56, 40);
}

// 5 build: bass and hats.
void build_bass(PatternWriter& w) {
    drum_bars(w, {"K.h.K.h.K.h.K.h.", "K.h.K.h.K.h.K.h.", "K.h.K.h.K.h.K.h.", "K.h.K.h.K.h.KhKh"});
    for (int bar = 0; bar < 4; ++bar)
        w.bass(low, bar, a_home[bar], bar < 2 ? bass_halves : "R.....R.R.....O.");
    arps(w, mid, a_home, arp_332);
    pad_swells(w, top, a_home, 4, 16, 56, 40);
}

// 6 build: the bass drives in eighths.
void build_drive(PatternWriter& w) {
    drum_bars(w, {"K.hhK.hhK.hhK.hh", "K.hhK.hhK.hhK.hh", "K.hhK.hhK.hhK.hh", "K.hhK.hhK.S.K.SS"});
    bass_bars(w, a_home, bass_eighths);
    arps(w, mid, a_home, arp_332);
    pad_swells(w, top, a_home, 4, 20, 60, 44);
}

// 7 build: the snare rolls and the bass bends up into theme A.
void build_roll(PatternWriter& w) {
    drum_bars(w, {"K.hhK.hhK.hhK.hh", "K.hhK.hhK.hhK.hh", "K.hhK.hhK.hhK.hh", roll16});
    crescendo(w, 48, 64, 14, 63);
    for (int bar = 0; bar < 3; ++bar)
        w.bass(low, bar, a_turn[bar], bass_eighths, bass_floor);
    w.bass(low, 3, a_turn[3], bass_whole, bass_floor);
    for (int row = 56; row < 64; ++row)
        w.set_effect(row, low, effect::slide_up, 0x02);
    arps(w, mid, a_turn, arp_332);
    pad_swells(w, top, a_turn, 3, 20, 60, 44);
    w.hit(48, top, Instrument::riser, drum_note(Instrument::riser), Tag::riser);
}

void theme_a(PatternWriter& w, const Progression& chords, std::string_view line, const Bars& beat) {
    drum_bars(w, beat);
    bass_bars(w, chords, bass_332);
    arps(w, mid, chords, arp_332);
    lead(w, line, lead_style());
}

// 8..12 theme A: sixteen bars, played twice; the second time it turns towards theme B.
void theme_a_first(PatternWriter& w) {
    theme_a(w, a_home, theme_a_1, {groove_a_crash, groove_a, groove_a, groove_a_end});
}
void theme_a_second(PatternWriter& w) {
    theme_a(w, a_turn, theme_a_2, {groove_a, groove_a, groove_a, fill_a});
}
void theme_a_third(PatternWriter& w) {
    theme_a(w, a_home, theme_a_3, {groove_a_crash, groove_a, groove_a, groove_a_end});
}
void theme_a_fourth(PatternWriter& w) {
    theme_a(w, cadence, theme_a_4, {groove_a, groove_a, groove_a, fill_a});
}
void theme_a_to_b(PatternWriter& w) {
    theme_a(w, cadence, theme_a_turn, {groove_a, groove_a, groove_a, "K.h.S.h.SSSSTtuU"});
}

void theme_b(PatternWriter& w, const Progression& chords, std::string_view line, const Bars& beat) {
    drum_bars(w, beat);
    bass_bars(w, chords, bass_b);
    pads(w, mid, chords, 46);
    lead(w, line, lead_style());
}

// 13..17 theme B: pads instead of arpeggios, open hats, the lead sings.
void theme_b_first(PatternWriter& w) {
    theme_b(w, b_first, theme_b_1, {groove_b_crash, groove_b, groove_b, groove_b_end});
}
void theme_b_second(PatternWriter& w) {
    theme_b(w, b_second, theme_b_2, {groove_b, groove_b, groove_b, fill_b});
}
void theme_b_third(PatternWriter& w) {
    theme_b(w, b_first, theme_b_3, {groove_b_crash, groove_b, groove_b, groove_b_end});
}
void theme_b_fourth(PatternWriter& w) {
    theme_b(w, cadence, theme_b_4, {groove_b, groove_b, groove_b, fill_b});
}
void theme_b_to_bridge(PatternWriter& w) {
    theme_b(w, b_turn, theme_b_turn, {groove_b, groove_b, groove_b, "SSSSTTttuuUUSSSS"});
}

void bridge(PatternWriter& w, const Progression& chords, std::string_view line, const Bars& beat) {
    drum_bars(w, beat);
    bass_bars(w, chords, bass_bridge);
    arps(w, mid, chords, arp_eighths);
    lead(w, line, lead_style());
}

// 18..21 bridge: claps, shakers and soft kicks from the sample offsets, tom fills, a gliding lead.
void bridge_first(PatternWriter& w) {
    bridge(w, bridge_home, bridge_1, {groove_bridge_crash, groove_bridge, groove_bridge, groove_bridge_end});
}
void bridge_second(PatternWriter& w) {
    bridge(w, bridge_away, bridge_2, {groove_bridge, groove_bridge, groove_bridge_end, fill_bridge});
}
void bridge_third(PatternWriter& w) {
    bridge(w, bridge_home, bridge_3, {groove_bridge_crash, groove_bridge, groove_bridge, groove_bridge_end});
}
void bridge_fourth(PatternWriter& w) {
    bridge(w, bridge_turn, bridge_4, {groove_bridge, groove_bridge, groove_bridge_end, "TTttuuUUTtuUSSSS"});
}

void breakdown(PatternWriter& w, const Progression& chords, std::string_view line, const Bars& beat) {
    drum_bars(w, beat);
    pads(w, low, chords, 50, low_pad_floor);
    figure(w, mid, chords, Instrument::bell, {0, 2, 3, 4, 5, 4, 3, 2}, 2, 34);
    lead(w, line, slow_lead_style());
}

// 22..26 breakdown at half speed: the themes again, slowly, over pads and a bell.
void breakdown_first(PatternWriter& w) {
    breakdown(w, a_home, theme_a_1, {groove_slow_crash, groove_slow_shaker, groove_slow, groove_slow_end});
    w.speed(0, 12);
}
void breakdown_second(PatternWriter& w) {
    breakdown(w, a_turn, theme_a_2, {groove_slow, groove_slow_shaker, groove_slow, groove_slow_end});
}
void breakdown_third(PatternWriter& w) {
    breakdown(w, b_first, theme_b_1, {groove_slow, groove_slow_shaker, groove_slow, groove_slow_end});
}
void breakdown_fourth(PatternWriter& w) {
    breakdown(w, b_second, theme_b_2, {groove_slow, groove_slow_shaker, groove_slow, groove_slow_end});
}
void breakdown_to_rebuild(PatternWriter& w) {
    breakdown(w, bridge_turn, breakdown_turn,
              {groove_slow, groove_slow_shaker, groove_slow, "K...S...S.S.SSSS"});
}

// 27..30 rebuild: back to speed 6; the snare rolls tighten and the arpeggios climb.
void rebuild_first(PatternWriter& w) {
    drum_bars(w, {"X...S...K...S...", "K...S...K...S...", "K...S...K...S...", "K...S...K.S.S.S."});
    bass_bars(w, a_home, "R.R.R.R.O.O.R.R.");
    figure(w, mid, a_home, Instrument::arp, {0, 1, 2, 3, 4, 5, 6, 5}, 2);
    pad_swells(w, top, a_home, 4, 20, 54, 40);
    w.speed(0, 6);
}
void rebuild_second(PatternWriter& w) {
    drum_bars(w, {"K.h.S.h.K.h.S.h.", "K.h.S.h.K.h.S.h.", "K.h.S.h.K.h.S.h.", "K.h.S.h.S.S.S.S."});
    bass_bars(w, a_home, "R.R.R.R.O.O.R.R.");
    figure(w, mid, a_home, Instrument::arp, {0, 1, 2, 3, 4, 5, 6, 5}, 2);
    pad_swells(w, top, a_home, 4, 20, 56, 40);
}
void rebuild_third(PatternWriter& w) {
    drum_bars(w, {"K.S.S.S.K.S.S.S.", "K.S.S.S.K.S.S.S.", "K.S.S.S.K.S.S.S.", "S.S.S.S.SSSSSSSS"});
    bass_bars(w, a_home, bass_eighths);
    figure(w, mid, a_home, Instrument::arp, {0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6}, 1);
    pad_swells(w, top, a_home, 4, 24, 58, 44);
}
void rebuild_fourth(PatternWriter& w) {
    drum_bars(w, {"S.S.S.S.S.S.S.S.", "S.S.S.S.S.S.S.S.", roll16, roll16});
    crescendo(w, 0, 32, 30, 44);
    crescendo(w, 32, 64, 20, 63);
    for (int bar = 0; bar < 3; ++bar)
        w.bass(low, bar, a_turn[bar], bass_eighths, bass_floor);
    w.bass(low, 3, a_turn[3], bass_whole, bass_floor);
    for (int row = 52; row < 64; ++row)
        w.set_effect(row, low, effect::slide_up, 0x02);
    figure(w, mid, a_turn, Instrument::arp, {0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6}, 1);
    pad_swells(w, top, a_turn, 3, 24, 60, 44);
    w.hit(48, top, Instrument::riser, drum_note(Instrument::riser), Tag::riser);
}

void climax(PatternWriter& w, const Progression& chords, std::string_view line, std::string_view counter,
            const PhraseStyle& counter_style, const Bars& beat) {
    drum_bars(w, beat);
    bass_bars(w, chords, bass_climax);
    lead(w, counter, counter_style, mid);
    lead(w, line, high_lead_style());
}

// 31..37 climax: theme A high over theme B's long notes, then theme B high over theme A's figure.
void climax_first(PatternWriter& w) {
    climax(w, a_home, theme_a_1, counter_b_1, strings_style(),
           {groove_climax_crash, groove_climax, groove_climax, groove_climax_end});
}
void climax_second(PatternWriter& w) {
    climax(w, a_turn, theme_a_2, counter_b_2, strings_style(),
           {groove_climax, groove_climax, groove_climax, fill_climax});
}
void climax_third(PatternWriter& w) {
    climax(w, b_first, theme_b_1, counter_a_1, counter_pluck_style(),
           {groove_climax_crash, groove_climax, groove_climax, groove_climax_end});
}
void climax_fourth(PatternWriter& w) {
    climax(w, b_second, theme_b_2, counter_a_2, counter_pluck_style(),
           {groove_climax, groove_climax, groove_climax, fill_climax});
}
void climax_fifth(PatternWriter& w) {
    climax(w, b_second, theme_b_2_lifted, counter_a_3, counter_pluck_style(),
           {groove_climax, groove_climax, groove_climax, "SSSSSSSSTTttuuUU"});
}
void climax_sixth(PatternWriter& w) {
    climax(w, a_home, theme_a_3, counter_b_1, strings_style(),
           {groove_climax_crash, groove_climax, groove_climax, groove_climax_end});
}
void climax_last(PatternWriter& w) {
    climax(w, cadence, climax_close, counter_cadence, strings_style(),
           {groove_climax, groove_climax, groove_climax_crash, fill_climax});
}

// 38..41 outro: theme A once more, quieter, while the drums fall away; then the intro returns and the
// last chord rings out.
void outro_first(PatternWriter& w) {
    drum_bars(w, {"X...h...K...h...", "K...h...K...h...", "K...h...K...h...", "K...h...K...h..."});
    bass_bars(w, a_home, bass_halves);
    arps(w, mid, a_home, arp_332);
    PhraseStyle style = lead_style();
    style.velocity = 48;
    lead(w, theme_a_1, style);
}
void outro_second(PatternWriter& w) {
    drum_bars(w, {"K...h...K...h...", "K.......h.......", "....h.......h...", "................"});
    bass_bars(w, a_turn, bass_whole);
    arps(w, mid, a_turn, arp_332);
    PhraseStyle style = lead_style();
    style.velocity = 42;
    lead(w, theme_a_2, style);
}
void outro_third(PatternWriter& w) {
    bass_bars(w, a_home, bass_whole);
    w.volume_ramp(low, 0, 64, 56, 8);
    arps(w, mid, a_home, arp_332);
    w.echo(mid, drums, 3, 22);
    PhraseStyle style = slow_lead_style();
    style.velocity = 40;
    render_phrase(w, top, 0, "A4:3 C5:3 E5:2 D5:8~ | E5:16~> ", style);
    w.pad(32, top, a_home[2], pad_floor, 44);
    w.pad(48, top, a_home[3], pad_floor, 46);
}
void outro_end(PatternWriter& w) {
    w.cut(0, drums);
    w.cut(0, mid);
    w.hit(0, top, Instrument::ending, drum_note(Instrument::ending), Tag::pad);
    render_phrase(w, low, 0, "A4:4 E5:4 A5:8", bell_style(36));
}

struct PatternPlan {
    void (*build)(PatternWriter&);
    int ticks_per_row;
};

constexpr std::array<PatternPlan, pattern_count> pattern_plans = {{
    {intro_swell, 6},      {intro_arps, 6},        {intro_bell, 6},
    {intro_turn, 6},       {build_kick, 6},        {build_bass, 6},
    {build_drive, 6},      {build_roll, 6},        {theme_a_first, 6},
    {theme_a_second, 6},   {theme_a_third, 6},     {theme_a_fourth, 6},
    {theme_a_to_b, 6},     {theme_b_first, 6},     {theme_b_second, 6},
    {theme_b_third, 6},    {theme_b_fourth, 6},    {theme_b_to_bridge, 6},
    {bridge_first, 6},     {bridge_second, 6},     {bridge_third, 6},
    {bridge_fourth, 6},    {breakdown_first, 12},  {breakdown_second, 12},
    {breakdown_third, 12}, {breakdown_fourth, 12}, {breakdown_to_rebuild, 12},
    {rebuild_first, 6},    {rebuild_second, 6},    {rebuild_third, 6},
    {rebuild_fourth, 6},   {climax_first, 6},      {climax_second, 6},
    {climax_third, 6},     {climax_fourth, 6},     {climax_fifth, 6},
    {climax_sixth, 6},     {climax_last, 6},       {outro_first, 6},
    {outro_second, 6},     {outro_third, 6},       {outro_end, 6},
}};

struct OrderPlan {
    std::uint8_t pattern;
    Section section;
};

constexpr std::array<OrderPlan, song_length_orders> order_plan = {{
    {0, Section::intro},      {1, Section::intro},      {2, Section::intro},      {3, Section::intro},
    {4, Section::build},      {5, Section::build},      {6, Section::build},      {7, Section::build},
    {8, Section::theme_a},    {9, Section::theme_a},    {10, Section::theme_a},   {11, Section::theme_a},
    {8, Section::theme_a},    {9, Section::theme_a},    {10, Section::theme_a},   {12, Section::theme_a},
    {13, Section::theme_b},   {14, Section::theme_b},   {15, Section::theme_b},   {16, Section::theme_b},
    {13, Section::theme_b},   {17, Section::theme_b},   {18, Section::bridge},    {19, Section::bridge},
    {20, Section::bridge},    {21, Section::bridge},    {22, Section::breakdown}, {23, Section::breakdown},
    {24, Section::breakdown}, {25, Section::breakdown}, {22, Section::breakdown}, {26, Section::breakdown},
    {27, Section::rebuild},   {28, Section::rebuild},   {29, Section::rebuild},   {30, Section::rebuild},
    {31, Section::climax},    {32, Section::climax},    {33, Section::climax},    {34, Section::climax},
    {31, Section::climax},    {32, Section::climax},    {33, Section::climax},    {35, Section::climax},
    {36, Section::climax},    {37, Section::climax},    {38, Section::outro},     {39, Section::outro},
    {40, Section::outro},     {1, Section::outro},      {2, Section::outro},      {41, Section::outro},
}};

} // namespace

void compose(Song& song) {
    song.title = "qelmorla";
    song.patterns.assign(pattern_count, Pattern{});
    for (int p = 0; p < pattern_count; ++p) {
        PatternWriter writer(song.patterns[p], pattern_plans[p].ticks_per_row);
        try {
            pattern_plans[p].build(writer);
            close_kit_hits(song.patterns[p]);
        } catch (const std::exception& error) {
            throw std::runtime_error("pattern " + std::to_string(p) + ": " + error.what());
        }
    }
    song.orders.clear();
    song.order_sections.clear();
    for (const OrderPlan& order : order_plan) {
        song.orders.push_back(order.pattern);
        song.order_sections.push_back(order.section);
    }
}

} // namespace song

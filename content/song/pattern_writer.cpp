#include "pattern_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace song {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("arrangement: " + what);
}

std::string where(int row, int channel) {
    return "row " + std::to_string(row) + " channel " + std::to_string(channel);
}

std::uint8_t note_index(Instrument instrument, int midi) {
    const int n = midi - midi_at_note0(instrument);
    if (n < 0 || n >= note_count)
        fail("pitch " + std::to_string(midi) + " is outside the range of sample " +
             std::to_string(sample_number(instrument)));
    return static_cast<std::uint8_t>(n);
}

std::uint8_t arpeggio_param(const Chord& chord) {
    return chord.minor ? 0x37 : 0x47;
}

int root_at_or_above(const Chord& chord, int lowest) {
    int midi = lowest;
    while (((midi % 12) + 12) % 12 != chord.root)
        ++midi;
    return midi;
}

} // namespace

Chord chord(std::string_view name) {
    static constexpr std::string_view letters = "C D EF G A B";
    if (name.empty()) fail("empty chord name");
    const auto letter = letters.find(name[0]);
    if (letter == std::string_view::npos || name[0] == ' ') fail("bad chord name " + std::string(name));
    Chord result{static_cast<int>(letter), false};
    std::size_t i = 1;
    if (i < name.size() && name[i] == '#')
        result.root = (result.root + 1) % 12, ++i;
    else if (i < name.size() && name[i] == 'b')
        result.root = (result.root + 11) % 12, ++i;
    if (i < name.size() && name[i] == 'm') result.minor = true, ++i;
    if (i != name.size()) fail("bad chord name " + std::string(name));
    return result;
}

int chord_tone(const Chord& chord, int lowest, int index) {
    const int root = root_at_or_above(chord, lowest);
    const int steps[3] = {0, chord.minor ? 3 : 4, 7};
    return root + 12 * (index / 3) + steps[index % 3];
}

PatternWriter::PatternWriter(Pattern& pattern, int ticks_per_row)
    : pattern_(pattern), ticks_per_row_(ticks_per_row) {}

namespace {

void check_position(int row, int channel) {
    if (row < 0 || row >= rows_per_pattern || channel < 0 || channel >= channel_count)
        fail(where(row, channel) + " is outside the pattern");
}

} // namespace

Cell& PatternWriter::cell(int row, int channel) {
    check_position(row, channel);
    return pattern_.cells[row][channel];
}

const Cell& PatternWriter::at(int row, int channel) const {
    check_position(row, channel);
    return pattern_.cells[row][channel];
}

bool PatternWriter::effect_free(int row, int channel) const {
    return !at(row, channel).has_effect();
}

void PatternWriter::set_effect(int row, int channel, std::uint8_t effect, std::uint8_t param) {
    Cell& c = cell(row, channel);
    if (c.has_effect()) fail(where(row, channel) + " already has an effect");
    c.effect = effect;
    c.param = param;
}

void PatternWriter::hit(int row, int channel, Instrument instrument, int note, Tag tag, std::uint8_t effect,
                        std::uint8_t param) {
    Cell& c = cell(row, channel);
    if (c.has_note() || c.sample != 0) fail(where(row, channel) + " already has a note");
    if (c.has_effect()) fail(where(row, channel) + " already belongs to another part");
    if (note < 0 || note >= note_count) fail(where(row, channel) + ": note out of range");
    c.sample = sample_number(instrument);
    c.note = static_cast<std::uint8_t>(note);
    pattern_.tags[row][channel] = tag;
    if (effect != 0 || param != 0) set_effect(row, channel, effect, param);
}

void PatternWriter::note(int row, int channel, Instrument instrument, int midi, Tag tag, std::uint8_t effect,
                         std::uint8_t param) {
    hit(row, channel, instrument, note_index(instrument, midi), tag, effect, param);
}

void PatternWriter::glide(int row, int channel, Instrument instrument, int midi, std::uint8_t speed) {
    Cell& c = cell(row, channel);
    if (c.has_note() || c.sample != 0) fail(where(row, channel) + " already has a note");
    if (c.has_effect()) fail(where(row, channel) + " already belongs to another part");
    c.note = note_index(instrument, midi);
    set_effect(row, channel, effect::tone_portamento, speed);
}

void PatternWriter::cut(int row, int channel) {
    set_effect(row, channel, effect::set_volume, 0);
}

void PatternWriter::speed(int row, int ticks) {
    for (int channel = 0; channel < channel_count; ++channel) {
        if (effect_free(row, channel)) {
            set_effect(row, channel, effect::set_speed, static_cast<std::uint8_t>(ticks));
            return;
        }
    }
    fail("no free cell for the speed command on row " + std::to_string(row));
}

void PatternWriter::volume_ramp(int channel, int row_begin, int row_end, int from, int to) {
    if (row_begin < 0 || row_end > rows_per_pattern || row_begin >= row_end) fail("bad volume ramp rows");
    if (from < 0 || from > 63 || to < 0 || to > 63) fail("bad volume ramp levels");
    const int slide_ticks = ticks_per_row_ - 1;
    int volume = from;
    set_effect(row_begin, channel, effect::set_volume, static_cast<std::uint8_t>(from));
    for (int row = row_begin + 1; row < row_end; ++row) {
        const double target =
            from + (to - from) * static_cast<double>(row - row_begin + 1) / (row_end - row_begin);
        if (at(row, channel).sample != 0) {
            // A note would restore the sample's own volume: hold the curve instead.
            const int held = std::clamp(static_cast<int>(std::lround(target)), 0, 63);
            set_effect(row, channel, effect::set_volume, static_cast<std::uint8_t>(held));
            volume = held;
            continue;
        }
        int best_step = 0;
        double best_error = std::abs(volume - target);
        for (int step = -15; step <= 15; ++step) {
            const int next = std::clamp(volume + step * slide_ticks, 0, 63);
            const double error = std::abs(next - target);
            if (error + 1e-9 < best_error) best_error = error, best_step = step;
        }
        if (best_step == 0) continue;
        if (!effect_free(row, channel)) continue;
        const auto param = static_cast<std::uint8_t>(best_step > 0 ? best_step << 4 : -best_step);
        set_effect(row, channel, effect::volume_slide, param);
        volume = std::clamp(volume + best_step * slide_ticks, 0, 63);
    }
}

void PatternWriter::drums(int channel, int bar, std::string_view letters) {
    if (letters.size() != 16) fail("a drum bar needs 16 letters: " + std::string(letters));
    for (int i = 0; i < 16; ++i) {
        const int row = bar * 16 + i;
        switch (letters[i]) {
        case '.':
            break;
        case 'K':
            hit(row, channel, Instrument::kick, drum_note(Instrument::kick), Tag::kick);
            break;
        case 'k':
            hit(row, channel, Instrument::kick, drum_note(Instrument::kick), Tag::kick, effect::sample_offset,
                soft_kick_offset);
            break;
        case 'S':
            hit(row, channel, Instrument::snare, drum_note(Instrument::snare), Tag::snare);
            break;
        case 's':
            hit(row, channel, Instrument::snare, drum_note(Instrument::snare), Tag::snare,
                effect::sample_offset, ghost_snare_offset);
            break;
        case 'h':
            hit(row, channel, Instrument::hat, drum_note(Instrument::hat), Tag::hat, effect::set_volume, 44);
            break;
        case 'H':
            hit(row, channel, Instrument::hat, drum_note(Instrument::hat), Tag::hat);
            break;
        case 'o':
            hit(row, channel, Instrument::openhat, drum_note(Instrument::openhat), Tag::openhat,
                effect::set_volume, 40);
            break;
        case 'X':
            hit(row, channel, Instrument::crash, drum_note(Instrument::crash), Tag::crash);
            break;
        case 'T':
            hit(row, channel, Instrument::tom, 24, Tag::tom);
            break;
        case 't':
            hit(row, channel, Instrument::tom, 21, Tag::tom);
            break;
        case 'u':
            hit(row, channel, Instrument::tom, 17, Tag::tom);
            break;
        case 'U':
            hit(row, channel, Instrument::tom, 14, Tag::tom);
            break;
        case 'r':
            hit(row, channel, Instrument::perc, drum_note(Instrument::perc), Tag::perc);
            break;
        case 'c':
            hit(row, channel, Instrument::perc, drum_note(Instrument::perc), Tag::clap, effect::sample_offset,
                kit_offset(KitHit::clap));
            break;
        case 'z':
            hit(row, channel, Instrument::perc, drum_note(Instrument::perc), Tag::perc, effect::sample_offset,
                kit_offset(KitHit::shaker));
            break;
        case 'b':
            hit(row, channel, Instrument::perc, drum_note(Instrument::perc), Tag::perc, effect::sample_offset,
                kit_offset(KitHit::blip));
            break;
        default:
            fail(std::string("unknown drum letter ") + letters[i]);
        }
    }
}

void PatternWriter::chord_arps(int channel, int bar, const Chord& chord, std::string_view rhythm,
                               int lowest_root, const Velocity& velocity, Tag tag) {
    if (rhythm.size() != 16) fail("a chord bar needs 16 letters");
    const int root = root_at_or_above(chord, lowest_root);
    const std::uint8_t arpeggio = arpeggio_param(chord);
    for (int i = 0; i < 16; ++i) {
        const int row = bar * 16 + i;
        switch (rhythm[i]) {
        case '.':
            break;
        case 'x': {
            const int volume = velocity ? velocity(row) : -1;
            if (volume > 63) fail(where(row, channel) + ": volume above 63");
            if (volume >= 0)
                note(row, channel, Instrument::arp, root, tag, effect::set_volume,
                     static_cast<std::uint8_t>(volume));
            else
                note(row, channel, Instrument::arp, root, tag, effect::arpeggio, arpeggio);
            break;
        }
        case '-':
            set_effect(row, channel, effect::arpeggio, arpeggio);
            break;
        case 'o':
            cut(row, channel);
            break;
        default:
            fail(std::string("unknown chord letter ") + rhythm[i]);
        }
    }
}

void PatternWriter::pad(int row, int channel, const Chord& chord, int lowest_root, int velocity) {
    const Instrument instrument = chord.minor ? Instrument::pad_minor : Instrument::pad_major;
    const int root = root_at_or_above(chord, lowest_root);
    if (velocity >= 0)
        note(row, channel, instrument, root, Tag::pad, effect::set_volume,
             static_cast<std::uint8_t>(velocity));
    else
        note(row, channel, instrument, root, Tag::pad);
}

void PatternWriter::bass(int channel, int bar, const Chord& chord, std::string_view figure, int lowest_root) {
    if (figure.size() != 16) fail("a bass bar needs 16 letters");
    const int root = root_at_or_above(chord, lowest_root);
    for (int i = 0; i < 16; ++i) {
        const int row = bar * 16 + i;
        int interval = 0;
        switch (figure[i]) {
        case '.':
            continue;
        case 'o':
            cut(row, channel);
            continue;
        case 'R':
            interval = 0;
            break;
        case 'O':
            interval = 12;
            break;
        case '5':
            interval = 7;
            break;
        case '3':
            interval = chord.minor ? 3 : 4;
            break;
        case '7':
            interval = 10;
            break;
        default:
            fail(std::string("unknown bass letter ") + figure[i]);
        }
        note(row, channel, Instrument::bass, root + interval, Tag::bass);
    }
}

void PatternWriter::echo(int from_channel, int to_channel, int delay, int velocity) {
    for (int row = rows_per_pattern - 1 - delay; row >= 0; --row) {
        const Cell source = at(row, from_channel);
        const int target = row + delay;
        Cell& c = cell(target, to_channel);
        if (c.has_note() || c.has_effect() || c.sample != 0)
            fail(where(target, to_channel) + " is not free for an echo");
        c = source;
        pattern_.tags[target][to_channel] = pattern_.tags[row][from_channel];
        if (source.has_note() && source.sample != 0) {
            c.effect = effect::set_volume;
            c.param = static_cast<std::uint8_t>(velocity);
        }
    }
}

void close_kit_hits(Pattern& pattern) {
    const auto perc = sample_number(Instrument::perc);
    for (int channel = 0; channel < channel_count; ++channel) {
        for (int row = 0; row < rows_per_pattern; ++row) {
            const Cell& c = pattern.cells[row][channel];
            if (c.sample != perc || !c.has_note() || c.param == kit_offset(KitHit::blip)) continue;
            bool followed = false;
            for (int next = row + 1; next <= row + kit_hit_rows && next < rows_per_pattern; ++next)
                followed = followed || pattern.cells[next][channel].has_note() ||
                           pattern.cells[next][channel].has_effect();
            if (followed) continue;
            const int stop = row + kit_hit_rows;
            if (stop >= rows_per_pattern) fail("kit hit too close to the end of a pattern to be stopped");
            Cell& s = pattern.cells[stop][channel];
            s.effect = effect::set_volume;
            s.param = 0;
        }
    }
}

} // namespace song

#include "phrase.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace song {
namespace {

[[noreturn]] void fail(std::string_view text, const std::string& what) {
    throw std::runtime_error("phrase \"" + std::string(text) + "\": " + what);
}

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int hex_value(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
}

struct Token {
    enum class Kind { note, rest, hold } kind = Kind::note;
    int pitch = 0;
    int rows = 0;
    bool vibrato = false, glide = false, fall = false, rise = false, fade = false, swell = false,
         scoop = false;
    int vibrato_param = -1, glide_param = -1, bend_param = -1, fade_param = -1, swell_param = -1,
        velocity = -1;
};

// Reads an optional parameter of `digits` hex digits after a mark.
int read_param(std::string_view word, std::size_t& i, int digits) {
    if (i + digits > word.size()) return -1;
    for (int d = 0; d < digits; ++d)
        if (!is_hex(word[i + d])) return -1;
    int value = 0;
    for (int d = 0; d < digits; ++d)
        value = value * 16 + hex_value(word[i + d]);
    i += digits;
    return value;
}

Token parse_token(std::string_view text, std::string_view word) {
    Token token;
    const auto colon = word.find(':');
    if (colon == std::string_view::npos) fail(text, "token without length: " + std::string(word));
    const std::string_view pitch = word.substr(0, colon);
    if (pitch == "r")
        token.kind = Token::Kind::rest;
    else if (pitch == "_")
        token.kind = Token::Kind::hold;
    else
        token.pitch = parse_pitch(pitch);

    std::size_t i = colon + 1;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])))
        token.rows = token.rows * 10 + (word[i++] - '0');
    if (token.rows <= 0) fail(text, "token without length: " + std::string(word));
    while (i < word.size()) {
        const char mark = word[i++];
        switch (mark) {
        case '~':
            token.vibrato = true, token.vibrato_param = read_param(word, i, 2);
            break;
        case 'p':
            token.glide = true, token.glide_param = read_param(word, i, 2);
            break;
        case '\\':
            token.fall = true, token.bend_param = read_param(word, i, 2);
            break;
        case '^':
            token.rise = true, token.bend_param = read_param(word, i, 2);
            break;
        case '>':
            token.fade = true, token.fade_param = read_param(word, i, 1);
            break;
        case '<':
            token.swell = true, token.swell_param = read_param(word, i, 1);
            break;
        case '/':
            token.scoop = true;
            break;
        case '!':
            token.velocity = read_param(word, i, 2);
            if (token.velocity < 0 || token.velocity > 63) fail(text, "bad volume in " + std::string(word));
            break;
        default:
            fail(text, "unknown mark in " + std::string(word));
        }
    }
    if (token.kind != Token::Kind::note && (token.glide || token.scoop || token.velocity >= 0))
        fail(text, "rest or hold with a note mark: " + std::string(word));
    if (token.glide && token.scoop) fail(text, "a note cannot both glide and scoop");
    return token;
}

int pick(int given, std::uint8_t fallback) {
    return given >= 0 ? given : fallback;
}

int period_of(Instrument instrument, int midi) {
    return note_periods.at(midi - midi_at_note0(instrument));
}

// Rows of tone portamento needed to travel between two pitches at `speed` per tick.
int glide_rows(const PhraseStyle& style, int from_midi, int to_midi, int speed, int ticks_per_row) {
    const int distance =
        std::abs(period_of(style.instrument, from_midi) - period_of(style.instrument, to_midi));
    const int ticks = (distance + speed - 1) / std::max(1, speed);
    return std::max(1, (ticks + ticks_per_row - 2) / (ticks_per_row - 1));
}

} // namespace

int parse_pitch(std::string_view name) {
    static constexpr std::string_view letters = "C D EF G A B";
    if (name.size() < 2) throw std::runtime_error("bad pitch " + std::string(name));
    const auto letter = letters.find(name[0]);
    if (letter == std::string_view::npos || name[0] == ' ')
        throw std::runtime_error("bad pitch " + std::string(name));
    int semitone = static_cast<int>(letter);
    std::size_t i = 1;
    if (name[i] == '#')
        ++semitone, ++i;
    else if (name[i] == 'b')
        --semitone, ++i;
    if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i])))
        throw std::runtime_error("bad pitch " + std::string(name));
    return 12 * (name[i] - '0' + 1) + semitone;
}

int render_phrase(PatternWriter& writer, int channel, int start_row, std::string_view text,
                  const PhraseStyle& style) {
    const int ticks = writer.ticks_per_row();
    int row = start_row;
    int sounding = -1;          // pitch of the note sounding, or -1
    bool vibrato_known = false; // a full vibrato command has been given for the sounding note

    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos >= text.size()) break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(pos, end - pos);
        pos = end;
        if (word == "|") {
            if ((row - start_row) % 16 != 0) fail(text, "bar line at row " + std::to_string(row));
            continue;
        }
        const Token token = parse_token(text, word);
        if (row + token.rows > rows_per_pattern) fail(text, "runs past the end of the pattern");
        const int first = row;
        const int last = row + token.rows - 1;
        row += token.rows;

        if (token.kind == Token::Kind::rest) {
            if (sounding >= 0) writer.cut(first, channel);
            sounding = -1;
            continue;
        }

        int plain_until = first; // rows from here on may take continuation effects
        int glide_until = first - 1;
        const int pitch = token.pitch + style.transpose;
        if (token.kind == Token::Kind::note) {
            if (style.plain) {
                const int velocity = token.velocity >= 0 ? token.velocity : style.velocity;
                if (velocity >= 0)
                    writer.note(first, channel, style.instrument, pitch, style.tag, effect::set_volume,
                                static_cast<std::uint8_t>(velocity));
                else
                    writer.note(first, channel, style.instrument, pitch, style.tag);
                sounding = pitch;
                continue;
            }
            const int velocity = token.velocity >= 0 ? token.velocity : style.velocity;
            if (token.glide) {
                if (sounding < 0) fail(text, "glide with nothing sounding: " + std::string(word));
                const int speed = pick(token.glide_param, style.glide);
                writer.glide(first, channel, style.instrument, pitch, static_cast<std::uint8_t>(speed));
                glide_until = first + glide_rows(style, sounding, pitch, speed, ticks) - 1;
            } else if (token.scoop) {
                if (token.rows < 2) fail(text, "a scoop needs two rows: " + std::string(word));
                writer.note(first, channel, style.instrument, pitch - 1, style.tag);
                if (velocity >= 0)
                    writer.set_effect(first, channel, effect::set_volume,
                                      static_cast<std::uint8_t>(velocity));
                writer.glide(first + 1, channel, style.instrument, pitch, 0x10);
                glide_until = first + glide_rows(style, pitch - 1, pitch, 0x10, ticks);
                vibrato_known = false;
            } else {
                if (velocity >= 0)
                    writer.note(first, channel, style.instrument, pitch, style.tag, effect::set_volume,
                                static_cast<std::uint8_t>(velocity));
                else
                    writer.note(first, channel, style.instrument, pitch, style.tag);
                vibrato_known = false;
            }
            sounding = pitch;
            plain_until = token.scoop ? first + 2 : first + 1;
        } else {
            if (sounding < 0) fail(text, "hold with nothing sounding");
            if (style.plain) continue;
        }

        const int vibrato_from = token.kind == Token::Kind::hold ? first : first + style.vibrato_delay;
        const int bend_rows = std::min(2, token.rows - 1);
        const int vibrato_param = pick(token.vibrato_param, style.vibrato);
        const int fade = pick(token.fade_param, style.fade);
        const int swell = pick(token.swell_param, style.swell);
        const int bend = pick(token.bend_param, style.bend);
        for (int r = plain_until; r <= last; ++r) {
            if (r <= glide_until) {
                // The glide carries on at its remembered speed.
                if (token.fade)
                    writer.set_effect(r, channel, effect::portamento_volume_slide,
                                      static_cast<std::uint8_t>(fade));
                else
                    writer.set_effect(r, channel, effect::tone_portamento, 0);
                continue;
            }
            if ((token.fall || token.rise) && r > last - bend_rows) {
                writer.set_effect(r, channel, token.fall ? effect::slide_down : effect::slide_up,
                                  static_cast<std::uint8_t>(bend));
                continue;
            }
            if (token.vibrato && r >= vibrato_from) {
                if (token.fade && vibrato_known)
                    writer.set_effect(r, channel, effect::vibrato_volume_slide,
                                      static_cast<std::uint8_t>(fade));
                else
                    writer.set_effect(r, channel, effect::vibrato, static_cast<std::uint8_t>(vibrato_param));
                vibrato_known = true;
                continue;
            }
            if (token.fade)
                writer.set_effect(r, channel, effect::volume_slide, static_cast<std::uint8_t>(fade));
            else if (token.swell)
                writer.set_effect(r, channel, effect::volume_slide, static_cast<std::uint8_t>(swell << 4));
        }
    }
    return row;
}

} // namespace song

// The melody notation and the pattern writer: what a line of the score turns into, cell by cell.
#include "instruments.h"
#include "pattern_writer.h"
#include "phrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using song::Cell;
using song::Pattern;
using song::PatternWriter;

constexpr int lead_sample = song::sample_number(song::Instrument::lead);
constexpr int none = -1;

struct ExpectedCell {
    int row;
    int sample; // none: no sample number
    int note;   // note index, none: no note
    int effect;
    int param;
};

struct PhraseCase {
    const char* name;
    const char* text;
    std::vector<ExpectedCell> cells;
};

void expect_cell(const Cell& cell, const ExpectedCell& want) {
    SCOPED_TRACE("row " + std::to_string(want.row));
    EXPECT_EQ(cell.sample, want.sample == none ? 0 : want.sample);
    EXPECT_EQ(cell.note, want.note == none ? song::no_note : want.note);
    EXPECT_EQ(cell.effect, want.effect);
    EXPECT_EQ(cell.param, want.param);
}

// Note indices for the lead, whose C-2 sounds C4: A4 = 21, C5 = 24, D5 = 26, E5 = 28, F5 = 29, A5 = 33.
const std::vector<PhraseCase> phrase_cases = {
    {"plain notes start with their sample",
     "A4:3 C5:2",
     {{0, lead_sample, 21, 0, 0}, {1, none, none, 0, 0}, {3, lead_sample, 24, 0, 0}}},
    {"vibrato waits two rows",
     "E5:5~",
     {{0, lead_sample, 28, 0, 0}, {1, none, none, 0, 0}, {2, none, none, 4, 0x53}, {4, none, none, 4, 0x53}}},
    {"vibrato and fade become effect 6 once the vibrato is set",
     "E5:5~>",
     {{2, none, none, 4, 0x53}, {3, none, none, 6, 0x02}, {4, none, none, 6, 0x02}}},
    {"a glide keeps going until it can have arrived",
     // A5 (period 127) to C5 (214) at 8 a tick: 11 ticks, three rows of five.
     "A5:2 C5:4p",
     {{2, none, 24, 3, 0x08}, {3, none, none, 3, 0}, {4, none, none, 3, 0}, {5, none, none, 0, 0}}},
    {"a glide that fades uses effect 5",
     "A5:2 C5:3p>",
     {{2, none, 24, 3, 0x08}, {3, none, none, 5, 0x02}, {4, none, none, 5, 0x02}}},
    {"a fall bends the last two rows down",
     "D5:4\\",
     {{1, none, none, 0, 0}, {2, none, none, 2, 0x03}, {3, none, none, 2, 0x03}}},
    {"a rise with its own speed", "D5:3^05", {{1, none, none, 1, 0x05}, {2, none, none, 1, 0x05}}},
    {"a scoop starts a semitone low and glides up",
     "F5:4/",
     {{0, lead_sample, 28, 0, 0}, {1, none, 29, 3, 0x10}, {2, none, none, 0, 0}}},
    {"a rest cuts the note", "A4:2 r:2 C5:1!20", {{2, none, none, 0xC, 0}, {4, lead_sample, 24, 0xC, 0x20}}},
    {"a hold carries vibrato on without restarting",
     "A5:4~ _:2~",
     {{2, none, none, 4, 0x53}, {4, none, none, 4, 0x53}, {5, none, none, 4, 0x53}}},
};

void PrintTo(const PhraseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class Phrase : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(Phrase, BecomesTheseCells) {
    Pattern pattern;
    PatternWriter writer(pattern);
    song::render_phrase(writer, 3, 0, GetParam().text, song::PhraseStyle{});
    for (const ExpectedCell& want : GetParam().cells)
        expect_cell(pattern.cells[want.row][3], want);
}

INSTANTIATE_TEST_SUITE_P(Notation, Phrase, ::testing::ValuesIn(phrase_cases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST(Phrase, RefusesWhatWouldBreakTheScore) {
    const char* bad[] = {
        "A4:3 | C5:2", // bar line off the bar
        "C7:2",        // above the lead's three octaves
        "C5:2p",       // glide from nothing
        "A4:40 C5:30", // past the end of the pattern
        "A4:2?",       // unknown mark
        "r:2 _:2",     // hold after a rest
    };
    for (const char* text : bad) {
        Pattern pattern;
        PatternWriter writer(pattern);
        EXPECT_THROW(song::render_phrase(writer, 3, 0, text, song::PhraseStyle{}), std::runtime_error)
            << text;
    }
}

TEST(PatternWriterTest, NeverOverwritesAnEffect) {
    Pattern pattern;
    PatternWriter writer(pattern);
    writer.set_effect(5, 0, 0xA, 0x20);
    EXPECT_THROW(writer.set_effect(5, 0, 0xC, 0x10), std::runtime_error);
    EXPECT_THROW(writer.drums(0, 0, "K....S.........."), std::runtime_error)
        << "a hit on another part's slide";
    pattern = Pattern{};
    EXPECT_THROW(writer.drums(0, 4, "K..............."), std::runtime_error) << "bar 4 is past the pattern";
    writer.drums(0, 0, "K.h.S.h.K.h.S.h.");
    EXPECT_THROW(writer.drums(0, 0, "X..............."), std::runtime_error) << "two hits in one cell";
}

TEST(PatternWriterTest, VolumeRampArrivesAsPlayed) {
    // Simulate the slides the way the player applies them: (ticks - 1) steps per row, limited to 0..63.
    for (const int ticks : {6, 12}) {
        for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 60}, {60, 8}, {20, 56}}) {
            Pattern pattern;
            PatternWriter writer(pattern, ticks);
            writer.volume_ramp(2, 0, 16, from, to);
            int volume = -1;
            for (int row = 0; row < 16; ++row) {
                const Cell& c = pattern.cells[row][2];
                if (c.effect == 0xC) volume = c.param;
                if (c.effect == 0xA)
                    volume = std::clamp(volume + ((c.param >> 4) - (c.param & 0xF)) * (ticks - 1), 0, 63);
            }
            EXPECT_NEAR(volume, to, ticks - 1) << "ramp " << from << " to " << to << " at speed " << ticks;
        }
    }
}

TEST(PatternWriterTest, KitHitsAreStoppedBeforeTheNextHitSounds) {
    Pattern pattern;
    PatternWriter writer(pattern);
    writer.drums(0, 0, "c.......cK......");
    song::close_kit_hits(pattern);
    EXPECT_EQ(pattern.cells[2][0].effect, 0xC) << "lone clap is cut two rows on";
    EXPECT_EQ(pattern.cells[2][0].param, 0);
    EXPECT_EQ(pattern.cells[10][0].effect, 0) << "a clap followed by a kick needs no cut";
}

} // namespace

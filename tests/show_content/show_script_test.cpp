#include "binary_file.h"
#include "choreography.h"
#include "colour_tables.h"
#include "layer_composer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace show_content {
namespace {

// The song's form as the module plays it: sections by whole orders, half time in the breakdown.
SongMap song(const std::function<void(SongRow&)>& notes) {
    static constexpr std::pair<Section, int> form[] = {
        {Section::intro, 4},   {Section::build, 4},   {Section::theme_a, 8},
        {Section::theme_b, 6}, {Section::bridge, 4},  {Section::breakdown, 6},
        {Section::rebuild, 4}, {Section::climax, 10}, {Section::outro, 6}};
    SongMap map;
    int order = 0;
    for (const auto& [section, orders] : form)
        for (int o = 0; o < orders; ++o, ++order)
            for (int r = 0; r < rows_per_order; ++r) {
                SongRow row;
                row.index = static_cast<int>(map.size());
                row.order = order;
                row.pattern = order;
                row.row = r;
                row.speed = section == Section::breakdown ? 12 : 6;
                row.section = section;
                notes(row);
                map.push_back(row);
            }
    return map;
}

// Kick on every beat and snare on the backbeat wherever the song has drums (not in the intro, not in the
// outro's last two orders).
void four_to_the_floor(SongRow& row) {
    if (row.section == Section::intro || row.order >= 49) return;
    if (row.row % 4 == 0) row.notes[0] = Instrument::kick;
    if (row.row % 8 == 4) row.notes[0] = Instrument::snare;
}

int brightness(std::uint8_t colour) {
    static const ColourTables t = make_colour_tables();
    return t.red[colour] + t.green[colour] + t.blue[colour];
}

bool blank(const ScriptEntry& e) {
    return e == ScriptEntry{};
}

void expect_script_relations(const std::vector<ScriptEntry>& entries) {
    ASSERT_EQ(entries.size(), 3328u);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const ScriptEntry& e = entries[k];
        EXPECT_EQ(e.reserved, 0) << "entry " << k;
        for (const auto& [frame, colour] :
             {std::pair{e.layer1_frame, e.layer1_colour}, std::pair{e.layer2_frame, e.layer2_colour},
              std::pair{e.layer3_frame, e.layer3_colour}}) {
            EXPECT_TRUE(frame < frame_count || frame == no_frame) << "entry " << k;
            if (frame == no_frame) {
                EXPECT_EQ(colour, 0) << "entry " << k;
            }
        }
    }
    const auto uses = frame_uses(entries);
    for (int f = 0; f < frame_count; ++f)
        EXPECT_GT(uses[f], 0) << "frame " << f << " never shown";
    for (std::size_t k = entries.size() - closing_black_entries; k < entries.size(); ++k)
        EXPECT_TRUE(blank(entries[k])) << "entry " << k;
}

TEST(ShowScript, KeepsTheScriptRelations) {
    const ShowScript script = make_show_script(song(four_to_the_floor));
    expect_script_relations(script.entries);
    EXPECT_TRUE(blank(script.entries[0]));
}

TEST(ShowScript, TextPagesArriveOnPhraseStartsAndStayAPhrase) {
    const auto entries = make_show_script(song(four_to_the_floor)).entries;
    for (int text = 3; text <= 17; ++text) {
        SCOPED_TRACE("frame " + std::to_string(text));
        const auto shows = [&](std::size_t k) {
            const ScriptEntry& e = entries[k];
            return e.layer1_frame == text || e.layer2_frame == text || e.layer3_frame == text;
        };
        for (std::size_t k = 1; k < entries.size(); ++k) {
            if (!shows(k) || shows(k - 1)) continue;
            EXPECT_EQ((k - 1) % rows_per_phrase, 0u) << "arrives at entry " << k;
            std::size_t end = k;
            while (end < entries.size() && shows(end))
                ++end;
            EXPECT_GE(end - k, static_cast<std::size_t>(rows_per_phrase)) << "arrives at entry " << k;
        }
    }
}

// Entry k is on screen while row k − 1 plays: the accent for a hit on row r belongs in entry r + 1, and a
// section's scene starts at the entry after its first row.
TEST(ShowScript, EntriesFollowTheRowsTheyShow) {
    constexpr int kick_row = 300;  // in the build, where the background lights on the kick
    constexpr int snare_row = 601; // in the first theme, where the snare whitens the logo
    const auto entries = make_show_script(song([](SongRow& row) {
                             if (row.index == kick_row) row.notes[1] = Instrument::kick;
                             if (row.index == snare_row) row.notes[2] = Instrument::snare;
                         })).entries;
    const int lit = brightness(entries[kick_row + 1].background_colour);
    EXPECT_GT(lit, brightness(entries[kick_row].background_colour));
    EXPECT_GT(lit, brightness(entries[kick_row + 2].background_colour));
    EXPECT_EQ(entries[snare_row + 1].layer1_colour, white);
    EXPECT_NE(entries[snare_row].layer1_colour, white);

    constexpr int build_first_row = 4 * rows_per_order;
    const auto in_tunnel = [](const ScriptEntry& e) { return e.layer1_frame >= 66 && e.layer1_frame < 74; };
    EXPECT_FALSE(in_tunnel(entries[build_first_row]));
    EXPECT_TRUE(in_tunnel(entries[build_first_row + 1]));
}

// The drums of a busy song: besides the beat, a double kick and a snare roll in every order, hits on
// consecutive rows that could hold a flash unchanged.
void busy_drums(SongRow& row) {
    four_to_the_floor(row);
    if (row.section == Section::intro || row.order >= 49) return;
    if (row.row == 23 || row.row == 24) row.notes[1] = Instrument::kick;
    if (row.row >= 60) row.notes[2] = Instrument::snare;
}

// A hit shows when the entry for its row differs from the entry before in a colour (of the background or
// of a layer drawn in both) or in the height of the bars or the size of a burst.
bool visibly_changed(const ScriptEntry& before, const ScriptEntry& after) {
    const auto colour_changed = [](std::uint8_t f0, std::uint8_t c0, std::uint8_t f1, std::uint8_t c1) {
        return f0 != no_frame && f1 != no_frame && c0 != c1;
    };
    const bool grew =
        after.layer1_frame != before.layer1_frame && after.layer1_frame >= 130 && after.layer1_frame < 144;
    return before.background_colour != after.background_colour || grew ||
           colour_changed(before.layer1_frame, before.layer1_colour, after.layer1_frame,
                          after.layer1_colour) ||
           colour_changed(before.layer2_frame, before.layer2_colour, after.layer2_frame,
                          after.layer2_colour) ||
           colour_changed(before.layer3_frame, before.layer3_colour, after.layer3_frame, after.layer3_colour);
}

TEST(ShowScript, DrumHitsGetVisibleAccents) {
    const SongMap map = song(busy_drums);
    const ShowScript script = make_show_script(map);
    int hits = 0, visible = 0;
    for (std::size_t r = 0; r + 1 < map.size(); ++r) {
        const int n = map[r].count(Instrument::kick) + map[r].count(Instrument::snare);
        hits += n;
        if (visibly_changed(script.entries[r], script.entries[r + 1])) visible += n;
    }
    const int accented = script.kicks.accented + script.snares.accented;
    EXPECT_EQ(script.kicks.hits + script.snares.hits, hits);
    // What the generator reports as accented must be there to see; only the outro's fade lets hits pass.
    EXPECT_GE(visible, accented);
    EXPECT_GE(accented * 100, hits * 95);
}

TEST(ShowScript, GeneratedScriptKeepsTheRelations) {
    const std::string path = std::string(QELMORLA_CONTENT_DIR) + "/show_script.bin";
    ASSERT_TRUE(std::filesystem::exists(path)) << "the build writes it";
    const auto bytes = read_binary_file(path);
    ASSERT_EQ(bytes.size(), 26624u);
    expect_script_relations(parse_show_script(bytes));
}

TEST(LayerComposer, FrontLayerHidesTheOnesBehind) {
    // Frame 0 covers the left half, frame 1 the top half, frame 2 everything.
    std::vector<std::uint8_t> bytes(3 * plane_page_size, 0);
    for (int y = 0; y < screen_height; ++y)
        for (int b = 0; b < 40; ++b) {
            if (b < 20) bytes[y * 40 + b] = 0xFF;
            if (y < 100) bytes[plane_page_size + y * 40 + b] = 0xFF;
            bytes[2 * plane_page_size + y * 40 + b] = 0xFF;
        }
    const PictureSet pictures(std::move(bytes));
    const ColourTables colours = make_colour_tables();
    const auto colour_at = [&](const ScriptEntry& e, int x, int y) {
        const auto rgb = compose_entry(e, pictures, colours);
        const std::size_t i = (static_cast<std::size_t>(y) * screen_width + x) * 3;
        return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    const auto expected = [&](std::uint8_t c) {
        return std::array<int, 3>{colours.red[c] * 255 / 63, colours.green[c] * 255 / 63,
                                  colours.blue[c] * 255 / 63};
    };
    const ScriptEntry all{0, 39, 1, 71, 2, 135, 1, 0};
    EXPECT_EQ(colour_at(all, 10, 10), expected(39));                   // all three layers: the front one
    EXPECT_EQ(colour_at(all, 300, 10), expected(71));                  // layers 2 and 3
    EXPECT_EQ(colour_at(all, 300, 150), expected(135));                // layer 3 only
    const ScriptEntry only_front{0, 39, no_frame, 71, 200, 135, 1, 0}; // 200: no such frame, draws nothing
    EXPECT_EQ(colour_at(only_front, 300, 150), expected(1));
}

} // namespace
} // namespace show_content

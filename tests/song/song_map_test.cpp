// The song map against the module it describes: the show steps through it row by row.
#include "module_view.h"
#include "song.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using song_test::CellView;
using song_test::ModuleView;

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

std::string section_of(int order) {
    struct Range {
        int last_order;
        const char* name;
    };
    static constexpr Range ranges[] = {{3, "intro"},    {7, "build"},   {15, "themeA"},
                                       {21, "themeB"},  {25, "bridge"}, {31, "breakdown"},
                                       {35, "rebuild"}, {45, "climax"}, {51, "outro"}};
    for (const Range& range : ranges)
        if (order <= range.last_order) return range.name;
    return "?";
}

// Which tags a note of each sample may carry, by the sample's name.
const std::map<std::string, std::set<std::string>>& tags_by_sample() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"kick", {"kick"}},
        {"snare", {"snare"}},
        {"hihat closed", {"hat"}},
        {"hihat open", {"openhat"}},
        {"crash", {"crash"}},
        {"tom", {"tom"}},
        {"perc kit", {"perc", "clap"}},
        {"riser", {"riser"}},
        {"bass", {"bass"}},
        {"arp", {"chord", "arp", "lead"}},
        {"pad minor", {"pad"}},
        {"pad major", {"pad"}},
        {"lead", {"lead"}},
        {"lead high", {"lead"}},
        {"bell", {"lead", "arp"}},
        {"strings", {"lead", "pad"}},
        {"ending chord", {"pad"}},
    };
    return table;
}

TEST(SongMap, DescribesEveryPlayedRow) {
    const song::SongFiles files = song::make_song_files();
    const ModuleView module = song_test::view_module(files.module);
    const std::vector<std::string> lines = split(files.map, '\n');
    ASSERT_EQ(lines.size(), 1u + 3'328u);
    EXPECT_EQ(lines[0], "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3");

    int speed = 6;
    std::array<int, 4> sample_on{};
    int kicks = 0, snares = 0;
    for (int index = 0; index < 3'328; ++index) {
        const auto fields = split(lines[1 + index], '\t');
        ASSERT_EQ(fields.size(), 10u) << "line " << index + 1;
        const int order = index / 64, row = index % 64, pattern = module.orders[order];
        SCOPED_TRACE("order " + std::to_string(order) + " row " + std::to_string(row));
        EXPECT_EQ(fields[0], std::to_string(index));
        EXPECT_EQ(fields[1], std::to_string(order));
        EXPECT_EQ(fields[2], std::to_string(pattern));
        EXPECT_EQ(fields[3], std::to_string(row));
        for (int channel = 0; channel < 4; ++channel) {
            const CellView c = module.cell(pattern, row, channel);
            if (c.effect == 0xF) speed = c.param;
        }
        EXPECT_EQ(fields[4], std::to_string(speed));
        EXPECT_EQ(fields[5], section_of(order));
        for (int channel = 0; channel < 4; ++channel) {
            const CellView c = module.cell(pattern, row, channel);
            if (c.sample != 0) sample_on[channel] = c.sample;
            // A note starts unless it is only the target of a tone portamento.
            const bool starts = c.period != 0 && c.effect != 0x3 && c.effect != 0x5;
            const std::string& tag = fields[6 + channel];
            if (!starts) {
                EXPECT_EQ(tag, "-") << "channel " << channel;
                continue;
            }
            ASSERT_NE(sample_on[channel], 0) << "channel " << channel;
            const std::string& name = module.samples[sample_on[channel] - 1].name;
            const auto allowed = tags_by_sample().find(name);
            ASSERT_NE(allowed, tags_by_sample().end()) << "unknown sample " << name;
            EXPECT_TRUE(allowed->second.count(tag))
                << "channel " << channel << ": " << name << " tagged " << tag;
            kicks += tag == "kick";
            snares += tag == "snare";
        }
    }
    // The show flashes on these; a map without them would leave it dark.
    EXPECT_GT(kicks, 300);
    EXPECT_GT(snares, 150);
}

} // namespace

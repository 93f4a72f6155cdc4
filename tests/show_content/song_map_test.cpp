#include "song_map.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace show_content {
namespace {

constexpr const char* header = "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3\n";

TEST(SongMap, ReadsRowsWithSectionsAndTags) {
    std::istringstream in(std::string(header) + "0\t0\t3\t0\t6\tthemeA\tkick\t-\tchord\tsitar\r\n" +
                          "1\t0\t3\t1\t12\tbreakdown\tsnare\tsnare\t-\t-\n");
    const SongMap map = read_song_map(in);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].pattern, 3);
    EXPECT_EQ(map[0].section, Section::theme_a);
    EXPECT_EQ(map[0].notes[0], Instrument::kick);
    EXPECT_EQ(map[0].notes[2], Instrument::chord);
    EXPECT_EQ(map[0].notes[3], Instrument::other);
    EXPECT_EQ(map[1].speed, 12);
    EXPECT_EQ(map[1].section, Section::breakdown);
    EXPECT_EQ(map[1].count(Instrument::snare), 2);
}

TEST(SongMap, RejectsMalformedMaps) {
    const char* bad[] = {
        "index\torder\n",
        "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3\n0\t0\t0\t0\t6\tintro\t-\t-\t-\n",
        "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3\n0\t0\t0\tx\t6\tintro\t-\t-\t-\t-\n",
        "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3\n1\t0\t0\t0\t6\tintro\t-\t-\t-\t-\n",
        // a section the song does not have
        "index\torder\tpattern\trow\tspeed\tsection\tch0\tch1\tch2\tch3\n0\t0\t0\t0\t6\tcoda\t-\t-\t-\t-\n",
    };
    for (const char* text : bad) {
        std::istringstream in(text);
        EXPECT_THROW(read_song_map(in), std::runtime_error) << text;
    }
}

} // namespace
} // namespace show_content

// The generated module against the rules the show and the player rely on.
#include "module_view.h"
#include "song.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using song_test::CellView;
using song_test::ModuleView;

class SongModule : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        files_ = new song::SongFiles(song::make_song_files());
        module_ = new ModuleView(song_test::view_module(files_->module));
    }
    static void TearDownTestSuite() {
        delete module_;
        delete files_;
    }
    static const song::SongFiles& files() { return *files_; }
    static const ModuleView& module() { return *module_; }

    // Every cell of the song as it is played: order by order, row by row.
    template <typename Visit> static void for_each_played_cell(Visit visit) {
        for (int order = 0; order < module().song_length; ++order)
            for (int row = 0; row < 64; ++row)
                for (int channel = 0; channel < 4; ++channel)
                    visit(order, row, channel, module().cell(module().orders[order], row, channel));
    }

  private:
    static inline song::SongFiles* files_ = nullptr;
    static inline ModuleView* module_ = nullptr;
};

TEST_F(SongModule, HasTheLayoutTheProgramFileExpects) {
    EXPECT_EQ(files().module.size(), song::module_bytes);
    EXPECT_EQ(module().signature, "M.K.");
    EXPECT_EQ(module().song_length, 52);
    EXPECT_EQ(module().pattern_count, 42);
    EXPECT_EQ(module().sample_bytes, 311'050u);
    EXPECT_EQ(1084u + 42u * 1024u + module().sample_bytes, files().module.size());
    for (int i = 52; i < 128; ++i)
        EXPECT_EQ(module().orders[i], 0) << "order entry " << i;
    std::set<int> used(module().orders.begin(), module().orders.begin() + 52);
    EXPECT_EQ(used.size(), 42u) << "every pattern is played";
}

TEST_F(SongModule, SamplesFitThePlayer) {
    for (int s = 0; s < 31; ++s) {
        const auto& sample = module().samples[s];
        SCOPED_TRACE("sample " + std::to_string(s + 1) + " " + sample.name);
        EXPECT_LT(sample.length, 65'536u);
        EXPECT_LE(sample.finetune, 15);
        EXPECT_LE(sample.volume, 64);
        EXPECT_GE(sample.loop_length, 2u);
        EXPECT_LE(sample.loop_start + sample.loop_length, std::max<std::size_t>(sample.length, 2));
        if (sample.length == 0) continue;
        EXPECT_GT(sample.length, 4u) << "the loader skips samples of two words or less";
        if (sample.loop_length == 2) {
            EXPECT_EQ(sample.loop_start, 0u) << "a one-shot sample keeps the customary loop";
            continue;
        }
        // The player loops from one byte before the stored loop start, and a seam must not click: the
        // bytes leading into the loop start repeat the bytes leading into the loop end (value and slope).
        ASSERT_GE(sample.loop_start, 4u);
        for (std::size_t k = 1; k <= 4; ++k)
            EXPECT_EQ(sample.data[sample.loop_start - k],
                      sample.data[sample.loop_start + sample.loop_length - k])
                << "k = " << k;
    }
}

TEST_F(SongModule, SamplesUseTheRangeWithoutClipping) {
    for (const auto& sample : module().samples) {
        if (sample.length == 0) continue;
        int peak = 0;
        for (const std::int8_t v : sample.data)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GE(peak, 60) << sample.name << " wastes its 8 bits";
        EXPECT_LE(peak, 127) << sample.name;
        EXPECT_LE(std::abs(sample.data.front()), 24) << sample.name << " starts with a click";
    }
}

TEST_F(SongModule, UsesOnlyTheEffectsThePlayerAndShowAllow) {
    std::set<int> seen;
    for_each_played_cell([&](int order, int row, int channel, const CellView& cell) {
        SCOPED_TRACE("order " + std::to_string(order) + " row " + std::to_string(row) + " channel " +
                     std::to_string(channel));
        if (cell.effect != 0 || cell.param != 0) seen.insert(cell.effect);
        EXPECT_NE(cell.effect, 0x7);
        EXPECT_NE(cell.effect, 0x8);
        EXPECT_NE(cell.effect, 0xB) << "position jump";
        EXPECT_NE(cell.effect, 0xD) << "pattern break";
        EXPECT_NE(cell.effect, 0xE);
        if (cell.effect == 0xF) {
            EXPECT_GE(cell.param, 6);
            EXPECT_LE(cell.param, 15) << "no tempo commands";
        }
        if (cell.effect == 0xC) {
            EXPECT_LE(cell.param, 64);
        }
        if (cell.effect == 0xA) {
            EXPECT_TRUE((cell.param & 0xF0) == 0 || (cell.param & 0x0F) == 0) << "slides one way";
        }
        EXPECT_LE(cell.sample, 31);
        if (cell.sample != 0) {
            EXPECT_GT(module().samples[cell.sample - 1].length, 0u) << "empty sample named";
        }
        if (cell.period != 0) {
            static const std::set<int> periods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
            EXPECT_TRUE(periods.count(cell.period)) << "period " << cell.period;
        }
        if (cell.effect == 0x9) {
            ASSERT_NE(cell.sample, 0) << "an offset always comes with its sample";
            EXPECT_NE(cell.param, 0) << "offset 0 is remembered by some players";
            EXPECT_LT(cell.param * 256u, module().samples[cell.sample - 1].length);
        }
    });
    for (const int wanted : {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x9, 0xA, 0xC, 0xF})
        EXPECT_TRUE(seen.count(wanted)) << "effect " << wanted << " is part of the song's style";
}

TEST_F(SongModule, SpeedIsSixExceptInTheHalfTimeBreakdown) {
    bool first_row_sets_six = false;
    for (int channel = 0; channel < 4; ++channel) {
        const CellView c = module().cell(module().orders[0], 0, channel);
        first_row_sets_six = first_row_sets_six || (c.effect == 0xF && c.param == 6);
    }
    EXPECT_TRUE(first_row_sets_six);

    int speed = 6;
    int ticks = 0;
    for (int order = 0; order < 52; ++order) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                const CellView c = module().cell(module().orders[order], row, channel);
                if (c.effect == 0xF) speed = c.param;
            }
            const bool breakdown = order >= 26 && order <= 31;
            ASSERT_EQ(speed, breakdown ? 12 : 6) << "order " << order << " row " << row;
            ticks += speed;
        }
    }
    EXPECT_EQ(ticks, 46 * 64 * 6 + 6 * 64 * 12) << "about 7 minutes 25 at 50 ticks per second";
}

TEST_F(SongModule, EndsInSilence) {
    // No note starts in the last eight rows, and the last note to start is the closing chord, a sample that
    // plays once: nothing is left looping when the show stops.
    const int last = module().orders[51];
    int last_start_row = -1;
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 4; ++channel)
            if (module().cell(last, row, channel).period != 0) last_start_row = row;
    EXPECT_LT(last_start_row, 56);
    for (int channel = 0; channel < 4; ++channel) {
        bool silenced = false;
        for (int row = 0; row < 64; ++row) {
            const CellView c = module().cell(last, row, channel);
            if (c.sample != 0) silenced = module().samples[c.sample - 1].loop_length == 2;
            if (c.effect == 0xC && c.param == 0) silenced = true;
        }
        EXPECT_TRUE(silenced) << "channel " << channel << " may still be looping at the end";
    }
}

TEST_F(SongModule, GeneratingTwiceGivesTheSameBytes) {
    const song::SongFiles again = song::make_song_files();
    EXPECT_TRUE(again.module == files().module);
    EXPECT_EQ(again.map, files().map);
}

} // namespace

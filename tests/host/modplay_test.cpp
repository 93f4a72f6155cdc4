// modplay: the checks it makes on the host, and whole runs of small modules made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "formats/module_file.h"
#include "host/modplay/modplay_module_file.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// The program under test, started as a child process; its path comes from the MODPLAY_PATH macro
// set at compile time.
const std::string modplay = MODPLAY_PATH;

// A module made cell by cell: one sample, patterns of four channels unless the tag asks for more.
class ModuleBuilder {
  public:
    // long_form picks the 31-sample header layout, otherwise the 15-sample one; patterns_ starts
    // as zeros sized for the channel count, so every cell left unset is empty.
    ModuleBuilder(bool long_form, int patterns, std::string tag = "M.K.", int channels = 4)
        : layout_(formats::module_header_layout(long_form)), tag_(std::move(tag)), channels_(channels),
          patterns_(static_cast<std::size_t>(patterns) * formats::module_pattern_bytes(channels), 0) {}

    ModuleBuilder& orders(std::vector<std::uint8_t> list) {
        orders_ = std::move(list);
        return *this;
    }
    // Cells are stored pattern, then row, then channel: with 4 channels and 64 rows, pattern 1 row
    // 3 channel 1 is cell (64 + 3) × 4 + 1 = 269; pattern must be below the count given to the
    // constructor.
    ModuleBuilder& cell(int pattern, int row, int channel, int sample, int period, int effect, int param) {
        const auto cell = formats::PatternCell::of(sample, period, effect, param);
        const int index = (pattern * formats::module_rows_per_pattern + row) * channels_ + channel;
        std::memcpy(&patterns_[static_cast<std::size_t>(index) * sizeof cell], &cell, sizeof cell);
        return *this;
    }
    // Builds header, patterns, then sample 1's data; sample 1 is the only sample with a length, so
    // cells that name another sample play nothing.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> m(layout_.bytes, 0);
        std::memcpy(m.data(), "host test song", 14);
        constexpr int sample_words = 500;
        formats::ModuleSampleHeader sample{};
        sample.length_words.set(sample_words);
        sample.volume = 64;
        sample.loop_length.set(1); // 1 word: no loop
        std::memcpy(&m[formats::ModuleHeaderLayout::sample_header_at(1)], &sample, sizeof sample);
        // The song length is the order count as one byte, so a list of more than 255 orders would
        // wrap.
        m[layout_.song_length_at] = static_cast<std::uint8_t>(orders_.size());
        std::copy(orders_.begin(), orders_.end(),
                  m.begin() + static_cast<std::ptrdiff_t>(layout_.order_table_at));
        // Only the 31-sample layout has a tag field; a 15-sample module has its patterns start
        // where the tag would be.
        if (layout_.sample_count == 31)
            std::memcpy(&m[formats::module_signature_offset], tag_.data(), formats::module_signature_size);
        m.insert(m.end(), patterns_.begin(), patterns_.end());
        // Sample 1's 1,000 bytes are a square wave of 32-byte period: 16 bytes of 0x40 (+64 as
        // signed 8-bit) then 16 of 0xC0 (−64).
        for (int i = 0; i < sample_words * 2; ++i)
            m.push_back(static_cast<std::uint8_t>(i % 32 < 16 ? 0x40 : 0xC0));
        return m;
    }

  private:
    formats::ModuleHeaderLayout layout_;
    std::string tag_;
    int channels_;
    // One order naming pattern 0 until orders() replaces it.
    std::vector<std::uint8_t> orders_{0};
    std::vector<std::uint8_t> patterns_;
};

class ModplayRun : public test_support::TempFolderTest {
  protected:
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The value of "key: value" in modplay's report.
    static std::string line(const std::string& out, const std::string& key) {
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            if (l.starts_with(key + ": ")) return l.substr(key.size() + 2);
        // A missing key returns "(missing)" so that a failed comparison shows it rather than an
        // empty string.
        return "(missing)";
    }
    // std::stod reads the leading number and ignores the unit, so "2.000 s" gives 2.0; it throws
    // on "(missing)".
    static double seconds(const std::string& out) { return std::stod(line(out, "length")); }
};

// Timer interrupts come every 1,193 / 1,193,182 s; the first song tick comes on the 21st, then one every
// 20 at the default 50 Hz, 6 ticks a row.
constexpr double interrupt_s = 1193.0 / 1193182.0;
// For example, tick 385 is 21 + 20 × 384 = 7,701 interrupts, about 7.6998 s.
double tick_time(int tick) {
    return (21 + 20.0 * (tick - 1)) * interrupt_s;
}

TEST_F(ModplayRun, PlaysASongToItsEndAndReportsIt) {
    ModuleBuilder module(true, 1);
    module.cell(0, 0, 0, 1, 428, 0, 0);
    const auto path = write("SONG.MOD", module.bytes());
    const auto wav = (dir_ / "song.wav").string();
    const auto trace = (dir_ / "song.json").string();
    // Writes both a WAV recording and a trace of one JSON line per row, then reads both below.
    const auto result = support::run_child({modplay, path, "--wav", wav, "--trace", trace}, dir_.string());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(line(result.out, "title"), "host test song");
    EXPECT_EQ(line(result.out, "signature"), "M.K.");
    EXPECT_EQ(line(result.out, "channels"), "4");
    EXPECT_EQ(line(result.out, "orders"), "1");
    EXPECT_EQ(line(result.out, "end"), "song");
    // The row tick after the 64th row ends the song.
    EXPECT_NEAR(seconds(result.out), tick_time(64 * 6 + 1), 0.0015);

    const std::string rows = support::file_contents(trace);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 64);
    const std::string first = rows.substr(0, rows.find('\n'));
    EXPECT_TRUE(first.ends_with(",\"order\":1,\"row\":1,\"ch\":[{\"period\":428,\"sample\":1,\"volume\":63,"
                                "\"frequency\":194},{\"period\":0,\"sample\":0,\"volume\":0,\"frequency\":0},"
                                "{\"period\":0,\"sample\":0,\"volume\":0,\"frequency\":0},{\"period\":0,"
                                "\"sample\":0,\"volume\":0,\"frequency\":0}]}"))
        << first;

    // The recording begins with the song and ends with it.
    const std::string sound = support::file_contents(wav);
    // 44 bytes is the plain WAV header; the division assumes 44,100 frames a second of two 16-bit
    // channels, 4 bytes a frame.
    ASSERT_GT(sound.size(), 44u);
    const double wav_seconds = static_cast<double>(sound.size() - 44) / (44100 * 4);
    EXPECT_NEAR(wav_seconds, seconds(result.out), 0.01);
    bool audible = false;
    // Any non-zero byte of sample data counts as sound.
    for (std::size_t i = 44; i + 1 < sound.size() && !audible; i += 2)
        audible = sound[i] != 0 || sound[i + 1] != 0;
    EXPECT_TRUE(audible);
}

TEST_F(ModplayRun, EndsAtTheLimitOrWhereAJumpWouldRepeatTheSong) {
    ModuleBuilder module(true, 2);
    module.orders({0, 1})
        .cell(0, 0, 0, 1, 428, 0, 0)
        .cell(1, 3, 1, 0, 0, 0xB, 0); // order 1, row 3: back to 0
    const auto path = write("LOOP.MOD", module.bytes());

    const auto looped = support::run_child({modplay, path, "--headless"}, dir_.string());
    ASSERT_EQ(looped.exit_code, 0) << looped.err;
    EXPECT_EQ(line(looped.out, "end"), "loop");
    // 68 rows play; the 69th would be order 0, row 0 again.
    EXPECT_NEAR(seconds(looped.out), tick_time(68 * 6 + 1), 0.0015);

    // A two-second limit ends before that loop, and the report must show exactly 2.000 s.
    const auto limited =
        support::run_child({modplay, path, "--headless", "--max-seconds", "2"}, dir_.string());
    ASSERT_EQ(limited.exit_code, 0) << limited.err;
    EXPECT_EQ(line(limited.out, "end"), "limit");
    EXPECT_EQ(line(limited.out, "length"), "2.000 s");
}

TEST_F(ModplayRun, FifteenSampleModuleHasNoSignature) {
    ModuleBuilder module(false, 1);
    const auto path = write("old.mod", module.bytes());
    // The 15-sample form writes no tag; the half-second limit keeps the run short, since this test
    // checks only the report's header lines.
    const auto result =
        support::run_child({modplay, path, "--headless", "--max-seconds", "0.5"}, dir_.string());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(line(result.out, "signature"), "none");
    EXPECT_EQ(line(result.out, "channels"), "4");
}

TEST_F(ModplayRun, UnusableFilesGiveOneLineAndExitCodeOne) {
    const std::vector<std::uint8_t> short_file(599, 0);
    const auto missing = (dir_ / "none.mod").string();
    // A missing file, a file one byte under the 600-byte shortest module, and a folder must each
    // give one line of error and exit code 1.
    const std::string cases[] = {missing, write("short.mod", short_file), dir_.string()};
    for (const auto& path : cases) {
        const auto result = support::run_child({modplay, path, "--headless"}, dir_.string());
        EXPECT_EQ(result.exit_code, 1) << path;
        EXPECT_TRUE(result.err.starts_with("modplay: ")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// Modules as people keep them: long names with blanks, in folders with blanks, outside the folder
// modplay runs in. Each plays to its end.
TEST_F(ModplayRun, PlaysEveryTaggedFormatFromAnyPath) {
    const struct {
        const char* tag;
        int channels;
    } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
    fs::create_directories(dir_ / "My Modules" / "old songs");
    for (const auto& c : cases) {
        ModuleBuilder module(true, 1, c.tag, c.channels);
        // The note goes in the last channel, so a player that read fewer channels than the tag
        // names would miss it.
        module.cell(0, 0, c.channels - 1, 1, 428, 0, 0);
        const auto path = write(
            "My Modules/old songs/a song with a long name (" + std::string(c.tag) + ").mod", module.bytes());
        const auto result = support::run_child({modplay, path, "--headless"}, dir_.string());
        ASSERT_EQ(result.exit_code, 0) << c.tag << ": " << result.err;
        EXPECT_EQ(line(result.out, "signature"), c.tag);
        EXPECT_EQ(line(result.out, "channels"), std::to_string(c.channels)) << c.tag;
        EXPECT_EQ(line(result.out, "orders"), "1") << c.tag;
        EXPECT_EQ(line(result.out, "end"), "song") << c.tag;
        EXPECT_NEAR(seconds(result.out), tick_time(64 * 6 + 1), 0.0015) << c.tag;
    }
}

// A tag that is printable but unknown is a format the player does not know; guessing would play its
// patterns as noise.
TEST_F(ModplayRun, RefusesAModuleWithAnUnknownTag) {
    // FLT8 is printable but not in the list of known tags, so modplay must refuse it with the full
    // explanation and print nothing on stdout.
    const auto path = write("eight.mod", ModuleBuilder(true, 1, "FLT8").bytes());
    const auto result = support::run_child({modplay, path, "--headless"}, dir_.string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "modplay: " + path +
                  " is tagged \"FLT8\", a format modplay does not play (it plays 4-, 6- and "
                  "8-channel modules of 31 samples tagged M.K., M!K!, FLT4, 6CHN, 8CHN, OCTA, and "
                  "untagged 4-channel modules of 15 samples)\n");
}

TEST(ModuleFile, ShortestModuleDependsOnTheTag) {
    std::vector<std::uint8_t> head(1084, 0);
    // 600 bytes is the 15-sample header, 20 + 15 × 30 + 1 + 1 + 128; a known tag raises it to
    // 1,084, which adds 16 sample headers and the 4-byte tag.
    EXPECT_EQ(host::minimum_module_bytes(head), 600u);
    for (const char* tag : {"M.K.", "M!K!", "FLT4", "6CHN", "8CHN", "OCTA"}) {
        std::memcpy(head.data() + formats::module_signature_offset, tag, 4);
        EXPECT_EQ(host::minimum_module_bytes(head), 1084u) << tag;
    }
    std::memcpy(head.data() + formats::module_signature_offset, "FLT8", 4);
    // An unknown tag and a head too short to hold the tag both fall back to the 15-sample minimum.
    EXPECT_EQ(host::minimum_module_bytes(head), 600u);
    EXPECT_EQ(host::minimum_module_bytes(std::span(head).first(1083)), 600u);
}

TEST(ModuleFile, OnlyPrintableTagsCountAsUnknown) {
    std::vector<std::uint8_t> head(1084, 0);
    EXPECT_EQ(host::unknown_tag(head), std::nullopt); // a 15-sample module's pattern cell
    const struct {
        const char* bytes;
        std::optional<std::string> unknown;
    } cases[] = {{"M.K.", std::nullopt}, {"M!K!", std::nullopt}, {"FLT8", "FLT8"},
                 {"CD81", "CD81"},       {"m.k.", "m.k."},       {"\x01\x2c\x10\x00", std::nullopt}};
    for (const auto& c : cases) {
        std::memcpy(head.data() + formats::module_signature_offset, c.bytes, 4);
        EXPECT_EQ(host::unknown_tag(head), c.unknown) << c.bytes;
    }
    // A head one byte too short to hold the tag reports no unknown tag.
    EXPECT_EQ(host::unknown_tag(std::span(head).first(1083)), std::nullopt);
}

} // namespace

// Golden fingerprints of the WAV files the programs write: the whole show, and modplay on songs of four, six
// and eight channels. A run of the same build twice only catches a run that differs from the last; these
// values catch any change to the sound at all. They change only on purpose, and the commit that changes
// one says why the sound changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/harness/module_image.h"
#include "support/child_process.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// FNV-1a over every byte of the file, header included.
std::string fingerprint(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "%zu bytes %016" PRIx64, bytes.size(), hash);
    return text;
}

using GoldenSound = test_support::TempFolderTest;

TEST_F(GoldenSound, WholeShow) {
    const std::string exe = QELMORLA_EXE_PATH;
    const fs::path wav = dir_ / "show.wav";
    const auto run =
        support::run_child({exe, "--headless", "--wav", wav.string()}, fs::path(exe).parent_path().string());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(fingerprint(wav), "79154716 bytes bd985d846ccde90c");
}

// The songs the hostile-module tests play, each pattern played twelve times over (92 s).
TEST_F(GoldenSound, ModplayOnFourSixAndEightChannels) {
    const struct {
        const char* tag;
        int channels;
        const char* expected;
    } songs[] = {{"M.K.", 4, "16258336 bytes 8ff4b9f9d311dd1d"},
                 {"6CHN", 6, "16258352 bytes 9fe0048f193959d0"},
                 {"8CHN", 8, "16258376 bytes ec1d87180cc3afeb"}};
    for (const auto& song : songs) {
        const fs::path module = dir_ / "SONG.MOD";
        const auto bytes = hardening::playing_song(song.tag, song.channels).song_length(12).bytes();
        std::ofstream(module, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const fs::path wav = dir_ / "song.wav";
        const auto run =
            support::run_child({MODPLAY_PATH, module.string(), "--wav", wav.string()}, dir_.string());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(fingerprint(wav), song.expected) << song.tag;
    }
}

} // namespace

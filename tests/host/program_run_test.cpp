// QELMORLA.EXE as a user starts it, in the build folder that holds it.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/version.h"
#include "show/data/messages.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

const std::string exe = QELMORLA_EXE_PATH;
const std::string modplay = MODPLAY_PATH;
const std::string build_dir = fs::path(QELMORLA_EXE_PATH).parent_path().string();

TEST(ProgramRun, WithoutAVgaTheDemoSaysSoAndFails) {
    const fs::path dir = fs::temp_directory_path() / ("qelmorla_run_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto wav = (dir / "run.wav").string();
    const auto trace = (dir / "run.json").string();
    const auto result =
        support::run_child({exe, "--headless", "--no-vga", "--wav", wav, "--trace", trace}, build_dir);
    EXPECT_EQ(result.exit_code, 255) << result.err;
    EXPECT_TRUE(result.out.starts_with("\r\n-Morla part I- Gravis Ultrasound version")) << result.out;
    EXPECT_TRUE(result.out.ends_with("You need a VGA-card to run this program !!!\r\n")) << result.out;
    EXPECT_EQ(result.err, "");

    const std::string json = support::file_contents(trace);
    EXPECT_NE(json.find("\"event\":\"frame\""), std::string::npos);
    const auto last_line = json.substr(json.rfind('\n', json.size() - 2) + 1);
    EXPECT_TRUE(last_line.ends_with(",\"event\":\"exit\",\"code\":255}\n")) << last_line;
    // The recording lasts as long as the run, whether the card played or not.
    const std::string sound = support::file_contents(wav);
    ASSERT_GT(sound.size(), 44u);
    EXPECT_EQ(sound.substr(0, 4), "RIFF");
    fs::remove_all(dir);
}

TEST(ProgramRun, ProgramThatDoesNotFitGetsTheDosMessage) {
    const auto result = support::run_child({exe, "--headless", "--free-kib", "64"}, build_dir);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.out, "Program too big to fit in memory\r\n");
}

TEST(ProgramRun, BadOptionsGiveOneLineAndExitCodeTwo) {
    const auto result = support::run_child({exe, "--gus-dram", "100"}, build_dir);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "QELMORLA.EXE: bad value '100' for --gus-dram (256, 512, 768 or 1024 KiB)\n");
}

TEST(ProgramRun, WithoutADisplayThePlainRunSaysItRunsHeadless) {
    // The show's first check (386) fails at once on an 8086, which keeps the run short.
    const auto result = support::run_child({exe, "--cpu", "8086"}, build_dir);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.err,
              "QELMORLA.EXE: no display available; running headless (use --wav FILE or --frames DIR to "
              "record)\n");
}

TEST(ProgramRun, BothProgramsTellTheProjectVersion) {
    for (const auto& [program, name] : {std::pair{exe, "QELMORLA.EXE"}, std::pair{modplay, "modplay"}}) {
        const auto result = support::run_child({program, "--version"}, build_dir);
        EXPECT_EQ(result.exit_code, 0) << name;
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a chain of + here.
        std::string expected = name;
        expected.append(" ").append(host::version).append("\n");
        EXPECT_EQ(result.out, expected);
    }
}

class ProgramFile : public test_support::TempFolderTest {};

// An installed program is started from any folder: it finds its own file there. A copy under another
// name cannot, as on DOS, and stops with the demo's file check.
TEST_F(ProgramFile, FoundFromAnyFolderUnderItsOwnNameOnly) {
    const fs::path renamed = dir_ / "DEMO.EXE";
    fs::copy_file(exe, renamed);
    struct Case {
        std::string program;
        int exit_code;
        std::string_view last_message;
    };
    const Case cases[] = {
        {exe, 0, show::data::closing_line},
        {renamed.string(), 255, show::data::file_error_message},
    };
    for (const Case& c : cases) {
        const auto result = support::run_child({c.program, "--headless", "--keys", "4c@4"}, dir_.string());
        EXPECT_EQ(result.exit_code, c.exit_code) << c.program << ": " << result.err;
        const std::string_view without_dollar = c.last_message.substr(0, c.last_message.size() - 1);
        EXPECT_TRUE(result.out.ends_with(without_dollar)) << c.program << ": " << result.out;
    }
}

} // namespace

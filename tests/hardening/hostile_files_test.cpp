// modplay on files that are not quite modules, and the command lines on arguments no one types: each is
// refused with a reason or run to its end, and modplay's DOS program gives back what the player took.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/modplay_run.h"
#include "fuzz/harness/module_image.h"
#include "fuzz/harness/options_run.h"

namespace hardening {
namespace {

struct FileCase {
    std::string name;
    std::vector<std::uint8_t> file;
    bool accepted;    // by the host's check of the file
    int exit_code;    // of modplay's DOS program, when accepted
    std::string line; // a line of modplay's report, when it played
};

std::vector<FileCase> file_cases() {
    const ModuleImage plain;
    std::vector<std::uint8_t> header_alone = plain.bytes();
    header_alone.resize(plain.header_bytes());
    ModuleImage title;
    title.title("\x01\x7F\xFFtune\tend    ").song({0});
    ModuleImage self_jump;
    self_jump.song({0}).cell(0, 0, 0, {.effect = 0xB, .param = 0});
    ModuleImage eight_255("8CHN", 8);
    for (int i = 0; i < 128; ++i)
        eight_255.order(i, 255);
    std::vector<std::uint8_t> eight_255_cut = eight_255.song_length(128).bytes();
    eight_255_cut.resize(eight_255.header_bytes() + 5000);

    return {
        {"empty file", {}, false, 0, ""},
        {"599 bytes", std::vector<std::uint8_t>(599, 0), false, 0, ""},
        {"600 zero bytes", std::vector<std::uint8_t>(600, 0), true, 0, "end: song"},
        {"a tagged header alone", header_alone, true, 0, "end: song"},
        {"a title of control bytes", title.bytes(), true, 0, "title: ???tune?end"},
        {"a jump back to its own first row", self_jump.bytes(), true, 0, "end: loop"},
        {"eight channels of pattern 255, cut short", eight_255_cut, true, 0, "end: limit"},
    };
}

TEST(HostileFiles, ModplayRefusesOrPlaysEachAndGivesBackItsMemory) {
    for (const FileCase& c : file_cases()) {
        SCOPED_TRACE(c.name);
        const ModplayRun run = run_modplay(c.file);
        EXPECT_EQ(run.fault, "");
        EXPECT_EQ(run.accepted, c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_NE(run.printed.find(c.line + "\n"), std::string::npos) << run.printed;
    }
}

TEST(HostileFiles, CommandLinesNoOneTypesAreRefusedOrKeptInRange) {
    using namespace std::string_view_literals;
    const std::string_view lines[] = {
        ""sv,
        "\0"sv,
        "--keys="sv,
        "--keys\0ff@100000.999999999,00@100000.999999999"sv,
        "--keys\0"
        "4c@1,4c@0.9"sv,
        "--keys\0@1"sv,
        "--scale\0"
        "18446744073709551617"sv,
        "--gus-port\0"
        "0x"sv,
        "--gus-port=0X260\0--gus-dram=1024"sv,
        "--free-kib\0-1"sv,
        "--wav="sv,
        "--help=yes"sv,
        "--version"sv,
        "--version\0x.mod"sv,
        "x.mod\0--max-seconds\0"
        "0"sv,
        "x.mod\0--max-seconds\0"
        "100000.0000000001"sv,
        "x.mod\0y.mod"sv,
        "-\0--\0="sv,
        "\xFF\xFE\x80"sv,
    };
    for (const std::string_view line : lines) {
        SCOPED_TRACE(std::string(line));
        EXPECT_EQ(run_options({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}), "");
    }
}

} // namespace
} // namespace hardening

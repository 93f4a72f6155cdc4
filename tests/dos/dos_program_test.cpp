// The real-DOS program, built/dos/QELMORLA.EXE, run in Debian's DOSBox and held against the native
// program: its failures, the show ended by keypad 5, and its pictures and sound; and the DOS archive
// unpacked and started as its info file says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "formats/mz_header.h"
#include "show/data/messages.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/virtual_display.h"
#include "tests/dos/harness/dosbox_run.h"
#include "tests/dos/harness/dosbox_show.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;
using namespace show::data;

// A symbol's value from the linker's map: a label ("0x... name") or an assignment ("0x... name = ...").
std::size_t address_of(const std::string& symbol) {
    std::ifstream map(DOS_PROGRAM_MAP_PATH);
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string value, name;
        if (words >> value >> name && value.starts_with("0x") && name == symbol)
            return std::stoul(value, nullptr, 16);
    }
    return 0;
}

// The linker script writes the header with raw offsets; read through the struct every C++ reader uses, it
// must say what the map says.
TEST(DosProgramFile, IsAnExecutableWhoseHeaderCoversTheImageAndWhoseTailIsTheModule) {
    const std::string program = support::file_contents(DOS_PROGRAM_PATH);
    const std::string module = support::file_contents(MODULE_PATH);
    ASSERT_EQ(module.size(), static_cast<std::size_t>(module_distance));
    ASSERT_GT(program.size(), module.size() + 32);
    EXPECT_EQ(program.substr(program.size() - module.size()), module);
    formats::MzHeader mz;
    std::memcpy(&mz, program.data(), sizeof mz);
    EXPECT_TRUE(mz.is_executable());
    // DOS loads what the size fields give: header and image, not the module behind them.
    EXPECT_EQ(mz.file_bytes(), program.size() - module.size());
    EXPECT_EQ(mz.header_paragraphs.get() * 16u, address_of("header_bytes"));
    EXPECT_EQ(mz.relocation_count.get(), 0);
    EXPECT_EQ(mz.relocation_table.get(), formats::mz_relocation_table);
    EXPECT_EQ(mz.min_extra_paragraphs.get(),
              (address_of("dos_program_end") - address_of("dos_image_end")) / 16);
    EXPECT_EQ(mz.max_extra_paragraphs.get(), 0xFFFF);
    EXPECT_EQ(mz.code_segment.get(), 0);
    EXPECT_EQ(mz.stack_segment.get(), 0);
    EXPECT_EQ(mz.entry_offset.get(), address_of("_start"));
    EXPECT_EQ(mz.stack_pointer.get(), address_of("dos_main_stack_top"));
    EXPECT_NE(address_of("dos_main_stack_top"), 0u);
}

// dos/README.md's memory map names, row by row, the symbol where each part begins: every one must be in the
// map, in the order the table gives, so the page cannot drift from the link.
TEST(DosProgramFile, TheReadmeMemoryMapFollowsTheLinkMap) {
    std::istringstream readme(support::file_contents(DOS_README_PATH));
    std::vector<std::string> symbols;
    bool in_map = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("## ")) in_map = line == "## Memory map";
        if (in_map && line.starts_with("| `")) symbols.push_back(line.substr(3, line.find('`', 3) - 3));
    }
    ASSERT_GE(symbols.size(), 5u) << "no memory map table in dos/README.md";
    std::size_t previous = 0;
    for (const std::string& symbol : symbols) {
        const std::size_t at = address_of(symbol);
        EXPECT_TRUE(at != 0 || symbol == "_start") << symbol << " is not in the link map";
        EXPECT_GE(at, previous) << symbol << " lies before the row above it";
        previous = at;
    }
}

TEST(DosProgram, FailedChecksPrintTheirMessageAfterTheBannerAndEndWith255) {
    const struct {
        const char* what;
        dostest::DosBoxSetup setup;
        std::string_view message;
    } cases[] = {
        {"no card", {.program = DOS_PROGRAM_PATH, .gus = false}, need_gus_message},
        {"an EGA", {.program = DOS_PROGRAM_PATH, .machine = "ega"}, need_vga_message},
        {"another file name", {.program = DOS_PROGRAM_PATH, .name = "DEMO.EXE"}, file_error_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dostest::DosBoxRun run(c.setup);
        const dostest::DosBoxResult result = run.run_headless();
        EXPECT_EQ(result.exit_code, 255);
        EXPECT_EQ(result.output, dostest::printed_text(title_banner) + dostest::printed_text(c.message));
    }
}

// DOSBox offers neither an 8086 nor virtual-8086 mode, so the start-up stub's refusals are reached by
// making its conditional jump unconditional in a copy of the program: what is held here is that the
// refusal, plain 8086 code, prints its message and ends with 255 before the demo starts.
TEST(DosProgram, StartUpStubRefusesAProcessorItCannotUse) {
    const struct {
        const char* check;
        std::string first_line, last_line;
    } cases[] = {
        {"realpc_8086_check", "QELMORLA.EXE needs an 80386 processor or better.\r\n",
         "QELMORLA.EXE needs an 80386 processor or better.\r\n"},
        {"realpc_real_mode_check",
         "QELMORLA.EXE cannot run while the processor is in protected or virtual-8086 mode:\r\n",
         "or leave Windows for plain DOS, then start QELMORLA.EXE again from its own folder.\r\n"},
    };
    constexpr std::size_t header_bytes = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        std::string program = support::file_contents(DOS_PROGRAM_PATH);
        const std::size_t at = header_bytes + address_of(c.check);
        ASSERT_GT(at, header_bytes);
        ASSERT_TRUE(program[at] == '\x74' || program[at] == '\x75') << "a short je or jne";
        program[at] = '\xEB'; // a short jmp
        const fs::path patched =
            fs::temp_directory_path() / ("qelmorla_patched_" + std::to_string(::getpid()) + ".exe");
        std::ofstream(patched, std::ios::binary) << program;
        dostest::DosBoxRun run({.program = patched.string()});
        const dostest::DosBoxResult result = run.run_headless();
        fs::remove(patched);
        EXPECT_EQ(result.exit_code, 255);
        EXPECT_TRUE(result.output.starts_with(c.first_line)) << result.output;
        EXPECT_TRUE(result.output.ends_with(c.last_line)) << result.output;
    }
}

// The program leaves DOS as it found it: started again in the same DOSBox session, right after the first
// show ended by keypad 5, it plays and ends the same way.
TEST(DosProgram, RunsTwiceInARowInOneSession) {
    support::VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb is needed (scripts/setup installs it)";
    dostest::DosBoxRun run({.program = DOS_PROGRAM_PATH, .time_limit = 120, .runs = 2});
    const dostest::DosBoxResult result = run.run_in_window(
        x.display(), [](const dostest::DosBoxRun::SendKey& key, const dostest::DosBoxRun::Running&) {
            // Each run is into its show after 20 s (start-up and loading take about 5).
            for (int show = 0; show < 2; ++show) {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                key("down:KP_5");
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                key("up:KP_5");
            }
        });
    ASSERT_EQ(result.exit_codes.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(result.exit_codes[k], 0);
        EXPECT_EQ(result.outputs[k],
                  dostest::printed_text(title_banner) + dostest::printed_text(closing_line));
    }
}

// Keypad 5 ends the show; meanwhile DOSBox's video capture (pictures and sound in emulated time) shows
// each native picture at its moment in the music, and its music is the native music. The program has no
// more than 560 KiB of conventional memory: DOSBox leaves 632 KiB free, and 71 KiB are taken first. Nor
// has it extended memory (no XMS driver), so it keeps no decoded frames: every step decodes its records
// with the x86 token loop.
TEST(DosProgram, ShowIn560KiBWithoutExtendedMemoryEndsByKeypad5AndLooksAndSoundsLikeTheNativeShow) {
    support::VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb is needed (scripts/setup installs it)";
    const dostest::DosBoxShowComparison c =
        dostest::compare_show_in_dosbox({.dos_program = DOS_PROGRAM_PATH,
                                         .native_program = NATIVE_PROGRAM_PATH,
                                         .display = x.display(),
                                         .keypad_5_at = 40,
                                         .reserve_kib = 71,
                                         .extended_memory = false});
    EXPECT_GT(c.dos.free_kib, 0);
    EXPECT_LE(c.dos.free_kib, 560);
    EXPECT_EQ(dostest::show_problems(c), std::vector<std::string>{});
    EXPECT_GE(c.pictures.native_expected, 150) << "the capture holds less of the show than 40 s";
    std::printf("picture changes %d: native %d, flips %d; native pictures found %d of %d; worst %.1f frames "
                "late; music drift %+.3f%%, window correlation median %.3f, lowest %.3f over %.1f s\n",
                c.pictures.sightings, c.pictures.plain, c.pictures.flip, c.pictures.native_found,
                c.pictures.native_expected, c.pictures.worst_late_frames, c.music.clock.drift * 100,
                c.music.median_correlation, c.music.lowest_correlation, c.music.seconds);
}

// The DOS archive as its user meets it: made by the release's own script, unpacked into a folder, and
// started there with the command its info file gives. The shipped configuration finds the card and the
// program (a refusal would end the program, and with it DOSBox, within seconds), shows the picture at 4:3,
// and closes DOSBox once keypad 5 has ended the show and the program has returned to DOS with its closing
// line (the runs above, on the same configuration, read that line).
using DosArchive = test_support::TempFolderTest;

TEST_F(DosArchive, StartedAsItsInfoFileSaysPlaysAt4To3UntilKeypad5EndsTheShow) {
    support::VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb is needed (scripts/setup installs it)";
    const fs::path archive = dir_ / "dos.zip", folder = dir_ / "unpacked";
    fs::create_directories(folder);
    const support::ChildRun made =
        support::run_child({DOS_ARCHIVE_SCRIPT, "--program", DOS_PROGRAM_PATH, "--facts-tool",
                            PROGRAM_FACTS_PATH, "--video-file", "v.mp4", "--web-file", "w.zip",
                            "--package-file", "p.deb", "--out", archive.string()},
                           dir_.string(), {"SOURCE_DATE_EPOCH=1700000000"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const support::ChildRun unpacked = support::run_child(
        {"python3", "-m", "zipfile", "-e", archive.string(), folder.string()}, dir_.string());
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;

    // The command the info file shows: the line that starts with "dosbox".
    std::vector<std::string> command;
    std::istringstream info(support::file_contents(folder / "QELMORLA.TXT"));
    for (std::string line; command.empty() && std::getline(info, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word;)
            command.push_back(word);
        if (command.empty() || command.front() != "dosbox") command.clear();
    }
    ASSERT_FALSE(command.empty()) << "QELMORLA.TXT names no dosbox command";
    command.insert(command.begin(), {"timeout", "--signal=KILL", "60"});

    using clock = std::chrono::steady_clock;
    bool playing = false;
    dostest::WindowSize window;
    clock::time_point pressed;
    const support::ChildRun dosbox = dostest::run_dosbox_in_window(
        command, folder, x.display(), [&](const dostest::SendKey& key, const dostest::Running& running) {
            // Start-up and loading take about 5 s; keypad 5 counts once the show runs.
            std::this_thread::sleep_for(std::chrono::seconds(15));
            playing = running();
            window = dostest::dosbox_window_size(x.display());
            key("down:KP_5");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            key("up:KP_5");
            pressed = clock::now();
        });
    const double closing_seconds = std::chrono::duration<double>(clock::now() - pressed).count();
    EXPECT_TRUE(playing) << "DOSBox had closed before keypad 5: " << dosbox.out;
    EXPECT_EQ(window.width * 3, window.height * 4) << "window " << window.width << "x" << window.height;
    EXPECT_GE(window.width, 640);
    EXPECT_EQ(dosbox.exit_code, 0) << dosbox.out << dosbox.err;
    EXPECT_LT(closing_seconds, 10) << "DOSBox stayed open after keypad 5";
}

} // namespace

// The real-DOS program on the test PC (tests/dos/test_pc) in PCs stricter than DOSBox: Bochs, whose
// processor enforces real-mode segment limits, and QEMU, with a Gravis Ultrasound and a VGA model of its
// own. Both run real BIOS code (mode sets, disk reads) under the program's unreal mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/pc.h"
#include "show/data/messages.h"
#include "support/file_contents.h"
#include "tests/dos/harness/qemu_show.h"
#include "tests/dos/harness/show_comparison.h"
#include "tests/dos/harness/test_pc_run.h"
#include "tests/dos/test_pc/test_pc_image.h"

namespace {

namespace fs = std::filesystem;
using namespace show::data;

// A folder of this test's own, removed with it.
struct Scratch {
    fs::path folder = fs::temp_directory_path() / ("qelmorla_test_pc_" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(folder); }
    ~Scratch() { fs::remove_all(folder); }
};

fs::path image_of(const Scratch& scratch, const fs::path& program, const std::string& dos_name) {
    const fs::path image = scratch.folder / (dos_name + ".img");
    dostest::write_test_pc_image(TEST_PC_LOADER_PATH, program, dos_name, image);
    return image;
}

// What the loader reports after the program: the timer's vector and rate back as they were, text mode 3,
// no memory block left behind, all memory free again.
void expect_pc_left_as_found(const dostest::TestPcOutput& output) {
    EXPECT_EQ(dostest::pc_left_changed(output), "") << ::testing::PrintToString(output.report);
}

// A copy of the program whose unreal-mode switch never sets the protection bit: it keeps 64 KiB limits.
fs::path copy_without_the_unreal_mode_switch(const Scratch& scratch) {
    std::string program = support::file_contents(DOS_PROGRAM_PATH);
    // mov eax, cr0; or al, 1; mov cr0, eax: the one place the program enters protected mode.
    const std::string switch_on = "\x0F\x20\xC0\x0C\x01\x0F\x22\xC0";
    const std::size_t at = program.find(switch_on);
    if (at == std::string::npos || program.find(switch_on, at + 1) != std::string::npos) return {};
    program[at + 4] = 0;
    const fs::path control = scratch.folder / "CONTROL.EXE";
    std::ofstream(control, std::ios::binary) << program;
    return control;
}

// A run's figures, for the log.
void print_figures(const dostest::QemuShowComparison& c) {
    std::printf(
        "%.0f s, first sound after %.1f s, %.5f s recorded a second, screenshots answered within %.0f ms; "
        "screenshots of the show %d (and %d of the start-up, %d of its end): native pictures %d, flip "
        "pictures %d, colours being written %d, worst %.1f frames late, sound %.1f frames behind; music "
        "drift %+.3f%%, lag wobble %.0f ms, window correlation median %.3f, lowest %.3f over %.1f s; the "
        "host took %.0f ms of this machine's processors, at most %.0f ms within a second\n",
        c.qemu.seconds, c.first_sound, c.recording_pace, c.qemu.longest_screendump_seconds * 1000,
        c.pictures.of_the_show(), c.pictures.start_up, c.pictures.at_exit, c.pictures.plain, c.pictures.flip,
        c.pictures.mixed, c.pictures.worst_late_frames, c.pictures.sound_lag_frames,
        c.music.clock.drift * 100, c.music.wobble * 1000, c.music.median_correlation,
        c.music.lowest_correlation, c.music.seconds, c.host_steal.total_seconds * 1000,
        c.host_steal.worst_seconds * 1000);
}

// What the stack segment probe prints when every step reached memory beyond 64 KiB through SS.
constexpr std::string_view probe_steps = "started\r\nafter DOS\r\nafter BIOS\r\nafter interrupts\r\n";

TEST(TestPcImage, HoldsTheLoaderThenTheFileUnderItsNameOnWholeCylinders) {
    const std::string loader_text = support::file_contents(TEST_PC_LOADER_PATH);
    const std::vector<std::uint8_t> loader(loader_text.begin(), loader_text.end());
    const std::vector<std::uint8_t> file = {1, 2, 3};
    const std::vector<std::uint8_t> image = testpc::disk_image(loader, file, "demo.exe");
    ASSERT_EQ(image.size() % (16 * 63 * 512), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 0x1B0), "DEMO.EXE");
    EXPECT_EQ(image[0x1C0], 3);
    const std::size_t file_at = (loader.size() + 511) / 512 * 512;
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(file_at),
                                        image.begin() + static_cast<std::ptrdiff_t>(file_at + 3)),
              file);
    for (const char* name : {"FAR_TOO_LONG.EXE", "NINECHARS.EX", "DEMO.EXEC", "", ".EXE", "DEMO.", "A.B.C",
                             "DE MO.EXE", "DEMO*.EXE", "DIR\\DEMO.EXE", "DEMO+.EXE"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(testpc::disk_image(loader, file, name).empty());
    }
    EXPECT_FALSE(testpc::disk_image(loader, file, "R-1_{~}$").empty());
    EXPECT_TRUE(testpc::disk_image(file, file, "DEMO.EXE").empty());
}

// What dos_call_probe.S prints, made by our own emulated DOS: the same calls in the same order, one
// line each ("FN C=0", "FN C=1 E=code", with the results that do not depend on where memory lies).
std::string probe_lines_from_our_dos(const std::string& probe_file) {
    machine::Pc pc(machine::PcConfig{.free_kib = 600});
    const std::string bytes = support::file_contents(probe_file);
    if (!pc.load_program(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) return "not loaded";
    machine::Dos& dos = pc.dos();
    dos.present("PROBE.EXE", probe_file);
    const std::uint16_t psp = pc.program().psp;
    // The names and the read buffer in the prefix's second half, which the calls leave alone.
    const std::uint32_t own_name = machine::linear_address(psp, 0x80), no_name = own_name + 0x10,
                        buffer = own_name + 0x20;
    const auto put = [&](std::uint32_t at, const std::string& text) {
        for (std::size_t i = 0; i <= text.size(); ++i)
            pc.memory().write8(at + static_cast<std::uint32_t>(i),
                               i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    put(own_name, "probe.exe");
    put(no_name, "NOFILE.EXE");
    std::string lines;
    enum Shown { error_only, ax, ax_dx, read_sum };
    const auto line = [&](std::uint8_t function, const machine::DosResult& r, Shown shown = error_only) {
        char text[64];
        if (r.carry) {
            std::snprintf(text, sizeof text, "%02X C=1 E=%04X\r\n", function, r.ax);
        } else if (shown == error_only) {
            std::snprintf(text, sizeof text, "%02X C=0\r\n", function);
        } else if (shown == ax) {
            std::snprintf(text, sizeof text, "%02X C=0 AX=%04X\r\n", function, r.ax);
        } else if (shown == ax_dx) {
            std::snprintf(text, sizeof text, "%02X C=0 AX=%04X DX=%04X\r\n", function, r.ax, r.dx);
        } else {
            unsigned sum = 0;
            for (std::uint32_t i = 0; i < r.ax; ++i)
                sum += pc.memory().read8(buffer + i);
            std::snprintf(text, sizeof text, "%02X C=0 AX=%04X  S=%04X\r\n", function, r.ax, sum & 0xFFFF);
        }
        lines += text;
        return r;
    };
    line(0x4A, dos.resize(psp, 0x100));
    const std::uint16_t a = line(0x48, dos.allocate(0x100)).ax;
    line(0x48, dos.allocate(0xFFFF));
    line(0x4A, dos.resize(a, 0x200));
    const std::uint16_t b = line(0x48, dos.allocate(0x100)).ax;
    line(0x4A, dos.resize(a, 0x300));
    line(0x49, dos.free(a));
    line(0x49, dos.free(a));
    line(0x49, dos.free(b));
    line(0x49, dos.free(static_cast<std::uint16_t>(psp + 1)));
    line(0x4A, dos.resize(static_cast<std::uint16_t>(psp + 1), 1));
    const std::uint16_t handle = line(0x3D, dos.open(own_name, 0), ax).ax;
    line(0x3D, dos.open(own_name, 1), ax);
    line(0x3D, dos.open(no_name, 0), ax);
    line(0x42, dos.seek(handle, 2, -16), ax_dx);
    line(0x3F, dos.read(handle, buffer, 32), read_sum);
    line(0x42, dos.seek(handle, 3, 0), ax);
    line(0x42, dos.seek(handle, 0, -1), ax);
    line(0x42, dos.seek(handle, 1, 0), ax_dx);
    line(0x3E, dos.close(handle));
    line(0x3E, dos.close(handle));
    line(0x3F, dos.read(handle, buffer, 1), read_sum);
    return lines;
}

// The loader's DOS calls answer as our emulated DOS does: memory blocks (DOS's chained headers there, a
// list here), the program's own file, and their errors. Its report then shows the probe's exit code
// and every block freed.
TEST(TestPcInBochs, DosCallsAnswerAsOurEmulatedDos) {
    Scratch scratch;
    const dostest::TestPcOutput output =
        dostest::run_bochs(image_of(scratch, DOS_CALL_PROBE_PATH, "PROBE.EXE"), 30);
    EXPECT_EQ(output.program, probe_lines_from_our_dos(DOS_CALL_PROBE_PATH));
    EXPECT_EQ(output.fact("exit code"), "2A");
    expect_pc_left_as_found(output);
}

// Bochs has no card of the kind: the program gets as far as the card check (its memory block shrunk,
// the banner printed, the palette faded, both BIOS mode sets and the VGA check done, the 386 check, the
// keyboard masked, every base port probed), all in unreal mode, and ends as on a PC without the card.
// The card is checked before the program opens its own file, so under another name it ends the same way.
TEST(TestPcInBochs, WithoutTheCardTheProgramEndsWithItsMessageAnd255AndLeavesThePcAsItWas) {
    Scratch scratch;
    for (const std::string name : {"QELMORLA.EXE", "DEMO.EXE"}) {
        SCOPED_TRACE(name);
        const dostest::TestPcOutput output =
            dostest::run_bochs(image_of(scratch, DOS_PROGRAM_PATH, name), 60);
        EXPECT_EQ(output.program,
                  dostest::printed_text(title_banner) + dostest::printed_text(need_gus_message));
        EXPECT_EQ(output.fact("exit code"), "FF");
        expect_pc_left_as_found(output);
    }
}

// The control: a copy whose unreal-mode switch never sets the protection bit keeps 64 KiB limits, and
// its first access beyond them (relocating its built-in data) faults on Bochs's processor.
TEST(TestPcInBochs, ACopyWithoutTheUnrealModeSwitchFaults) {
    Scratch scratch;
    const fs::path control = copy_without_the_unreal_mode_switch(scratch);
    ASSERT_FALSE(control.empty()) << "the unreal-mode switch is not in the program once";
    const dostest::TestPcOutput output = dostest::run_bochs(image_of(scratch, control, "QELMORLA.EXE"), 60);
    EXPECT_EQ(output.program, "");
    EXPECT_TRUE(output.fact("processor fault: interrupt").starts_with("0D at "))
        << ::testing::PrintToString(output.report);
    EXPECT_EQ(output.fact("exit code"), "");
}

// Compiled code may keep a data offset in EBP, and an operand based on EBP or ESP goes through SS: every
// place the runtime hands control to the program's code must leave SS with the 4 GiB limit too. The
// probe reads beyond 64 KiB through SS at each of them; on a processor that checks limits a 64 KiB SS
// faults with interrupt 0Ch (a stack fault).
TEST(TestPcInBochs, EveryPlaceTheRuntimeHandsOverReachesBeyond64KiBThroughTheStackSegment) {
    Scratch scratch;
    const dostest::TestPcOutput output =
        dostest::run_bochs(image_of(scratch, STACK_SEGMENT_PROBE_PATH, "SSPROBE.EXE"), 30);
    EXPECT_EQ(output.fact("processor fault: interrupt"), "");
    EXPECT_EQ(output.program, probe_steps);
    EXPECT_EQ(output.fact("exit code"), "2A");
    expect_pc_left_as_found(output);
}

// QEMU has a card: the program under another name finds no file of its own.
TEST(TestPcInQemu, UnderAnotherNameTheProgramEndsWithTheFileMessageAnd255) {
    Scratch scratch;
    const dostest::QemuResult result = dostest::run_qemu(
        {.image = image_of(scratch, DOS_PROGRAM_PATH, "DEMO.EXE"), .work = scratch.folder, .time_limit = 60});
    EXPECT_TRUE(result.ended_by_loader);
    EXPECT_EQ(result.output.program,
              dostest::printed_text(title_banner) + dostest::printed_text(file_error_message));
    EXPECT_EQ(result.output.fact("exit code"), "FF");
    expect_pc_left_as_found(result.output);
}

// Keypad 5 after 40 s ends the show; meanwhile each screenshot (one a second) is the native picture of
// its moment in the music (or a flip's, at its flip), QEMU's card plays the native music on its own
// clock; afterwards the card is silent and the PC as it was.
TEST(TestPcInQemu, ShowEndsByKeypad5AndLooksAndSoundsLikeTheNativeShow) {
    const dostest::QemuShowComparison c = dostest::compare_show_in_qemu(
        {.image = TEST_PC_DISK_PATH, .native_program = NATIVE_PROGRAM_PATH, .keypad_5_at = 40});
    EXPECT_EQ(dostest::show_problems(c), std::vector<std::string>{});
    EXPECT_GE(c.pictures.of_the_show(), 20);
    print_figures(c);
}

// The host's own processor under KVM, which checks segment limits as every real 386 and later does,
// with QEMU's card and VGA. Each failed start ends the same way it does on a real PC; the control copy
// and the stack segment probe show that the processor checks what Bochs's does.
TEST(TestPcUnderKvm, FailedStartsAndProbesEndAsOnARealPc) {
    ASSERT_EQ(dostest::kvm_problem(), "") << "this test needs KVM, as every machine of this project has";
    Scratch scratch;
    const fs::path control = copy_without_the_unreal_mode_switch(scratch);
    ASSERT_FALSE(control.empty());
    const struct {
        const char* what;
        fs::path program;
        std::string dos_name;
        bool card;
        std::string printed, exit_code, fault;
    } cases[] = {
        {"no card", DOS_PROGRAM_PATH, "QELMORLA.EXE", false,
         dostest::printed_text(title_banner) + dostest::printed_text(need_gus_message), "FF", ""},
        {"another file name", DOS_PROGRAM_PATH, "DEMO.EXE", true,
         dostest::printed_text(title_banner) + dostest::printed_text(file_error_message), "FF", ""},
        {"no unreal mode", control, "QELMORLA.EXE", true, "", "", "0D at "},
        {"stack segment probe", STACK_SEGMENT_PROBE_PATH, "SSPROBE.EXE", true, std::string(probe_steps), "2A",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const dostest::QemuResult result =
            dostest::run_qemu({.image = image_of(scratch, c.program, c.dos_name),
                               .work = scratch.folder,
                               .time_limit = 60,
                               .kvm = true,
                               .card = c.card});
        EXPECT_EQ(result.output.program, c.printed);
        EXPECT_EQ(result.output.fact("exit code"), c.exit_code);
        if (c.fault.empty())
            EXPECT_EQ(result.output.fact("processor fault: interrupt"), "");
        else
            EXPECT_TRUE(result.output.fact("processor fault: interrupt").starts_with(c.fault))
                << ::testing::PrintToString(result.output.report);
        if (c.fault.empty()) {
            EXPECT_TRUE(result.ended_by_loader);
            expect_pc_left_as_found(result.output);
        }
    }
}

// The whole show on the host's processor: it ends by itself and leaves the PC as it found it, each
// screenshot is the native picture of its moment in the music (or a flip's, at its flip), and QEMU's card
// plays the native music on its own clock over the whole show. About 8.5 minutes: the start-up and the
// song's upload take most of a minute under KVM, where every port access leaves the processor.
// A run that fails while the host held this machine (host_steal.h) is no measure of the program and is
// run again, twice at most; a run that fails without the host holding it fails the test at once.
TEST(TestPcUnderKvm, TheWholeShowPlaysToItsEndAsTheNativeShow) {
    ASSERT_EQ(dostest::kvm_problem(), "") << "this test needs KVM, as every machine of this project has";
    for (int attempt = 1;; ++attempt) {
        const dostest::QemuShowComparison c =
            dostest::compare_show_in_qemu({.image = TEST_PC_DISK_PATH,
                                           .native_program = NATIVE_PROGRAM_PATH,
                                           .sound_seconds = 0,
                                           .kvm = true});
        print_figures(c);
        std::fflush(stdout);
        const std::vector<std::string> problems = dostest::show_problems(c);
        const std::string held = dostest::host_hold_text(c.host_steal);
        if (!problems.empty() && !held.empty() && attempt < 3) {
            std::printf("run %d is no measure of the program: %s; it runs again\n", attempt, held.c_str());
            std::fflush(stdout);
            continue;
        }
        EXPECT_EQ(problems, std::vector<std::string>{}) << (held.empty() ? "" : "and " + held);
        return;
    }
}

} // namespace

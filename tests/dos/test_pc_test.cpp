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
#include "tests/dos/qemu_show.h"
#include "tests/dos/show_comparison.h"
#include "tests/dos/test_pc/test_pc_image.h"
#include "tests/dos/test_pc_run.h"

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

// What the loader reports after the program: the timer's vector and rate back as they were (the BIOS's
// 18.2 Hz counts down from 65536), text mode 3, no memory block left behind, all memory free again.
void expect_pc_left_as_found(const dostest::TestPcOutput& output) {
    const std::string vector = output.fact("timer vector");
    ASSERT_EQ(vector.size(), 9 + 11 + 9) << vector;
    EXPECT_EQ(vector.substr(0, 9), vector.substr(20)) << "timer vector " << vector;
    EXPECT_GE(std::stoul(output.fact("timer count peak"), nullptr, 16), 0xF000u)
        << "the timer runs faster than 18.2 Hz";
    EXPECT_EQ(output.fact("video mode"), "03");
    EXPECT_EQ(output.fact("blocks left allocated"), "0000");
    const std::string free = output.fact("largest free block");
    ASSERT_EQ(free.size(), 4 + 11 + 4) << free;
    EXPECT_EQ(free.substr(0, 4), free.substr(15)) << "largest free block " << free;
    EXPECT_EQ(output.report.back(), "end");
}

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
    std::string program = support::file_contents(DOS_PROGRAM_PATH);
    // mov eax, cr0; or al, 1; mov cr0, eax: the one place the program enters protected mode.
    const std::string switch_on = "\x0F\x20\xC0\x0C\x01\x0F\x22\xC0";
    const std::size_t at = program.find(switch_on);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(program.find(switch_on, at + 1), std::string::npos);
    program[at + 4] = 0;
    const fs::path control = scratch.folder / "CONTROL.EXE";
    std::ofstream(control, std::ios::binary) << program;
    const dostest::TestPcOutput output = dostest::run_bochs(image_of(scratch, control, "QELMORLA.EXE"), 60);
    EXPECT_EQ(output.program, "");
    EXPECT_TRUE(output.fact("processor fault: interrupt").starts_with("0D at "))
        << ::testing::PrintToString(output.report);
    EXPECT_EQ(output.fact("exit code"), "");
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

// Keypad 5 after 40 s ends the show; meanwhile every screenshot is a picture of the native show and
// QEMU's card sounds like ours; afterwards the card is silent and the PC as it was.
TEST(TestPcInQemu, ShowEndsByKeypad5AndLooksAndSoundsLikeTheNativeShow) {
    const dostest::QemuShowComparison c = dostest::compare_show_in_qemu(
        {.image = TEST_PC_DISK_PATH, .native_program = NATIVE_PROGRAM_PATH, .keypad_5_at = 40});
    EXPECT_TRUE(c.qemu.ended_by_loader);
    EXPECT_EQ(c.qemu.output.program,
              dostest::printed_text(title_banner) + dostest::printed_text(closing_line));
    EXPECT_EQ(c.qemu.output.fact("exit code"), "00");
    expect_pc_left_as_found(c.qemu.output);
    EXPECT_EQ(c.peak_after_exit, 0);

    EXPECT_GE(c.pictures.screenshots, 5);
    EXPECT_EQ(c.pictures.matched, c.pictures.screenshots)
        << "not among the native pictures: " << ::testing::PrintToString(c.pictures.unmatched);
    EXPECT_EQ(c.sound.problem, "");
    EXPECT_GE(c.sound.correlation, 0.9) << "over " << c.sound.seconds << " s";
    std::printf("screenshots %d, equal %d; sound envelope correlation %.3f over %.1f s (shifted %d ms)\n",
                c.pictures.screenshots, c.pictures.matched, c.sound.correlation, c.sound.seconds,
                c.sound.shift_ms);
}

} // namespace

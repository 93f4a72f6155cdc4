#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "formats/mz_header.h"
#include "machine/pc.h"

namespace machine {
namespace {

std::vector<std::uint8_t> tiny_executable(std::uint16_t image_paragraphs) {
    // Header of two paragraphs with one relocation at image offset 0x10, image of `image_paragraphs`.
    std::vector<std::uint8_t> exe(32 + image_paragraphs * 16u, 0);
    formats::MzHeader mz{};
    mz.set_executable();
    mz.set_file_bytes(static_cast<std::uint32_t>(exe.size()));
    mz.relocation_count.set(1);
    mz.header_paragraphs.set(2);
    mz.max_extra_paragraphs.set(0xFFFF);
    mz.stack_segment.set(image_paragraphs);
    mz.stack_pointer.set(0x100);
    mz.relocation_table.set(formats::mz_relocation_table);
    formats::MzRelocation relocation{};
    relocation.offset.set(0x10);
    std::memcpy(exe.data(), &mz, sizeof mz);
    std::memcpy(exe.data() + formats::mz_relocation_table, &relocation, sizeof relocation);
    formats::Le16 segment_word{};
    segment_word.set(0x0005); // a segment word the loader relocates
    std::memcpy(exe.data() + 32 + 0x10, &segment_word, sizeof segment_word);
    return exe;
}

TEST(Dos, LoadsAnExecutableIntoAllFreeMemoryAndRelocates) {
    Pc pc(PcConfig{.free_kib = 200});
    ASSERT_TRUE(pc.load_program(tiny_executable(4)));
    const ProgramSegments& p = pc.program();
    EXPECT_EQ(p.image, p.psp + 16);
    EXPECT_EQ(p.stack, p.image + 4);
    EXPECT_EQ(pc.memory().read16(linear_address(p.image, 0x10)), p.image + 5);
    EXPECT_EQ(pc.dos().largest_free(), 0); // the program holds everything until it shrinks
    EXPECT_FALSE(pc.dos().resize(p.psp, static_cast<std::uint16_t>(p.stack - p.psp + 16)).carry);
    EXPECT_EQ(pc.dos().largest_free(), 200 * 64 - (16 + 4 + 16));
}

TEST(Dos, ArenaAllocatesFreesAndResizes) {
    Pc pc(PcConfig{.free_kib = 64});
    Dos& dos = pc.dos();
    const DosResult a = dos.allocate(0x100);
    const DosResult b = dos.allocate(0x200);
    ASSERT_FALSE(a.carry);
    ASSERT_FALSE(b.carry);
    EXPECT_EQ(b.ax, a.ax + 0x100);
    const DosResult too_big = dos.allocate(0x1000);
    EXPECT_TRUE(too_big.carry);
    EXPECT_EQ(too_big.ax, dos_error::insufficient_memory);
    EXPECT_EQ(too_big.dx, 0x1000 - 0x300);
    EXPECT_TRUE(dos.resize(a.ax, 0x101).carry); // b lies right behind a
    EXPECT_FALSE(dos.free(a.ax).carry);
    EXPECT_TRUE(dos.free(a.ax).carry);
    EXPECT_FALSE(dos.resize(b.ax, 0x1000 - 0x100).carry);
    EXPECT_EQ(dos.largest_free(), 0x100);
}

TEST(Dos, OpensOnlyBareNamesInItsDirectoryAndSeeksAndReads) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qelmorla-dos-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "DATA.BIN", std::ios::binary) << "0123456789";
    Pc pc(PcConfig{.directory = dir});
    auto name_at = [&](const char* name) {
        const std::uint32_t at = 0x10000;
        for (std::uint32_t i = 0; i == 0 || name[i - 1]; ++i)
            pc.memory().write8(at + i, static_cast<std::uint8_t>(name[i]));
        return at;
    };
    for (const char* bad : {"../DATA.BIN", "/etc/passwd", "C:DATA.BIN", "sub\\DATA.BIN", "MISSING.BIN"})
        EXPECT_TRUE(pc.dos().open(name_at(bad), 0).carry) << bad;
    const DosResult opened = pc.dos().open(name_at("data.bin"), 0); // DOS names are case-blind
    ASSERT_FALSE(opened.carry);
    EXPECT_EQ(pc.dos().seek(opened.ax, 2, -4).ax, 6);
    EXPECT_TRUE(pc.dos().seek(opened.ax, 2, -11).carry);
    const DosResult got = pc.dos().read(opened.ax, 0x20000, 10);
    EXPECT_EQ(got.ax, 4);
    EXPECT_EQ(pc.memory().read8(0x20000), '6');
    EXPECT_FALSE(pc.dos().close(opened.ax).carry);
    EXPECT_TRUE(pc.dos().close(opened.ax).carry);
    std::filesystem::remove_all(dir);
}

TEST(Dos, NamesAreBare) {
    for (const char* name : {"A.MOD", "song.mod", "12345678.MOD", "x"})
        EXPECT_TRUE(is_bare_dos_name(name)) << name;
    for (const char* name : {"", ".", "..", "123456789.MOD", "a b.mod", "a*.mod", "c:x.mod", "a\\b", "a/b"})
        EXPECT_FALSE(is_bare_dos_name(name)) << name;
}

// A host file of any name in any folder, shown to the program under a bare name of the host's choosing.
TEST(Dos, OpensAPresentedFileByItsBareName) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qelmorla dos test " + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "a folder");
    const auto file = dir / "a folder" / "a song with a long name.mod";
    std::ofstream(file, std::ios::binary) << "presented";
    std::ofstream(dir / "SONG.MOD", std::ios::binary) << "in the directory";
    Pc pc(PcConfig{.directory = dir});
    EXPECT_FALSE(pc.dos().present("a song.mod", file));
    ASSERT_TRUE(pc.dos().present("SONG.MOD", file));
    const std::uint32_t name = 0x10000;
    for (std::uint32_t i = 0; i < sizeof "song.mod"; ++i)
        pc.memory().write8(name + i, static_cast<std::uint8_t>("song.mod"[i]));
    const DosResult opened = pc.dos().open(name, 0);
    ASSERT_FALSE(opened.carry);
    EXPECT_EQ(pc.dos().read(opened.ax, 0x20000, 100).ax, 9);
    EXPECT_EQ(pc.memory().read8(0x20000), 'p');
    std::filesystem::remove_all(dir);
}

// The host file that fails to read is the process's own memory read at address 0, which is never mapped.
TEST(Dos, AFailingReadIsAnErrorNotTheEndOfTheFile) {
    Pc pc(PcConfig{.directory = std::filesystem::temp_directory_path()});
    ASSERT_TRUE(pc.dos().present("MEM.BIN", "/proc/self/mem"));
    const std::uint32_t name = 0x10000;
    for (std::uint32_t i = 0; i < sizeof "MEM.BIN"; ++i)
        pc.memory().write8(name + i, static_cast<std::uint8_t>("MEM.BIN"[i]));
    const DosResult opened = pc.dos().open(name, 0);
    ASSERT_FALSE(opened.carry);
    const DosResult read = pc.dos().read(opened.ax, 0x20000, 16);
    EXPECT_TRUE(read.carry);
    EXPECT_EQ(read.ax, dos_error::read_fault);
    EXPECT_FALSE(pc.dos().close(opened.ax).carry);
}

} // namespace
} // namespace machine

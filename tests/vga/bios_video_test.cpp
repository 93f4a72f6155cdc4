// The BIOS video service: mode setting with the data area's mode byte, and teletype output.
#include <string_view>

#include "machine/bios_video.h"
#include "machine/memory.h"
#include "tests/vga/vga_rig.h"

namespace vga_test {
namespace {

struct Bios {
    explicit Bios(bool vga = true) : rig(vga), bios(memory, rig.adapter) { bios.power_on(); }

    void print(std::string_view text) {
        for (char c : text)
            bios.teletype(static_cast<std::uint8_t>(c));
    }
    char char_at(int row, int column) const {
        return static_cast<char>(
            rig.adapter.memory_read8(0xB8000 + static_cast<std::uint32_t>(row * 80 + column) * 2));
    }
    std::uint8_t attribute_at(int row, int column) const {
        return rig.adapter.memory_read8(0xB8000 + static_cast<std::uint32_t>(row * 80 + column) * 2 + 1);
    }
    std::string_view row_text(int row) {
        line.clear();
        for (int c = 0; c < 80; ++c)
            line += char_at(row, c);
        const auto end = line.find_last_not_of(' ');
        return std::string_view(line).substr(0, end == std::string::npos ? 0 : end + 1);
    }
    int cursor_column() const { return memory.read8(0x450); }
    int cursor_row() const { return memory.read8(0x451); }

    machine::Memory memory;
    Rig rig;
    machine::BiosVideo bios;
    std::string line;
};

TEST(BiosVideo, PowerOnIsAnEmptyColourTextScreen) {
    Bios b;
    EXPECT_EQ(b.memory.read8(0x449), 0x03);
    EXPECT_EQ(b.memory.read16(0x44A), 80);
    EXPECT_EQ(b.memory.read8(0x484), 24);
    EXPECT_EQ(b.cursor_column(), 0);
    EXPECT_EQ(b.cursor_row(), 0);
    EXPECT_EQ(b.char_at(24, 79), ' ');
    EXPECT_EQ(b.attribute_at(24, 79), 0x07);
}

struct ModeByteCase {
    bool vga;
    std::uint8_t mode;
    std::uint8_t mode_byte; // 0x449 afterwards
    std::uint16_t columns;
    std::uint8_t last_row;
};

class BiosSetMode : public ::testing::TestWithParam<ModeByteCase> {};

// The program proves a VGA by setting 12h and reading 0x449 back: a refused mode must leave the byte
// (and the cursor) as they were.
TEST_P(BiosSetMode, RecordsAcceptedModesOnly) {
    const ModeByteCase c = GetParam();
    Bios b(c.vga);
    b.print("\r\nhi");
    b.bios.set_mode(c.mode);
    EXPECT_EQ(b.memory.read8(0x449), c.mode_byte);
    EXPECT_EQ(b.rig.adapter.mode(), c.mode_byte);
    EXPECT_EQ(b.memory.read16(0x44A), c.columns);
    EXPECT_EQ(b.memory.read8(0x484), c.last_row);
    const bool kept = c.mode_byte != c.mode;
    EXPECT_EQ(b.cursor_column(), kept ? 2 : 0);
    EXPECT_EQ(b.cursor_row(), kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BiosSetMode,
                         ::testing::Values(ModeByteCase{true, 0x12, 0x12, 80, 29},
                                           ModeByteCase{true, 0x0D, 0x0D, 40, 24},
                                           ModeByteCase{true, 0x03, 0x03, 80, 24},
                                           ModeByteCase{false, 0x12, 0x03, 80, 24},
                                           ModeByteCase{false, 0x0D, 0x03, 80, 24}));

TEST(Teletype, ControlCharactersMoveTheCursor) {
    Bios b;
    b.print("AB\rC\nD\a\bE");
    EXPECT_EQ(b.row_text(0), "CB");
    EXPECT_EQ(b.row_text(1), " E");
    EXPECT_EQ(b.cursor_row(), 1);
    EXPECT_EQ(b.cursor_column(), 2);
    b.print("\r\b\b");
    EXPECT_EQ(b.cursor_column(), 0);
}

TEST(Teletype, ScrollsAtTheBottomAndWrapsAtColumn80) {
    Bios b;
    for (int r = 0; r < 25; ++r) {
        b.print(std::string(1, static_cast<char>('a' + r)));
        if (r < 24) b.print("\r\n");
    }
    b.rig.adapter.memory_write8(0xB8000 + (24 * 80 + 40) * 2 + 1, 0x4F);
    b.print("\n");
    EXPECT_EQ(b.row_text(0), "b");
    EXPECT_EQ(b.row_text(23), "y");
    EXPECT_EQ(b.attribute_at(23, 40), 0x4F) << "attributes move up with their characters";
    EXPECT_EQ(b.row_text(24), "");
    EXPECT_EQ(b.attribute_at(24, 40), 0x07) << "the new line is blank in attribute 07h";
    EXPECT_EQ(b.cursor_row(), 24);
    EXPECT_EQ(b.cursor_column(), 1);

    // Columns 1..79 filled: the cursor wraps to the next line, which scrolls the screen once more.
    b.print(std::string(78, '-') + "+");
    EXPECT_EQ(b.cursor_row(), 24);
    EXPECT_EQ(b.cursor_column(), 0);
    EXPECT_EQ(b.char_at(23, 79), '+');
    EXPECT_EQ(b.char_at(23, 0), ' ');
    EXPECT_EQ(b.row_text(22), "y");
    EXPECT_EQ(b.row_text(24), "");
    b.print("z");
    EXPECT_EQ(b.row_text(24), "z");
}

TEST(Teletype, GraphicsModesDrawNothingButKeepTheCursor) {
    Bios b;
    b.bios.set_mode(0x0D);
    b.print("hello\r\nab");
    EXPECT_EQ(b.cursor_row(), 1);
    EXPECT_EQ(b.cursor_column(), 2);
    for (int p = 0; p < 4; ++p)
        for (std::uint32_t i = 0; i < 0x10000; i += 61)
            ASSERT_EQ(b.rig.adapter.plane(p)[i], 0);
}

} // namespace
} // namespace vga_test

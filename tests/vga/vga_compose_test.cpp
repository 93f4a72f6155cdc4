// The frames handed to the sink: their pictures and whether they changed.
#include <cstdlib>
#include <string>

#include "host/files/png_writer.h"
#include "machine/vga/vga_modes.h"
#include "tests/vga/vga_rig.h"

namespace vga_test {
namespace {

using Rgb = std::array<int, 3>;

Rgb pixel(const HandedFrame& f, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * f.width + x) * 3;
    return {f.rgb[at], f.rgb[at + 1], f.rgb[at + 2]};
}

TEST(Compose, PlanarPixelTakesItsBitsFromTheFourPlanes) {
    Rig rig;
    rig.sink.pixels_wanted = true;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    // Pixel (9, 3): byte 3 × 40 + 1, second bit from the left; planes 0 and 2 make value 5.
    rig.select_planes(0x05);
    rig.adapter.memory_write8(0xA0000 + 3 * 40 + 1, 0x40);
    // Pixel (319, 199) with only plane 3: value 8, shown by DAC entry 10h.
    rig.select_planes(0x08);
    rig.adapter.memory_write8(0xA0000 + 7999, 0x01);
    rig.write_dac(5, 63, 32, 0);
    rig.write_dac(0x10, 0, 63, 21);
    rig.next_retrace();

    const HandedFrame& f = rig.sink.frames.back();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(pixel(f, 9, 3), (Rgb{255, 129, 0}));
    EXPECT_EQ(pixel(f, 8, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(f, 10, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(f, 319, 199), (Rgb{0, 255, 85}));
}

TEST(Compose, LatchedStartAddressChoosesThePage) {
    Rig rig;
    rig.sink.pixels_wanted = true;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.select_planes(0x07);
    rig.adapter.memory_write8(0xA0000 + 8000, 0x80); // top-left pixel of the second page: white
    rig.write_start_address(8000);
    rig.next_retrace(); // latches 8000; the frame handed here was still scanned from page 0
    EXPECT_EQ(pixel(rig.sink.frames.back(), 0, 0), (Rgb{0, 0, 0}));
    rig.next_retrace();
    EXPECT_EQ(pixel(rig.sink.frames.back(), 0, 0), (Rgb{170, 170, 170}));
}

TEST(Compose, TextCellShowsItsGlyphInItsColours) {
    Rig rig;
    rig.sink.pixels_wanted = true;
    constexpr int row = 1, column = 2;
    const std::uint32_t cell = 0xB8000 + (row * 80 + column) * 2;
    rig.adapter.memory_write8(cell, 'A');
    rig.adapter.memory_write8(cell + 1, 0x1E); // yellow on blue
    rig.adapter.memory_write8(cell + 2, 0xC4); // a line character repeats its last column into the ninth
    rig.adapter.memory_write8(cell + 4, 0xB3); // other characters leave the ninth column blank
    rig.next_retrace();

    const HandedFrame& f = rig.sink.frames.back();
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    const Rgb yellow{255, 255, 85}, blue{0, 0, 170}, grey{170, 170, 170}, black{0, 0, 0};
    const machine::TextGlyph& glyph = machine::text_font_glyph('A');
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool on = x < 8 && (glyph[y] & (0x80 >> x));
            lit += on;
            ASSERT_EQ(pixel(f, column * 9 + x, row * 16 + y), on ? yellow : blue) << x << "," << y;
        }
    EXPECT_GT(lit, 20);

    const machine::TextGlyph& dash = machine::text_font_glyph(0xC4);
    int dash_row = -1;
    for (int y = 0; y < 16; ++y)
        if (dash[y] & 1) dash_row = y;
    ASSERT_GE(dash_row, 0);
    EXPECT_EQ(pixel(f, (column + 1) * 9 + 8, row * 16 + dash_row), grey);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(pixel(f, (column + 2) * 9 + 8, row * 16 + y), black);
}

// Shown in the show's order: what the program does between two retraces, and whether the frame
// handed at the second one differs from the frame before.
TEST(Changed, OnlyVisibleDifferencesCount) {
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.next_retrace();
    const auto changed_after = [&rig](auto&& action) {
        action();
        rig.next_retrace();
        return rig.sink.frames.back().changed;
    };
    EXPECT_TRUE(rig.sink.frames.back().changed) << "the first frame";
    EXPECT_FALSE(changed_after([] {})) << "nothing happened";
    EXPECT_TRUE(changed_after([&] { rig.write_dac(3, 1, 2, 3); })) << "a colour on screen";
    EXPECT_FALSE(changed_after([&] { rig.write_dac(3, 1, 2, 3); })) << "the same colour again";
    EXPECT_FALSE(changed_after([&] { rig.write_dac(200, 9, 9, 9); })) << "a colour the mode cannot show";
    rig.select_planes(0x01);
    EXPECT_TRUE(changed_after([&] { rig.adapter.memory_write8(0xA0000 + 7999, 1); })) << "visible page";
    EXPECT_FALSE(changed_after([&] { rig.adapter.memory_fill(0xA0000 + 8000, 0xFF, 8000); }))
        << "hidden page";
    EXPECT_FALSE(changed_after([&] { rig.write_start_address(8000); })) << "flip written, not yet latched";
    EXPECT_TRUE(changed_after([] {})) << "the flipped page is on screen";
    EXPECT_FALSE(changed_after([&] { rig.adapter.memory_write8(0xA0000 + 5, 0x42); })) << "page 0 now hidden";
    EXPECT_TRUE(changed_after([&] { rig.adapter.memory_write32(0xA0000 + 16'000 - 2, 0); })) << "last bytes";
    EXPECT_TRUE(changed_after([&] { rig.adapter.set_mode(0x0D); })) << "a mode set";
}

TEST(Changed, PicturesAreComposedOnlyWhenWantedAndReusedWhileUnchanged) {
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.next_retrace();
    EXPECT_EQ(rig.sink.frames.back().width, 0) << "the sink did not ask for pixels";
    EXPECT_TRUE(rig.sink.frames.back().rgb.empty());

    rig.write_dac(0, 63, 0, 0);
    rig.next_retrace(); // changed, but nobody looked
    rig.sink.pixels_wanted = true;
    rig.next_retrace(); // unchanged, yet the picture must be composed now
    EXPECT_FALSE(rig.sink.frames.back().changed);
    EXPECT_EQ(pixel(rig.sink.frames.back(), 100, 100), (Rgb{255, 0, 0}));
    const std::uint8_t* first = rig.sink.frames.back().pixels;
    rig.next_retrace();
    EXPECT_EQ(rig.sink.frames.back().pixels, first);
    EXPECT_EQ(rig.sink.frames.back().rgb, rig.sink.frames[rig.sink.frames.size() - 2].rgb);
}

// The banner line as the program prints it, written out as a picture to look at when
// VGA_PICTURE_DIR names a folder.
TEST(Compose, BannerLineFillsOneTextRow) {
    Rig rig;
    rig.sink.pixels_wanted = true;
    const std::string banner =
        "-Morla part I- Gravis Ultrasound version       (C) 1994-95 by the QELMORLA crew.";
    const std::string sampler =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 !\"#$%&'()*+,-./";
    const std::string sampler2 = ":;<=>?@[\\]^_`{|}~ \x7f \xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF \x01\x80";
    const std::string box[] = {
        "\xC9\xCD\xCB\xCD\xBB \xDA\xC4\xC2\xC4\xBF \xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7",
        "\xCC\xCD\xCE\xCD\xB9 \xC3\xC4\xC5\xC4\xB4 \xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6",
        "\xC8\xCD\xCA\xCD\xBC \xC0\xC4\xC1\xC4\xD9 \xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD"};
    ASSERT_EQ(banner.size(), 80u);
    const auto put = [&](int row, const std::string& s) {
        for (std::size_t i = 0; i < s.size() && i < 80; ++i)
            rig.adapter.memory_write8(0xB8000 + static_cast<std::uint32_t>(row * 80 + i) * 2,
                                      static_cast<std::uint8_t>(s[i]));
    };
    put(1, banner);
    put(3, sampler);
    put(4, sampler2);
    for (int i = 0; i < 3; ++i)
        put(6 + i, box[i]);
    rig.next_retrace();

    const HandedFrame& f = rig.sink.frames.back();
    // Every non-blank character of the banner lights some pixel of its cell; blanks light none.
    for (int column = 0; column < 80; ++column) {
        int lit = 0;
        for (int y = 16; y < 32; ++y)
            for (int x = 0; x < 9; ++x)
                lit += pixel(f, column * 9 + x, y)[0] != 0;
        EXPECT_EQ(lit > 0, banner[column] != ' ') << "column " << column;
    }
    if (const char* dir = std::getenv("VGA_PICTURE_DIR")) {
        std::string error;
        EXPECT_TRUE(
            host::write_png_rgb(std::string(dir) + "/text_screen.png", f.width, f.height, f.rgb, error))
            << error;
    }
}

} // namespace
} // namespace vga_test

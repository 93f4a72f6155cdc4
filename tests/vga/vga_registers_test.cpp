// The registers the program programs: map mask, start address and its latch, the DAC; and mode setting.
#include "tests/vga/vga_rig.h"

namespace vga_test {
namespace {

using machine::DacColour;

void expect_colour(const DacColour& c, int red, int green, int blue, const char* what) {
    EXPECT_EQ(c.red, red) << what;
    EXPECT_EQ(c.green, green) << what;
    EXPECT_EQ(c.blue, blue) << what;
}

struct MaskCase {
    std::uint8_t mask;
    std::array<bool, 4> reaches;
};

class MapMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MapMask, StoresReachTheEnabledPlanesOnly) {
    const MaskCase c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.select_planes(c.mask);
    EXPECT_EQ(rig.adapter.map_mask(), c.mask);
    rig.adapter.memory_write8(0xA0000 + 100, 0xAB);
    rig.adapter.memory_write32(0xA0000 + 16'036, 0x44332211); // a 32-bit store is 4 bytes, low first
    rig.adapter.memory_fill(0xA0000 + 200, 0x5A, 3);
    for (int p = 0; p < 4; ++p) {
        const auto& plane = rig.adapter.plane(p);
        const bool hit = c.reaches[p];
        EXPECT_EQ(plane[100], hit ? 0xAB : 0x00) << "plane " << p;
        EXPECT_EQ(plane[16'036], hit ? 0x11 : 0x00) << "plane " << p;
        EXPECT_EQ(plane[16'039], hit ? 0x44 : 0x00) << "plane " << p;
        EXPECT_EQ(plane[202], hit ? 0x5A : 0x00) << "plane " << p;
        EXPECT_EQ(plane[203], 0x00) << "plane " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, MapMask,
                         ::testing::Values(MaskCase{0x01, {true, false, false, false}},
                                           MaskCase{0x02, {false, true, false, false}},
                                           MaskCase{0x04, {false, false, true, false}},
                                           MaskCase{0x05, {true, false, true, false}},
                                           MaskCase{0x0F, {true, true, true, true}},
                                           MaskCase{0x00, {false, false, false, false}}));

TEST(DisplayMemory, StoresOutsideTheModesWindowAreLost) {
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.adapter.memory_write8(0xB8000, 0x77);       // the text window, unmapped in 0Dh
    rig.adapter.memory_fill(0xAFFFE, 0x66, 0x1000); // runs off the end of the window
    rig.adapter.memory_write32(0xAFFFF, 0x01020304);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(rig.adapter.plane(p)[0], 0x00);
        EXPECT_EQ(rig.adapter.plane(p)[0xFFFE], 0x66);
        EXPECT_EQ(rig.adapter.plane(p)[0xFFFF], 0x04);
    }
    EXPECT_EQ(rig.adapter.memory_read8(0xA0000 + 0xFFFE), 0x66);
    EXPECT_EQ(rig.adapter.memory_read8(0xB8000), 0xFF);

    ASSERT_TRUE(rig.adapter.set_mode(0x03));
    rig.adapter.memory_write8(0xA0000, 0x77); // the planar window, unmapped in text mode
    rig.adapter.memory_write8(0xB8000 + 2 * 81, 'Q');
    rig.adapter.memory_write8(0xB8000 + 2 * 81 + 1, 0x1E);
    EXPECT_EQ(rig.adapter.memory_read8(0xB8000 + 2 * 81), 'Q');
    EXPECT_EQ(rig.adapter.memory_read8(0xB8000 + 2 * 81 + 1), 0x1E);
    EXPECT_EQ(rig.adapter.memory_read8(0xB8000 + 2 * 82), ' ');
    EXPECT_EQ(rig.adapter.memory_read8(0xB8000 + 2 * 82 + 1), 0x07);
}

TEST(StartAddress, TakesEffectOnlyAtTheNextRetrace) {
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.next_retrace();
    rig.run_until(rig.adapter.next_event()); // out of the retrace, mid-scan
    rig.write_start_address(8000);
    EXPECT_EQ(rig.adapter.start_address(), 8000);
    EXPECT_EQ(rig.adapter.read8(0x3D5), 8000 & 0xFF);
    EXPECT_EQ(rig.adapter.latched_start_address(), 0);
    rig.run_until(rig.adapter.next_event() - 1);
    EXPECT_EQ(rig.adapter.latched_start_address(), 0);
    rig.next_retrace();
    EXPECT_EQ(rig.adapter.latched_start_address(), 8000);
    // Written during the retrace, the value waits for the following one.
    rig.write_start_address(0);
    rig.run_until(rig.adapter.next_event());
    EXPECT_EQ(rig.adapter.latched_start_address(), 8000);
    rig.next_retrace();
    EXPECT_EQ(rig.adapter.latched_start_address(), 0);
}

TEST(Dac, WritesAutoIncrementAndReadsKeepTheirOwnPosition) {
    Rig rig;
    auto& vga = rig.adapter;
    vga.write8(0x3C8, 10);
    for (std::uint8_t v : {1, 2, 3, 4, 5, 0xFF})
        vga.write8(0x3C9, v);
    expect_colour(vga.dac(10), 1, 2, 3, "entry 10");
    expect_colour(vga.dac(11), 4, 5, 63, "entry 11 (6-bit values)");
    EXPECT_EQ(vga.read8(0x3C8), 12);

    // An entry changes only when its blue value arrives.
    const DacColour before = vga.dac(12);
    vga.write8(0x3C9, 40);
    vga.write8(0x3C9, 41);
    expect_colour(vga.dac(12), before.red, before.green, before.blue, "entry 12 before its blue");

    vga.write8(0x3C7, 10);
    EXPECT_EQ(vga.read8(0x3C9), 1);
    vga.write8(0x3C9, 42); // completes entry 12 without disturbing the read position
    expect_colour(vga.dac(12), 40, 41, 42, "entry 12");
    EXPECT_EQ(vga.read8(0x3C9), 2);
    EXPECT_EQ(vga.read8(0x3C9), 3);
    EXPECT_EQ(vga.read8(0x3C9), 4); // entry 11 follows
    EXPECT_EQ(vga.read8(0x3C7) & 0x03, 0x03);

    // Both positions wrap from 255 to 0.
    rig.write_dac(255, 7, 8, 9);
    vga.write8(0x3C9, 11);
    vga.write8(0x3C9, 12);
    vga.write8(0x3C9, 13);
    expect_colour(vga.dac(0), 11, 12, 13, "entry 0 after wrap");
    vga.write8(0x3C7, 255);
    for (int i = 0; i < 3; ++i)
        vga.read8(0x3C9);
    EXPECT_EQ(vga.read8(0x3C9), 11);
}

struct DefaultDacCase {
    std::uint8_t mode;
    int entry;
    std::array<int, 3> rgb;
};

class DefaultDac : public ::testing::TestWithParam<DefaultDacCase> {};

// A mode set puts the 16 colours where the mode's attribute palette selects them, over the power-on
// ramps, whatever the DAC held before.
TEST_P(DefaultDac, ModeSetLoadsTheModesColours) {
    const DefaultDacCase c = GetParam();
    Rig rig;
    for (int e = 0; e < 256; ++e)
        rig.write_dac(static_cast<std::uint8_t>(e), 1, 1, 1);
    ASSERT_TRUE(rig.adapter.set_mode(c.mode));
    expect_colour(rig.adapter.dac(c.entry), c.rgb[0], c.rgb[1], c.rgb[2], "entry");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DefaultDac,
    ::testing::Values(DefaultDacCase{0x03, 0, {0, 0, 0}}, DefaultDacCase{0x03, 7, {42, 42, 42}},
                      DefaultDacCase{0x03, 0x14, {42, 21, 0}}, DefaultDacCase{0x03, 0x38, {21, 21, 21}},
                      DefaultDacCase{0x03, 0x3F, {63, 63, 63}}, DefaultDacCase{0x12, 0x3C, {63, 21, 21}},
                      DefaultDacCase{0x0D, 5, {42, 0, 42}}, DefaultDacCase{0x0D, 6, {42, 21, 0}},
                      DefaultDacCase{0x0D, 0x10, {21, 21, 21}}, DefaultDacCase{0x0D, 0x17, {63, 63, 63}},
                      DefaultDacCase{0x0D, 0x1F, {63, 63, 63}}, // top of the grey ramp
                      DefaultDacCase{0x0D, 0x20, {0, 0, 63}},   // first hue walk
                      DefaultDacCase{0x0D, 0x2C, {63, 63, 0}}, DefaultDacCase{0x0D, 0xF7, {11, 12, 16}},
                      DefaultDacCase{0x0D, 0xFF, {0, 0, 0}}));

TEST(SetMode, ClearsMemoryAndResetsRegisters) {
    Rig rig;
    ASSERT_TRUE(rig.adapter.set_mode(0x0D));
    rig.select_planes(0x03);
    rig.adapter.memory_fill(0xA0000, 0xFF, 0x10000);
    rig.write_start_address(8000);
    rig.next_retrace();
    ASSERT_TRUE(rig.adapter.set_mode(0x12));
    EXPECT_EQ(rig.adapter.mode(), 0x12);
    EXPECT_EQ(rig.adapter.map_mask(), 0x0F);
    EXPECT_EQ(rig.adapter.start_address(), 0);
    EXPECT_EQ(rig.adapter.latched_start_address(), 0);
    for (int p = 0; p < 4; ++p)
        for (std::uint32_t i = 0; i < 0x10000; i += 997)
            ASSERT_EQ(rig.adapter.plane(p)[i], 0) << p << ":" << i;
    EXPECT_EQ(rig.adapter.read8(0x3CC), 0xE3); // colour addressing

    // Bit 7 keeps display memory.
    rig.adapter.memory_write8(0xA0000 + 5, 0x81);
    ASSERT_TRUE(rig.adapter.set_mode(0x8D));
    EXPECT_EQ(rig.adapter.mode(), 0x0D);
    EXPECT_EQ(rig.adapter.plane(3)[5], 0x81);
}

struct RefusalCase {
    std::uint8_t mode;
    bool vga;
    bool accepted;
};

class ModeSupport : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ModeSupport, RefusedModesChangeNothing) {
    const RefusalCase c = GetParam();
    Rig rig(c.vga);
    rig.adapter.memory_write8(0xB8000, 'X');
    const Ticks next = rig.adapter.next_event();
    EXPECT_EQ(rig.adapter.set_mode(c.mode), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(rig.adapter.mode(), c.mode);
    } else {
        EXPECT_EQ(rig.adapter.mode(), 0x03);
        EXPECT_EQ(rig.adapter.memory_read8(0xB8000), 'X');
        EXPECT_EQ(rig.adapter.next_event(), next);
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, ModeSupport,
                         ::testing::Values(RefusalCase{0x12, true, true}, RefusalCase{0x0D, true, true},
                                           RefusalCase{0x03, false, true}, RefusalCase{0x12, false, false},
                                           RefusalCase{0x0D, false, false}, RefusalCase{0x13, true, false},
                                           RefusalCase{0x00, true, false}));

} // namespace
} // namespace vga_test

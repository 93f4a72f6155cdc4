#include <gtest/gtest.h>

#include "demo_fixture.h"

namespace show::testing {
namespace {

// Records are placed high in conventional memory and frame 0's reference in frame_table is pointed at
// them, so the decoder finds them the way it finds the built-in ones.
constexpr std::uint32_t record_address = 0x90000;

std::vector<std::uint8_t> record(std::uint8_t escape, const std::vector<std::uint8_t>& stream,
                                 const char* magic = "qel") {
    std::vector<std::uint8_t> r(6 + stream.size());
    r[0] = static_cast<std::uint8_t>(r.size());
    r[1] = static_cast<std::uint8_t>(r.size() >> 8);
    for (int i = 0; i < 3; ++i)
        r[2 + i] = static_cast<std::uint8_t>(magic[i]);
    r[5] = escape;
    std::copy(stream.begin(), stream.end(), r.begin() + 6);
    return r;
}

// A stream yielding `bytes` bytes of `value` in runs of 255 and a final run of at least 3.
std::vector<std::uint8_t> runs(std::uint8_t escape, std::uint8_t value, int bytes) {
    std::vector<std::uint8_t> s;
    while (bytes > 0) {
        int count = std::min(bytes, 255);
        if (bytes - count > 0 && bytes - count < 3) count -= 3;
        s.insert(s.end(), {escape, value, static_cast<std::uint8_t>(count)});
        bytes -= count;
    }
    return s;
}

struct DecoderTest : ::testing::Test {
    DemoMachine m;
    Demo demo{m.hw};
    void SetUp() override {
        ASSERT_TRUE(m.loaded);
        m.hw.bios_set_mode(0x0D);
    }
    const std::array<std::uint8_t, 0x10000>& plane0() { return m.pc.vga().plane(0); }
    void fill_plane0(std::uint8_t value) {
        m.hw.out16(0x3C4, 0x0102);
        m.hw.display_fill(0, value, 0xFFFF);
        m.hw.display_fill(0xFFFF, value, 1);
    }
    void draw(const std::vector<std::uint8_t>& r, std::uint16_t draw_offset) {
        for (std::size_t i = 0; i < r.size(); ++i)
            m.pc.memory().write8(record_address + static_cast<std::uint32_t>(i), r[i]);
        const hw::FarAddress entry = demo.data.at(data::layout::frame_table);
        m.hw.poke16(entry, 0);
        m.hw.poke16({static_cast<std::uint16_t>(entry.offset + 2), entry.segment}, record_address >> 4);
        demo.state.draw_offset = draw_offset;
        draw_frame(demo, 1, 0);
    }
    int count_in(std::uint32_t from, std::uint32_t to, std::uint8_t value) {
        int n = 0;
        for (std::uint32_t i = from; i < to; ++i)
            n += plane0()[i] == value;
        return n;
    }
};

TEST_F(DecoderTest, StreamLengthsAroundThePageAndWhereTheirBytesLand) {
    struct Case {
        int yield;
        std::uint16_t draw_offset;
        std::uint32_t written_from, written_to; // bytes set to 0x11
    };
    for (const Case& c : {Case{8000, 0, 0, 8000}, Case{8040, 0, 0, 8040}, Case{8040, 8000, 8000, 16040},
                          Case{8000, 8000, 8000, 16000}}) {
        fill_plane0(0xAA);
        draw(record(0, runs(0, 0x11, c.yield)), c.draw_offset);
        EXPECT_EQ(count_in(c.written_from, c.written_to, 0x11),
                  static_cast<int>(c.written_to - c.written_from))
            << c.yield;
        EXPECT_EQ(count_in(0, 0x10000, 0xAA), 0x10000 - static_cast<int>(c.written_to - c.written_from))
            << c.yield;
    }
}

TEST_F(DecoderTest, TheLastTwoBytesOfARecordAreNeverATokenButARunBeginningBeforeThemIsWhole) {
    fill_plane0(0xAA);
    auto stream = runs(0, 0x11, 7998);
    stream.insert(stream.end(), {0x22, 0x33}); // two literals at the end: 7,998 bytes drawn
    draw(record(0, stream), 0);
    EXPECT_EQ(count_in(0, 7998, 0x11), 7998);
    EXPECT_EQ(plane0()[7998], 0xAA);
    EXPECT_EQ(plane0()[7999], 0xAA);

    fill_plane0(0xAA);
    stream = {0x22, 0x00, 0x33, 0x05, 0x44}; // literal, run of 5 beginning at L-5, literal at L-1
    draw(record(0, stream), 0);
    EXPECT_EQ(plane0()[0], 0x22);
    EXPECT_EQ(count_in(1, 6, 0x33), 5);
    EXPECT_EQ(plane0()[6], 0xAA);
}

TEST_F(DecoderTest, CountZeroEscapeValueRunsAndAnyMagicAreDecoded) {
    fill_plane0(0xAA);
    draw(record(7, {7, 0x55, 0, 7, 7, 3, 0x66, 0x77, 0x88}, "xyz"), 0);
    EXPECT_EQ(plane0()[0], 7);
    EXPECT_EQ(plane0()[1], 7);
    EXPECT_EQ(plane0()[2], 7);
    EXPECT_EQ(plane0()[3], 0x66);
    EXPECT_EQ(plane0()[4], 0xAA); // 0x77 and 0x88 lie in the last two bytes
}

TEST_F(DecoderTest, ShortRecordsDrawNothingAndOutputStopsAtTheEndOfThePlane) {
    fill_plane0(0xAA);
    draw(record(0, {}), 0);
    EXPECT_EQ(count_in(0, 0x10000, 0xAA), 0x10000);
    draw(record(0, runs(0, 0x11, 0xFFFF)), 8000);
    EXPECT_EQ(count_in(8000, 0x10000, 0x11), 0x10000 - 8000);
    EXPECT_EQ(count_in(0, 8000, 0xAA), 8000); // nothing wrapped round to the plane's start
}

TEST_F(DecoderTest, ClearPlaneZeroesExactlyOnePageOfOnePlane) {
    fill_plane0(0xAA);
    demo.state.draw_offset = 8000;
    clear_plane(demo, 1);
    EXPECT_EQ(count_in(8000, 16000, 0), 8000);
    EXPECT_EQ(count_in(0, 8000, 0xAA), 8000);
    EXPECT_EQ(count_in(16000, 0x10000, 0xAA), 0x10000 - 16000);
}

} // namespace
} // namespace show::testing

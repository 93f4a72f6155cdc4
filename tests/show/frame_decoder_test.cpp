#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "demo_fixture.h"
#include "dos/frame_tokens_x86.h"
#include "show/frame_tokens.h"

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
    // Draws `r` (nullptr: the show's record of `frame`) from draw_offset with both forms of the token
    // loop, each into a plane that held 0xAA: the C++ form through the emulated PC (draw_frame), the x86
    // form into plain memory. Returns where the planes first differ, or where the x86 form's account of
    // its output is wrong, or "" if all is well.
    std::string forms_differ(const std::vector<std::uint8_t>* r, std::uint8_t frame,
                             std::uint16_t draw_offset) {
        fill_plane0(0xAA);
        if (r) {
            draw(*r, draw_offset);
            frame = 0;
        } else {
            demo.state.draw_offset = draw_offset;
            draw_frame(demo, 1, frame);
        }
        // The x86 plane has 4 KiB behind it that must stay as they were.
        constexpr std::size_t guard = 0x1000;
        std::vector<std::uint8_t> x86_plane(plane_size + guard, 0xAA);
        const FrameTokens tokens = frame_tokens(demo, frame);
        const auto plane = reinterpret_cast<std::uintptr_t>(x86_plane.data());
        if (!tokens.next) return forms_differ_in(x86_plane);
        // The x86 form says where its output stopped (the real PC keeps that many bytes of a decoded frame):
        // decoded again over other bytes, the two planes agree exactly there.
        const std::uintptr_t stop =
            dos::decode_frame_tokens_x86(tokens, 0, plane + draw_offset, plane + plane_size) - plane;
        std::vector<std::uint8_t> other(plane_size, 0x55);
        const auto other_plane = reinterpret_cast<std::uintptr_t>(other.data());
        dos::decode_frame_tokens_x86(tokens, 0, other_plane + draw_offset, other_plane + plane_size);
        for (std::size_t i = 0; i < plane_size; ++i)
            if ((x86_plane[i] == other[i]) != (i >= draw_offset && i < stop))
                return "the x86 form says its output stopped at " + std::to_string(stop) + ", but offset " +
                       std::to_string(i) + (x86_plane[i] == other[i] ? " was written" : " was not");
        return forms_differ_in(x86_plane);
    }
    // Where the emulated PC's plane and the x86 form's, with its guard behind it, first differ.
    std::string forms_differ_in(const std::vector<std::uint8_t>& x86_plane) {
        const auto behind = std::find_if(x86_plane.begin() + plane_size, x86_plane.end(),
                                         [](std::uint8_t b) { return b != 0xAA; });
        if (behind != x86_plane.end())
            return "the x86 form wrote past the plane's end, at offset " +
                   std::to_string(behind - x86_plane.begin());
        const auto at = std::mismatch(plane0().begin(), plane0().end(), x86_plane.begin());
        if (at.first == plane0().end()) return "";
        return "planes differ from offset " + std::to_string(at.first - plane0().begin()) + ": x86 " +
               std::to_string(*at.second) + ", C++ " + std::to_string(*at.first);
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

// The real PC decodes with the x86 form of the token loop, the emulated PC with the C++ form: one
// algorithm, and these say the two forms are one.
TEST_F(DecoderTest, BothFormsOfTheTokenLoopDrawEveryFrameRecordOfTheShowAlike) {
    for (int frame = 0; frame < data::frame_count; ++frame)
        for (std::uint16_t draw_offset : {std::uint16_t{0}, data::page_size})
            ASSERT_EQ(forms_differ(nullptr, static_cast<std::uint8_t>(frame), draw_offset), "")
                << "frame " << frame << " at " << draw_offset;
}

TEST_F(DecoderTest, BothFormsOfTheTokenLoopDrawRecordsAtTheEdgesAlike) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> record;
        std::uint16_t draw_offset;
    };
    const std::vector<std::uint8_t> long_literal(60000, 0x22);
    auto with = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"header only", record(0, {}), 0},
        {"one literal, shorter than a token", record(0, {0x22}), 0},
        {"two literals, shorter than a token", record(0, {0x22, 0x33}), 0},
        {"a run read past the record's end", record(0, {0}), 0},
        {"literals in the last two bytes", record(0, with(runs(0, 0x11, 7998), {0x22, 0x33})), 0},
        {"a run beginning three bytes before the end", record(0, {0x22, 0x00, 0x33, 0x05, 0x44}), 0},
        {"count zero, escape value", record(7, {7, 0x55, 0, 7, 7, 3, 0x66, 0x77, 0x88}), 0},
        {"runs cut at the plane's end", record(0, runs(0, 0x11, 0xFFFF)), 8000},
        {"a run ending at the plane's end", record(0, {0, 0x11, 0xFF, 0x22, 0x33, 0, 0x44, 9, 0x55, 0x66}),
         0xFF01},
        {"literals cut at the plane's end", record(0, with(long_literal, {0, 0x11, 9, 0x33, 0x44})), 8000},
        {"literals ending at the plane's end",
         record(0, with(std::vector<std::uint8_t>(255, 0x22), {0, 0x11, 9})), 0xFF01},
        {"one byte from the plane's end", record(0, {0x22, 0x33, 0, 0x11, 5, 0x44, 0x55}), 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forms_differ(&c.record, 0, c.draw_offset), "") << c.what;

    // Random streams, many escapes among short literal runs, some of them near the plane's end.
    std::mt19937 random(29);
    for (int i = 0; i < 300; ++i) {
        const auto escape = static_cast<std::uint8_t>(random() % 4);
        std::vector<std::uint8_t> stream(1 + random() % 600);
        for (auto& b : stream)
            b = static_cast<std::uint8_t>(random() % 6);
        const auto draw_offset =
            static_cast<std::uint16_t>(i % 3 == 0 ? 0xFFFF - random() % 2000 : random() % 0x10000);
        const auto r = record(escape, stream);
        ASSERT_EQ(forms_differ(&r, 0, draw_offset), "") << "random record " << i;
    }
}

} // namespace
} // namespace show::testing

// The show's drawing on records, frame numbers, map masks and script entries the built-in data never has.
// Every case must write only into the planes it selects, from the draw offset on, and change no byte of
// conventional memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness/show_run.h"
#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "show/program.h"
#include "show/show.h"

namespace hardening {
namespace {

std::vector<std::uint8_t> repeated(std::vector<std::uint8_t> part, int times) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct DrawingCase {
    std::string name;
    ShowInput input;
    std::optional<std::uint32_t> bytes_drawn; // plane bytes that change, where the case decides it
};

std::vector<DrawingCase> drawing_cases() {
    const std::vector<std::uint8_t> runs = frame_record(0, repeated({0, 0x5A, 255}, 40)); // 10,200 bytes
    std::vector<std::uint8_t> length_0 = frame_record(0, {{0, 0x5A, 255}});
    length_0[0] = length_0[1] = 0;
    std::vector<std::uint8_t> length_6 = length_0;
    length_6[0] = 6;
    std::vector<std::uint8_t> whole_segment = frame_record(0, {{0, 0x5A, 255}});
    whole_segment[0] = whole_segment[1] = 0xFF; // the rest of its 64 KiB is what memory holds

    return {
        {"record length 0", {.record = length_0}, 0u},
        {"record length 6", {.record = length_6}, 0u},
        {"record of one escape byte", {.record = frame_record(7, {{7}})}, std::nullopt},
        {"record length 65,535", {.record = whole_segment}, std::nullopt},
        {"record reaching past the first mebibyte",
         {.record_offset = 0xFFF0, .record_segment = 0xFFFF, .record = runs},
         0u},
        {"record in the last bytes of the first mebibyte",
         {.record_offset = 0x0009, .record_segment = 0xFFFF, .record = frame_record(0, {{0}})},
         std::nullopt},
        {"runs past the end of the plane", {.draw_offset = 60'000, .record = runs}, 65'536u - 60'000u},
        {"literals from draw offset 65,535",
         {.draw_offset = 0xFFFF, .record = frame_record(0, {{1, 2, 3, 4, 5}})},
         1u},
        {"map mask 0", {.map_mask = 0, .record = runs}, 0u},
        {"map mask 0xFF", {.map_mask = 0xFF, .record = runs}, 4u * 10'200u},
        {"frame number 255 drawn alone", {.frame = 255, .record = runs}, 10'200u},
        {"script entry naming frames 156..254",
         {.step = true, .frame = 156, .entry = {156, 0, 200, 1, 254, 2, 3, 0}, .record = runs},
         0u},
        {"script entry with colour 255 everywhere",
         {.step = true, .entry = {0, 255, 0, 255, 0, 255, 255, 0}, .record = runs},
         std::nullopt},
        {"script step at the last entry",
         {.step = true, .script_offset = 3327 * 8, .record = runs},
         std::nullopt},
        {"script offset past the script",
         {.step = true, .script_offset = 0xFFF8, .record = runs},
         std::nullopt},
        {"script step into page 0 with an overlong frame",
         {.step = true, .hidden_page_0 = true, .entry = {0, 1, 0xFF, 0, 0xFF, 0, 0, 0}, .record = runs},
         std::nullopt},
    };
}

TEST(HostileDrawing, EachDrawsOnlyWhereItMay) {
    for (const DrawingCase& c : drawing_cases()) {
        SCOPED_TRACE(c.name);
        const ShowRun run = run_show(c.input.bytes());
        EXPECT_EQ(run.fault, "");
        if (c.bytes_drawn) {
            EXPECT_EQ(run.bytes_drawn, *c.bytes_drawn);
        }
    }
}

// Stands on port 0 only so that its address, not zero, is what a read past the top of conventional
// memory finds in the host; big enough that one of two neighbours has a non-zero second address byte.
struct PortZeroDevice : machine::PortDevice {
    std::uint8_t read8(std::uint16_t) override { return 0xFF; }
    void write8(std::uint16_t, std::uint8_t) override {}
    std::uint8_t padding[256] = {};
};

// A record in the last seven bytes below 1 MiB whose one token is a run: the run's value and count would
// lie past the top of memory, so the record cannot be read whole and nothing may be drawn.
TEST(HostileDrawing, RunWhoseValueAndCountLiePastTheTopOfMemoryDrawsNothing) {
    auto pc = std::make_unique<machine::Pc>();
    const auto image = show::load_image();
    ASSERT_TRUE(pc->load_program(std::vector<std::uint8_t>(image.begin(), image.end())));
    hw::EmulatedHw hw(*pc);
    show::Demo demo(hw);
    hw.bios_set_mode(0x0D);

    PortZeroDevice devices[2];
    const auto second_byte = [](const void* address) {
        return reinterpret_cast<std::uintptr_t>(address) >> 8 & 0xFF;
    };
    pc->bus().claim(0, second_byte(&devices[0]) != 0 ? &devices[0] : &devices[1]);

    const std::vector<std::uint8_t> record = frame_record(0, {{0}}); // 7 bytes: header, then the escape
    const hw::FarAddress at{0x0009, 0xFFFF};                         // linear 0xFFFF9..0xFFFFF
    for (std::size_t i = 0; i < record.size(); ++i)
        pc->memory().write8(at.linear() + static_cast<std::uint32_t>(i), record[i]);
    const hw::FarAddress entry = demo.data.at(show::data::layout::frame_table);
    hw.poke16(entry, at.offset);
    hw.poke16({static_cast<std::uint16_t>(entry.offset + 2), entry.segment}, at.segment);
    demo.state.draw_offset = 0;

    show::draw_frame(demo, 1, 0);
    const auto& plane = pc->vga().plane(0);
    EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), 0x10000);
}

} // namespace
} // namespace hardening

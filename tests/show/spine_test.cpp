#include <gtest/gtest.h>

#include "demo_fixture.h"
#include "show/data/messages.h"

namespace show::testing {
namespace {

std::string text(std::string_view message) { return std::string(message.substr(0, message.size() - 1)); }

struct FailureCase {
    const char* what;
    machine::PcConfig config;
    std::string_view message;
};

TEST(Spine, EachStartUpCheckFailsWithItsMessageInTextModeAndExitCode255) {
    const auto folder = program_folder();
    const auto elsewhere = std::filesystem::temp_directory_path();
    const FailureCase cases[] = {
        {"no VGA", {.vga = false, .directory = folder}, data::need_vga_message},
        {"8086", {.cpu = machine::CpuModel::i8086, .directory = folder}, data::need_386_message},
        {"286", {.cpu = machine::CpuModel::i286, .directory = folder}, data::need_386_message},
        {"no card", {.gus = false, .directory = folder}, data::need_gus_message},
        {"256 KiB", {.gus_config = {.dram_kib = 256}, .directory = folder}, data::need_dram_message},
        {"other folder", {.directory = elsewhere}, data::file_error_message},
    };
    for (const FailureCase& c : cases) {
        DemoMachine m(c.config);
        ASSERT_TRUE(m.loaded) << c.what;
        EXPECT_EQ(m.run_program(), 255) << c.what;
        EXPECT_EQ(m.console.printed, text(data::title_banner) + text(c.message)) << c.what;
        EXPECT_EQ(m.pc.vga().mode(), 0x03) << c.what;
        EXPECT_EQ(m.pc.pic().mask() & 0x02, 0) << c.what; // keyboard unmasked again
    }
}

TEST(Spine, NoRoomForTheStackFailsTheMemoryCheckBeforeTheBanner) {
    DemoMachine m({.directory = program_folder()});
    ASSERT_TRUE(m.loaded);
    // The block ends where the stack should begin, and another block sits right behind it.
    const machine::ProgramSegments p = m.pc.program();
    ASSERT_FALSE(m.pc.dos().resize(p.psp, static_cast<std::uint16_t>(p.stack - p.psp)).carry);
    ASSERT_FALSE(m.pc.dos().allocate(m.pc.dos().largest_free()).carry);
    EXPECT_EQ(m.run_program(), 255);
    EXPECT_EQ(m.console.printed, text(data::out_of_memory_message));
}

} // namespace
} // namespace show::testing

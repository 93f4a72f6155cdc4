#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <unistd.h>

#include "demo_fixture.h"
#include "show/data/messages.h"

namespace show::testing {
namespace {

std::string text(std::string_view message) {
    return std::string(message.substr(0, message.size() - 1));
}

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

// A program file in a folder of its own, made from the built one by `change`.
std::filesystem::path program_copy(const char* name, const std::function<void(std::vector<char>&)>& change) {
    std::ifstream in(program_folder() / "QELMORLA.EXE", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    change(bytes);
    const auto folder =
        std::filesystem::temp_directory_path() / (name + std::string("-") + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "QELMORLA.EXE", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return folder;
}

TEST(Spine, DamagedProgramFilesPlaySafelyOrStopWithTheFileMessage) {
    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> change;
        bool plays;
    };
    const Case cases[] = {
        {"qelmorla-appended", [](std::vector<char>& b) { b.insert(b.end(), 1000, '\x5A'); }, true},
        {"qelmorla-cut-short", [](std::vector<char>& b) { b.resize(300'000); }, false},
        {"qelmorla-not-a-program",
         [](std::vector<char>& b) {
             std::uint32_t x = 12345;
             for (char& c : b)
                 c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
         },
         true},
    };
    for (const Case& c : cases) {
        const auto folder = program_copy(c.name, c.change);
        DemoMachine m({.directory = folder});
        ASSERT_TRUE(m.loaded);
        m.pc.keyboard().schedule({{20 * machine::units_per_second, 0x4C}});
        const int code = m.run_program();
        if (c.plays && code == 0) {
            EXPECT_EQ(m.console.printed, text(data::title_banner) + text(data::closing_line)) << c.name;
        } else {
            // A module that asks for more memory than DOS has left is refused with the file message too.
            EXPECT_EQ(code, 255) << c.name;
            EXPECT_EQ(m.console.printed, text(data::title_banner) + text(data::file_error_message)) << c.name;
        }
        std::filesystem::remove_all(folder);
    }
}

// Forwards every access to the device that owns the port and notes the first time each watched port is
// written or read.
struct FirstAccessLog : machine::PortDevice {
    machine::PortBus& bus;
    std::map<std::uint16_t, machine::PortDevice*> owners;
    std::vector<std::uint16_t> order;
    explicit FirstAccessLog(machine::PortBus& b, std::initializer_list<std::uint16_t> ports) : bus(b) {
        for (std::uint16_t port : ports) {
            owners[port] = bus.device_at(port);
            bus.claim(port, this);
        }
    }
    void note(std::uint16_t port) {
        if (std::find(order.begin(), order.end(), port) == order.end()) order.push_back(port);
    }
    std::uint8_t read8(std::uint16_t port) override {
        note(port);
        return owners[port] ? owners[port]->read8(port) : 0xFF;
    }
    void write8(std::uint16_t port, std::uint8_t value) override {
        note(port);
        if (owners[port]) owners[port]->write8(port, value);
    }
    void write16(std::uint16_t port, std::uint16_t value) override {
        note(port);
        if (owners[port]) owners[port]->write16(port, value);
    }
    machine::Ticks stable_until(std::uint16_t port) const override {
        const auto owner = owners.find(port);
        return owner != owners.end() && owner->second ? owner->second->stable_until(port) : 0;
    }
};

TEST(Spine, StartUpTouchesTheMachineInItsOrder) {
    DemoMachine m({.directory = program_folder()});
    ASSERT_TRUE(m.loaded);
    constexpr std::uint16_t dac_read_index = 0x3C7, pic_mask = 0x21, first_card_probe = 0x210 + 0x103,
                            timer_control = 0x43, crtc_index = 0x3D4;
    FirstAccessLog log(m.pc.bus(), {dac_read_index, pic_mask, first_card_probe, timer_control, crtc_index});
    m.pc.keyboard().schedule({{5 * machine::units_per_second, 0x4C}});
    EXPECT_EQ(m.run_program(), 0);
    // fade, keyboard mask, card detection from the first candidate port, player start, show loop
    EXPECT_EQ(log.order, (std::vector<std::uint16_t>{dac_read_index, pic_mask, first_card_probe,
                                                     timer_control, crtc_index}));
    EXPECT_EQ(m.trace.count("exit"), 1);
}

} // namespace
} // namespace show::testing

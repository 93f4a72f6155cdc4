#include <gtest/gtest.h>

#include "demo_fixture.h"
#include "hw/vga_operations.h"

namespace show::testing {
namespace {

// A stand-in for the player: positions handed out one per show-loop pass.
struct PositionScript {
    std::vector<SongPosition> positions;
    std::size_t next = 0;
    static PositionScript* current;
    static SongPosition read(Demo&) {
        PositionScript& s = *current;
        return s.positions[std::min(s.next++, s.positions.size() - 1)];
    }
};
PositionScript* PositionScript::current = nullptr;

struct ShowLoopTest : ::testing::Test {
    DemoMachine m;
    Demo demo{m.hw};
    PositionScript script;
    void SetUp() override {
        ASSERT_TRUE(m.loaded);
        PositionScript::current = &script;
        demo.read_position = &PositionScript::read;
        m.hw.bios_set_mode(0x0D);
    }
    void press_at_pass(std::uint64_t pass) {
        // Passes take one frame each: the key arrives during the given pass.
        m.pc.keyboard().schedule({{m.pc.vga().frame_start(m.pc.vga().frames() + pass) + 1, 0x4C}});
    }
    void run_loop() {
        m.pc.run([&] { show_loop(demo); });
    }
};

TEST_F(ShowLoopTest, OneStepPerChangeOfAnySizeOnePaletteUploadEachAndPagesExchanged) {
    script.positions = {{0, 64}, {0, 64}, {1, 1}, {1, 1}, {1, 1}, {5, 3}, {0, 7}, {0, 7}, {0, 7}};
    press_at_pass(9);
    std::vector<std::uint16_t> observed;
    demo.step_observer = [](void* context, std::uint16_t entry) {
        static_cast<std::vector<std::uint16_t>*>(context)->push_back(entry);
    };
    demo.step_observer_context = &observed;
    run_loop();
    EXPECT_EQ(m.trace.count("step"), 4); // the first poll differs from 0 too
    EXPECT_EQ(observed, (std::vector<std::uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(m.trace.count("palette"), 4);
    EXPECT_EQ(demo.state.script_offset, 4 * 8);
    EXPECT_EQ(demo.state.display_start, 0); // four exchanges
    EXPECT_EQ(demo.state.draw_offset, 8000);
    EXPECT_EQ(demo.state.last_music_position, 7);
}

TEST_F(ShowLoopTest, KeypadFiveEndsTheLoopOnlyItsMakeCode) {
    script.positions = {{0, 64}};
    m.pc.keyboard().schedule({{m.pc.now() + machine::units_per_second / 10, 0xCC},
                              {m.pc.now() + machine::units_per_second, 0x4C}});
    run_loop();
    EXPECT_EQ(m.trace.count("step"), 1);
    // The loop ran until the make code came, a second later, one pass per frame.
    EXPECT_GE(m.pc.vga().frames(), 70u);
}

TEST_F(ShowLoopTest, KeyAlreadyDownEndsAfterTheFirstStep) {
    m.pc.keyboard().press(0x4C);
    script.positions = {{0, 64}};
    run_loop();
    EXPECT_EQ(m.trace.count("step"), 1);
    EXPECT_EQ(m.trace.count("palette"), 0); // the first step's palette is never uploaded
}

TEST_F(ShowLoopTest, WrappedScriptEndsTheLoopWithoutReadingTheKeyboard) {
    for (std::uint32_t k = 0; k < 3328 + 5; ++k)
        script.positions.push_back({k / 64, k % 64 + 1});
    demo.state.script_offset = static_cast<std::uint16_t>((3328 - 2) * 8);
    // Count the keyboard reads on the bus: the pass that wraps the script must not make one.
    struct CountingKeyboard : machine::PortDevice {
        machine::KeyboardController& keyboard;
        int reads = 0;
        explicit CountingKeyboard(machine::KeyboardController& k) : keyboard(k) {}
        std::uint8_t read8(std::uint16_t port) override { return ++reads, keyboard.read8(port); }
        void write8(std::uint16_t port, std::uint8_t value) override { keyboard.write8(port, value); }
    } counting(m.pc.keyboard());
    m.pc.bus().claim(machine::KeyboardController::data_port, &counting);
    run_loop();
    EXPECT_EQ(m.trace.count("step"), 2);
    EXPECT_EQ(counting.reads, 1);
    EXPECT_EQ(demo.state.show_finished, 1);
    EXPECT_EQ(demo.state.script_offset, 0);
}

} // namespace
} // namespace show::testing

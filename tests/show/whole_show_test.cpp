#include <gtest/gtest.h>

#include "demo_fixture.h"
#include "show/data/messages.h"

namespace show::testing {
namespace {

// The built-in song and script, played through once headless on the default machine.
TEST(WholeShow, EveryRowOneStepTheLastRowNeverFetchedTheLastPageNeverShown) {
    DemoMachine m({.directory = program_folder()});
    ASSERT_TRUE(m.loaded);
    ASSERT_EQ(m.run_program(), 0);

    EXPECT_EQ(m.trace.count("step"), 3328);
    // One upload per step, but the last step's palette never reaches the DAC: the loop ends in that pass.
    EXPECT_EQ(m.trace.count("palette"), 3327);

    std::vector<Trace::Event> positions;
    for (const auto& e : m.trace.events)
        if (e.name == "position") positions.push_back(e);
    ASSERT_EQ(positions.size(), 3328u);
    // Entry 0 is applied while the player still reports its start position, before the first tick.
    EXPECT_EQ(positions.front().first, 0);
    EXPECT_EQ(positions.front().second, 64);
    // The last entry follows the 3,327th row (order 51, row 62): the song's last row is never fetched.
    EXPECT_EQ(positions.back().first, 52);
    EXPECT_EQ(positions.back().second, 63);
    EXPECT_EQ(m.pc.vga().mode(), 0x03);
}

// Port accesses as slow as a virtual machine's exits make the timer routine's voice phases take
// milliseconds with interrupts on, and the loop misses retraces (a poll longer than the 2-line retrace
// steps over it): at 100 µs a port, two rows often pass between two reads and the script ends 52 steps
// short of wrapping. The show still ends by itself once the song stops, without keypad 5.
TEST(WholeShow, WithStepsLostToSlowPortsItEndsWhenTheSongStops) {
    DemoMachine m({.directory = program_folder(), .port_cost = machine::microseconds(100)});
    ASSERT_TRUE(m.loaded);
    // The song ends about 616 s in at this cost; keypad 5 long after it ends only a show that hangs.
    const machine::Ticks watchdog = 900 * machine::units_per_second;
    m.pc.keyboard().schedule({{watchdog, 0x4C}});
    ASSERT_EQ(m.run_program(), 0);
    EXPECT_LT(m.pc.now(), watchdog) << "the show ended only by keypad 5, " << machine::to_seconds(m.pc.now())
                                    << " s in";
    EXPECT_LT(m.trace.count("step"), 3328); // steps were lost: the script never wrapped
    std::vector<Trace::Event> positions;
    for (const auto& e : m.trace.events)
        if (e.name == "position") positions.push_back(e);
    ASSERT_FALSE(positions.empty());
    // The last change the loop saw is the stopped song's: order 0, row 64.
    EXPECT_EQ(positions.back().first, 0);
    EXPECT_EQ(positions.back().second, 64);
    const std::string_view closing = data::closing_line;
    EXPECT_TRUE(m.console.printed.ends_with(closing.substr(0, closing.size() - 1))) << m.console.printed;
    EXPECT_EQ(m.pc.vga().mode(), 0x03);
}

struct Fingerprint : machine::AudioSink, machine::VideoSink {
    std::uint64_t audio = 14695981039346656037ull;
    std::uint64_t pictures = 14695981039346656037ull;
    std::uint64_t sample_count = 0;
    int changed_frames = 0;
    static void mix(std::uint64_t& hash, const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const std::uint8_t*>(data)[i]) * 1099511628211ull;
    }
    void samples(machine::Ticks, machine::Rate, std::span<const std::int16_t> stereo) override {
        mix(audio, stereo.data(), stereo.size_bytes());
        sample_count += stereo.size() / 2;
    }
    bool wants_pixels() const override { return true; }
    void frame(const machine::VideoFrame& frame) override {
        if (!frame.changed) return;
        ++changed_frames;
        mix(pictures, &frame.number, sizeof frame.number);
        mix(pictures, frame.rgb.data(), frame.rgb.size());
    }
};

// Golden fingerprints of the card's output and of every changed picture. Two runs that agree catch a run that
// differs from the last; these values catch any change at all. They change only on purpose, and the commit
// that changes one says why.
constexpr std::uint64_t golden_audio = 0x5a158bfac6780e8e;
constexpr std::uint64_t golden_pictures = 0x6e469cf7ac08444d;

TEST(WholeShow, TwoRunsGiveTheGoldenSoundAndPictures) {
    Fingerprint first, second;
    for (Fingerprint* f : {&first, &second}) {
        DemoMachine m({.directory = program_folder()});
        m.pc.attach(f, f, &m.console, &m.trace);
        ASSERT_EQ(m.run_program(), 0);
    }
    EXPECT_GT(first.sample_count, 44'100u * 400);
    EXPECT_GT(first.changed_frames, 3328);
    EXPECT_EQ(first.audio, second.audio);
    EXPECT_EQ(first.pictures, second.pictures);
    EXPECT_EQ(first.audio, golden_audio) << std::hex << first.audio;
    EXPECT_EQ(first.pictures, golden_pictures) << std::hex << first.pictures;
}

} // namespace
} // namespace show::testing

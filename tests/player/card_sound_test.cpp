// The player on the machine's own card model: what comes out of the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hw/gf1_access.h"
#include "player/tables/volume_table.h"
#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;

struct Capture : machine::AudioSink {
    std::vector<int> mono; // left + right
    machine::Rate rate{0, 1};
    void samples(machine::Ticks, machine::Rate chunk_rate, std::span<const std::int16_t> stereo) override {
        rate = chunk_rate;
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
            mono.push_back(stereo[i] + stereo[i + 1]);
    }
};

// One cycle of a cosine, so a note starts at its loudest: a restart without a fade would click.
std::vector<std::uint8_t> cosine_cycle(int length, int amplitude) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            static_cast<std::int8_t>(std::lround(amplitude * std::cos(2 * M_PI * i / length))));
    return data;
}

struct CardRig {
    PlayerRig rig{{.real_card = true, .card_base = 0x240, .dram_kib = 512}};
    Capture capture;
    CardRig() { rig.pc().attach(nullptr, &capture, nullptr, nullptr); }
    void play(const ModuleBuilder& module) {
        rig.detect_and_load(module);
        rig.call(player_set_volume_function, 63);
        rig.call(player_start_function);
    }
    void run_ms(std::uint64_t ms) {
        rig.pc().advance(machine::microseconds(ms * 1000));
        rig.pc().gus()->render_until(rig.pc().now());
    }
    std::uint16_t voice_volume(int voice) {
        hw::Hw& hw = rig.hw();
        hw.cli(); // no voice phase may select another voice between the two accesses
        hw::gf1_select_voice(hw, rig.state().ports, static_cast<std::uint8_t>(voice));
        const std::uint16_t volume =
            hw::gf1_read_word(hw, rig.state().ports, hw::gf1_register::read_current_volume);
        hw.sti();
        return volume;
    }
};

// The card interpolates towards the byte at the loop's end before it wraps, so the cycle is followed by
// its own first word, as a loop that joins smoothly has it.
ModuleBuilder looped_tone(int cycle_bytes, int amplitude) {
    std::vector<std::uint8_t> data = cosine_cycle(cycle_bytes, amplitude);
    data.push_back(data[0]);
    data.push_back(data[1]);
    ModuleBuilder module;
    module.sample(1, {.length_words = static_cast<std::uint16_t>(cycle_bytes / 2 + 1),
                      .volume = 64,
                      .loop_start = 0,
                      .loop_length = static_cast<std::uint16_t>(cycle_bytes / 2),
                      .data = data});
    return module;
}

TEST(CardSound, NoteOfPeriod428PlaysAtTheRateOfItsFrequencyEntry) {
    CardRig card;
    ModuleBuilder module = looped_tone(32, 100);
    module.orders({0}).cell(0, 0, 0, {.sample = 1, .period = 428});
    card.play(module);
    card.run_ms(300);
    card.capture.mono.clear();
    card.run_ms(2000);
    ASSERT_EQ(card.capture.rate, machine::audio_rate);
    // Rising zero crossings, placed between samples by linear interpolation.
    const std::vector<int>& s = card.capture.mono;
    std::vector<double> crossings;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + -s[i - 1] / double(s[i] - s[i - 1]));
    ASSERT_GT(crossings.size(), 400u);
    const double tone_hz = (crossings.size() - 1) * 44100.0 / (crossings.back() - crossings.front());
    const double expected_hz = 194.0 * 44100.0 / 1024.0 / 32.0; // the sample rate over one 32-byte cycle
    EXPECT_NEAR(tone_hz, expected_hz, expected_hz * 0.001);
}

TEST(CardSound, RestartedNotesDoNotClick) {
    CardRig card;
    ModuleBuilder module = looped_tone(64, 120);
    module.orders({0});
    for (int row = 0; row < 32; ++row)
        module.cell(0, row, 0, {.sample = 1, .period = row % 2 ? 428 : 381});
    module.cell(0, 0, 1, {.effect = 0xF, .param = 3});
    card.play(module);
    card.run_ms(1500);
    const std::vector<int>& s = card.capture.mono;
    int peak = 0, step = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        peak = std::max(peak, std::abs(s[i]));
        step = std::max(step, std::abs(s[i] - s[i - 1]));
    }

    ASSERT_GT(peak, 1000);
    // A restart cut in at full volume would jump by about the peak; faded, the largest step is the tone's
    // own plus what one step of the fastest ramp changes.
    EXPECT_LT(step, peak / 4) << "peak " << peak;
}

TEST(CardSound, RampsReachTheirVolumes) {
    CardRig card;
    ModuleBuilder module = looped_tone(32, 100);
    module.orders({0})
        .cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0xC, .param = 0x30})
        .cell(0, 1, 0, {.effect = 0xC, .param = 0x10})
        .cell(0, 2, 0, {.effect = 0xA, .param = 0x0F});
    card.play(module);
    card.run_ms(21 + 100);
    EXPECT_EQ(card.voice_volume(0), volume_table[48 * 63 >> 6]);
    card.run_ms(120);
    EXPECT_EQ(card.voice_volume(0), volume_table[16 * 63 >> 6]);
    card.run_ms(120);
    EXPECT_EQ(card.voice_volume(0), volume_table[0]); // slid down to 0 within the row
}

TEST(CardSound, SilentUntilDetectedAndAfterStop) {
    CardRig card;
    card.run_ms(50);
    EXPECT_TRUE(
        std::all_of(card.capture.mono.begin(), card.capture.mono.end(), [](int v) { return v == 0; }));
    ModuleBuilder module = looped_tone(32, 100);
    module.orders({0}).cell(0, 0, 0, {.sample = 1, .period = 428});
    card.play(module);
    card.run_ms(200);
    EXPECT_TRUE(
        std::any_of(card.capture.mono.begin(), card.capture.mono.end(), [](int v) { return v != 0; }));
    card.rig.call(player_stop_function);
    card.run_ms(10);
    card.capture.mono.clear();
    card.run_ms(100);
    EXPECT_TRUE(
        std::all_of(card.capture.mono.begin(), card.capture.mono.end(), [](int v) { return v == 0; }));
}

} // namespace
} // namespace player_test

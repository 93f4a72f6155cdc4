// What a real Gravis Ultrasound needs from the player beyond what the emulated card checks: voice control
// and ramp control written twice with a delay between, and a DRAM sizing that a card whose missing banks
// mirror bank 0, or a bus that echoes the last byte written, cannot fool.
#include <gtest/gtest.h>

#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;
using Ops = std::vector<std::string>;

bool is_control_write(const std::string& op) {
    return op.starts_with("w8 00=") || op.starts_with("w8 0D=");
}

// Every write of register 0x00 or 0x0D is followed by a delay (six port reads, about 6 µs on the ISA bus,
// more than the SDK's three voice times) and the same write again. Gives the number of such pairs.
int control_write_pairs(const Ops& ops) {
    int pairs = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (!is_control_write(ops[i])) continue;
        const bool twice = i + 2 < ops.size() && ops[i + 1] == "delay" && ops[i + 2] == ops[i];
        EXPECT_TRUE(twice) << "op " << i << ": " << ops[i];
        if (!twice) return -1;
        i += 2;
        ++pairs;
    }
    return pairs;
}

// Channel 0 of four on a card at 0x210, with two samples; the voice plays at volume 0xA000.
struct Phases : RoutineRig {
    Phases() : RoutineRig({.card_base = 0x210}) {
        state.channel_count = 4;
        state.samples.length[1] = 1000;
        state.samples.dram_start[1] = 0x1000;
        state.samples.length[2] = 600;
        state.samples.dram_start[2] = 0x2000;
        ChannelState& channel = state.channels[0];
        channel.sample_number = 2;
        channel.previous_sample = 1;
        channel.sample_start = 0x2000;
        channel.end_offset = 599;
        channel.loop_length = 600;
        channel.voice_mode = 8;
        channel.volume = 40;
        for (int voice = 0; voice < 4; ++voice)
            rig.card().set_voice_register(voice, 0x09, 0xA000);
    }
    Ops both_phases() {
        rig.card().clear_log();
        voice_fade_phase(context);
        voice_start_phase(context);
        return rig.card().ops();
    }
};

Ops player_stop_ops() {
    PlayerRig rig;
    rig.detect_and_load(ModuleBuilder().sample(1, {.length_words = 100}).orders({0}));
    rig.call(player_start_function);
    rig.interrupts(30);
    rig.card().clear_log();
    rig.call(player_stop_function);
    return rig.card().ops();
}

Ops detection_ops() {
    PlayerRig rig;
    rig.call(player_detect_function);
    return rig.card().ops();
}

TEST(RealCardNeeds, EveryWriteOfVoiceAndRampControlComesTwiceWithADelayBetween) {
    const auto phases = [](std::uint16_t trigger, std::uint16_t previous_sample, std::uint16_t start_offset,
                           std::uint16_t previous_volume) {
        Phases p;
        ChannelState& channel = p.state.channels[0];
        channel.trigger = trigger;
        channel.previous_sample = previous_sample;
        channel.start_offset = start_offset;
        channel.previous_volume = previous_volume;
        return p.both_phases();
    };
    // Pairs: the fade's ramp stop and ramp (2); then the stops and starts of the voice, and the new
    // volume's ramp stop and ramp (2).
    const struct {
        const char* name;
        Ops ops;
        int pairs;
    } cases[] = {
        {"note start", phases(trigger_note, 1, 0, 40), 2 + 3 + 2},        // stop, stop after bounds, start
        {"sample change", phases(trigger_sample, 1, 0, 40), 2 + 3 + 2},   // stop, stop, start at once
        {"sample offset", phases(trigger_none, 2, 0x100, 40), 2 + 2 + 2}, // stop, start again
        {"fade (volume change)", phases(trigger_none, 2, 0, 10), 2},      // a ramp to the new volume
        {"player_stop", player_stop_ops(), 14},                           // voice control of 14 voices
        {"detection", detection_ops(), 32 * 2},                           // both registers of 32 voices
    };
    for (const auto& c : cases)
        EXPECT_EQ(control_write_pairs(c.ops), c.pairs) << c.name;
}

TEST(RealCardNeeds, SizingFindsTheFittedMemoryWhateverLiesBeyondIt) {
    using Beyond = FakeGf1::Beyond;
    const struct {
        Beyond beyond;
        const char* name;
    } behaviours[] = {{Beyond::zeros, "reads 0"},
                      {Beyond::mirror_bank_0, "mirrors bank 0"},
                      {Beyond::echo_dram_write, "echoes the last DRAM byte written"},
                      {Beyond::echo_last_written, "echoes the last byte written to the card"}};
    for (const auto& b : behaviours)
        for (const std::uint32_t kib : {256u, 512u, 768u, 1024u}) {
            PlayerRig rig({.card_base = 0x220, .dram_kib = kib});
            rig.card().beyond = b.beyond;
            const PlayerResult result = rig.call(player_detect_function);
            ASSERT_FALSE(result.carry);
            EXPECT_EQ(result.value, kib * 1024) << b.name << ", " << kib << " KiB";
        }
}

} // namespace
} // namespace player_test

// Finding the card and sizing its DRAM, against a recording stand-in on the port bus.
#include <gtest/gtest.h>

#include "player_test_support.h"

namespace player_test {
namespace {

using namespace player;

TEST(CardDetection, FindsTheCardAtEveryBasePortAndSizesItsDram) {
    for (std::uint16_t base = 0x210; base <= 0x260; base = static_cast<std::uint16_t>(base + 0x10))
        for (std::uint32_t kib : {256u, 512u, 768u, 1024u}) {
            PlayerRig rig({.card_base = base, .dram_kib = kib});
            const PlayerResult result = rig.call(player_detect_function);
            ASSERT_FALSE(result.carry) << std::hex << base;
            EXPECT_EQ(result.value, kib * 1024) << std::hex << base << std::dec << " " << kib;
            EXPECT_EQ(rig.state().dram_size, kib * 1024);
            const hw::Gf1Ports& ports = rig.state().ports;
            EXPECT_EQ(ports.base_port, base);
            EXPECT_EQ(ports.irq_status_port, base + 0x6);
            EXPECT_EQ(ports.voice_select_port, base + 0x102);
            EXPECT_EQ(ports.register_select_port, base + 0x103);
            EXPECT_EQ(ports.data_low_port, base + 0x104);
            EXPECT_EQ(ports.data_high_port, base + 0x105);
            EXPECT_EQ(ports.dram_port, base + 0x107);
        }
}

TEST(CardDetection, ProbesEarlierCandidatesFirst) {
    PlayerRig rig({.card_base = 0x240});
    // Silent recorders where no card answers: the dumb bus gives 0xFF, and so do they.
    FakeGf1 empty_210(0x210, 0), empty_220(0x220, 0), empty_230(0x230, 0);
    for (FakeGf1* empty : {&empty_210, &empty_220, &empty_230})
        empty->attach(rig.pc().bus());
    ASSERT_FALSE(rig.call(player_detect_function).carry);
    const std::vector<std::string> probe{"w8 4C=00",    "delay",    "delay",   "w8 4C=01", "delay", "delay",
                                         "w16 43=0000", "w8 44=00", "dram=AA", "delay",    "dram?"};
    for (FakeGf1* empty : {&empty_210, &empty_220, &empty_230})
        EXPECT_EQ(empty->ops(), probe);
    const std::vector<std::string> found = rig.card().ops();
    ASSERT_GE(found.size(), probe.size());
    EXPECT_EQ(
        std::vector<std::string>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(probe.size())),
        probe);
}

TEST(CardDetection, SetsUpTheCardItFound) {
    PlayerRig rig({.card_base = 0x220, .dram_kib = 512});
    ASSERT_FALSE(rig.call(player_detect_function).carry);
    FakeGf1& card = rig.card();
    EXPECT_EQ(card.global_register(0x0E) >> 8, 0xCD);
    EXPECT_EQ(card.global_register(0x4C) >> 8, 0x07);
    EXPECT_EQ(card.mix_control(), 0x00);
    for (int voice = 0; voice < 32; ++voice) {
        EXPECT_EQ(card.voice_register(voice, 0x00) >> 8, 3) << voice;
        EXPECT_EQ(card.voice_register(voice, 0x0D) >> 8, 3) << voice;
        EXPECT_EQ(card.voice_register(voice, 0x06) >> 8, voice < 14 ? 0x3F : 0) << voice;
        EXPECT_EQ(card.voice_register(voice, 0x09), voice < 14 ? 0x6D60 : 0) << voice;
    }
    // The voices are stopped from 31 down to 0, and the pending interrupts are read away twice.
    const std::vector<std::string> selects = only(card.ops(), "v ");
    ASSERT_EQ(selects.size(), 32u + 14u);
    EXPECT_EQ(selects.front(), "v 31");
    EXPECT_EQ(selects[31], "v 0");
    EXPECT_EQ(only(card.ops(), "irq?").size(), 2u);
    // The probe leaves 0xAA at address 0; the sizing leaves its own two bytes at the start of every other
    // quarter that exists. The sample upload writes over them from address 0 on.
    EXPECT_EQ(card.dram(0), 0xAA);
    EXPECT_EQ(card.dram(262144), 0x54);
    EXPECT_EQ(card.dram(262145), 0xAB);
}

TEST(CardDetection, FailsWithoutACardAndAgainFromPort270) {
    PlayerRig rig({.fake_card = false});
    EXPECT_TRUE(rig.call(player_detect_function).carry);
    EXPECT_EQ(rig.state().ports.base_port, 0x270);
    EXPECT_EQ(rig.state().ports.dram_port, 0x317); // the derived ports keep their earlier values

    FakeGf1 at_270(0x270, 0);
    at_270.attach(rig.pc().bus());
    EXPECT_TRUE(rig.call(player_detect_function).carry);
    EXPECT_EQ(only(at_270.ops(), "w8 4C").size(), 2u); // one probe there, then it gives up
    EXPECT_EQ(rig.state().ports.base_port, 0x280);
}

} // namespace
} // namespace player_test

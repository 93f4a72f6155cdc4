// The card as the program's port accesses see it: registers, DRAM, output rate, gating and IRQ flags.
#include <algorithm>

#include "tests/gf1/gf1_test_support.h"

namespace gf1_test {
namespace {

using CardPorts = Gf1Test;

// One register round trip: how the value goes in (byte or word), how it is read back, and what the
// chip returns. Where `expected` differs from `value`, the chip dropped bits. For example, loop
// start low 0x8A3F reads back as 0x8A20 because the low five bits are cleared.
struct ReadBackCase {
    const char* what;
    std::uint8_t reg;
    bool word_write;
    std::uint16_t value;
    bool word_read;
    std::uint16_t expected;
};

TEST_F(CardPorts, RegistersReadBackAsTheChipKeepsThem) {
    const ReadBackCase cases[] = {
        {"voice control", voice_control, false, 0x08, false, 0x08},
        {"frequency", frequency, true, 0x1234, true, 0x1234},
        {"loop start high keeps 13 bits", loop_start, true, 0xFFFF, true, 0x1FFF},
        {"loop start low keeps 4 fraction bits", loop_start + 1, true, 0x8A3F, true, 0x8A20},
        {"end low keeps 4 fraction bits", end + 1, true, 0xFFFF, true, 0xFFE0},
        {"position low keeps 9 fraction bits", position + 1, true, 0x8A3F, true, 0x8A3F},
        {"position high keeps 13 bits", position, true, 0xFFFF, true, 0x1FFF},
        {"ramp rate", ramp_rate, false, 0x3F, false, 0x3F},
        {"ramp start", ramp_start, false, 0x6D, false, 0x6D},
        {"ramp end", ramp_end, false, 0xDF, false, 0xDF},
        {"volume high byte at 0x89", volume, true, 0xDFC0, false, 0xDF},
        {"volume word", volume, true, 0xDFC0, true, 0xDFC0},
        {"pan", pan, false, 0x0B, false, 0x0B},
        {"ramp control", ramp_control, false, 0x40, false, 0x40},
        {"active voices", active_voices, false, 0xCD, false, 0xCD},
    };
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Voice registers are kept per voice, so the write and the read must address the same
        // voice. Voice 9 is chosen here; any voice would do.
        select_voice(9);
        if (c.word_write)
            write_word(c.reg, c.value);
        else
            write_byte(c.reg, static_cast<std::uint8_t>(c.value));
        // Setting bit 7 (`read` = 0x80) turns a register number into its read form. For example,
        // frequency 0x01 is read at 0x81.
        const std::uint8_t read_reg = static_cast<std::uint8_t>(read | c.reg);
        EXPECT_EQ(c.word_read ? read_word(read_reg) : read_byte(read_reg), c.expected);
    }
}

TEST_F(CardPorts, EachVoiceKeepsItsOwnRegisters) {
    for (std::uint8_t v = 0; v < 32; ++v) {
        select_voice(v);
        // Each voice gets its own value, 0x100 + v, so a voice reading another voice's register
        // would fail the check below.
        write_word(frequency, static_cast<std::uint16_t>(0x100 + v));
    }
    for (std::uint8_t v = 0; v < 32; ++v) {
        select_voice(v);
        // Port base + 0x102 reads back the voice selected just before.
        EXPECT_EQ(card.read8(base + 0x102), v);
        EXPECT_EQ(read_word(read | frequency), 0x100 + v) << "voice " << int(v);
    }
}

// A byte at data low waits for the high byte; the register takes both together.
TEST_F(CardPorts, DataLowByteCommitsWithTheHighByte) {
    write_word(frequency, 0x0400);
    // Only the low byte is written, so it stays pending. The register still holds 0x0400 until a
    // high byte arrives.
    write_low_byte(frequency, 0x34);
    EXPECT_EQ(read_word(read | frequency), 0x0400);
    // The register is selected at base + 0x103 and the high byte is sent straight to base + 0x105,
    // without the helper. The pending 0x34 joins the 0x12 written next, giving 0x1234.
    card.write8(base + 0x103, frequency);
    card.write8(base + 0x105, 0x12);
    EXPECT_EQ(read_word(read | frequency), 0x1234);

    write_word(volume, 0xDFC0);
    write_low_byte(volume, 0);
    // A pending low byte of 0 leaves the high byte at 0xDF, since nothing has been committed yet.
    EXPECT_EQ(read_byte(read | volume), 0xDF);
}

TEST_F(CardPorts, AddressPairsCarryTheProgramsAddresses) {
    for (const std::uint32_t address : {0x00000u, 0x12345u, 0x3FFFFu, 0x80001u, 0xFFFFFu}) {
        // The player's form: low register (A × 512) mod 65,536, then high register (A >> 7) mod 65,536.
        write_word(position + 1, static_cast<std::uint16_t>(address * 512));
        write_word(position, static_cast<std::uint16_t>(address >> 7));
        const std::uint32_t high = read_word(read | position);
        const std::uint32_t low = read_word(read | (position + 1));
        // For 0x12345, the low word is 0x8A00 and the high word is 0x246. Then 0x246 × 65536 +
        // 0x8A00 = 0x2468A00, and shifting right by 9 gives 0x12345 back. For 0xFFFFF, the high
        // word is 0x1FFF, which fits the 13 bits the register keeps.
        EXPECT_EQ((high * 65536 + low) >> 9, address);
    }
}

class DramSizes : public Gf1Test, public ::testing::WithParamInterface<std::uint32_t> {
  protected:
    // The parameter is the fitted DRAM in KiB and goes straight to the card's constructor.
    DramSizes() : Gf1Test(GetParam()) {}
};

TEST_P(DramSizes, FittedBanksKeepBytesAndMissingOnesReadZero) {
    const std::uint32_t fitted = GetParam() * 1024;
    EXPECT_EQ(card.dram_bytes(), fitted);
    for (std::uint32_t bank = 0; bank < 4; ++bank) {
        for (const std::uint32_t offset : {0x00000u, 0x1234Fu, 0x3FFFFu}) {
            // Each bank is 0x40000 bytes (256 KiB). With 512 KiB fitted, banks 0 and 1 keep the
            // 0xAA written to them, while banks 2 and 3 read zero.
            const std::uint32_t address = bank * 0x40000 + offset;
            poke(address, 0xAA);
            EXPECT_EQ(peek(address), address < fitted ? 0xAA : 0x00) << std::hex << address;
        }
    }
}

// The four sizes are one to four fitted banks.
INSTANTIATE_TEST_SUITE_P(Gf1, DramSizes, ::testing::Values(256u, 512u, 768u, 1024u));

struct RateCase {
    std::uint8_t active_voices_value;
    std::uint32_t voices;
    machine::Rate rate;
    // The expected count is the rate times two, rounded down. At 32 voices, 19,293.75 Hz gives
    // 38,587.5, so the test expects 38,587.
    std::size_t frames_in_two_seconds;
};

class OutputRate : public Gf1Test, public ::testing::WithParamInterface<RateCase> {};

TEST_P(OutputRate, FollowsTheActiveVoicesAndStaysContinuous) {
    const RateCase& c = GetParam();
    // The value is 0xC0 plus the voice count minus one: 0xCD gives 14 voices and 0xDF gives 32.
    write_byte(active_voices, c.active_voices_value);
    run_to(2 * machine::units_per_second);

    EXPECT_EQ(card.active_voices(), c.voices);
    EXPECT_EQ(sink.frames(), c.frames_in_two_seconds);
    Ticks expected_time = 0;
    std::size_t frames = 0;
    for (const CollectingSink::Chunk& chunk : sink.chunks) {
        EXPECT_EQ(chunk.rate, c.rate);
        EXPECT_LE(chunk.frames, machine::Gf1Card::block_frames);
        // Each chunk's time must be the time of the frames already delivered, so chunks neither
        // gap nor overlap.
        EXPECT_EQ(chunk.time, expected_time); // no gap, no overlap
        frames += chunk.frames;
        // The time is taken from the running frame total rather than summed per chunk. This way a
        // fractional rate such as 617,400 / 16 cannot drift.
        expected_time = card.output_rate().time_of(frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Gf1, OutputRate,
                         ::testing::Values(RateCase{0xCD, 14, {44'100, 1}, 88200},
                                           RateCase{0xCF, 16, {617'400, 16}, 77175}, // 38,587.5 Hz
                                           RateCase{0xD3, 20, {30'870, 1}, 61740},
                                           RateCase{0xDF, 32, {617'400, 32}, 38587}, // 19,293.75 Hz
                                           RateCase{
                                               0xC5, 14, {44'100, 1}, 88200})); // fewer than 14 run as 14

// The sample in progress when N changes is the first at the new rate.
TEST_F(CardPorts, ChangingActiveVoicesMidStreamKeepsTheStreamContinuous) {
    run_to(machine::units_per_second);
    // Writing 0xDB sets 28 voices, for example: 0xDB − 0xC0 + 1 = 28.
    write_byte(active_voices, 0xDB); // 28 voices: 22,050 Hz
    run_to(2 * machine::units_per_second);
    // This is one second at 44,100 Hz followed by one second at 22,050 Hz. Any frame lost or
    // repeated at the switch changes the total.
    ASSERT_EQ(sink.frames(), 44100u + 22050u);
    const CollectingSink::Chunk& last = sink.chunks.back();
    EXPECT_EQ(last.rate, (machine::Rate{22'050, 1}));
    // The last chunk must end exactly at two seconds, so the switch moved the stream's clock by
    // nothing.
    EXPECT_EQ(last.time + last.frames * (machine::units_per_second / 22050), 2 * machine::units_per_second);
}

struct GateCase {
    const char* what;
    // These values are written to the reset register, in order, before the mix control is set.
    std::vector<std::uint8_t> reset_writes;
    std::uint8_t mix;
    bool sounds;
};

class Gating : public Gf1Test, public ::testing::WithParamInterface<GateCase> {};

TEST_P(Gating, SilencesTheOutputUnlessRunningWithDacAndLineOut) {
    const GateCase& c = GetParam();
    upload(0, sine_period(64, 120));
    play(0, at(0), at(0), at(64), 0x0400, 0x08, 0xF000);
    for (const std::uint8_t value : c.reset_writes)
        write_byte(reset, value);
    // The mix control is written to the base port itself, not through a register.
    card.write8(base, c.mix);
    run_to_frame(1000);

    ASSERT_EQ(sink.frames(), 1000u);
    // Any nonzero sample in the 1000 frames counts as sound.
    const bool any =
        std::any_of(sink.stereo.begin(), sink.stereo.end(), [](std::int16_t s) { return s != 0; });
    EXPECT_EQ(any, c.sounds) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Gf1, Gating,
                         ::testing::Values(GateCase{"running, DAC on, line out on", {0, 1, 7}, 0x00, true},
                                           GateCase{"line in off only", {0, 1, 3}, 0x01, true},
                                           GateCase{"DAC off", {0, 1, 5}, 0x00, false},
                                           GateCase{"line out off", {0, 1, 7}, 0x02, false},
                                           GateCase{"mix control at power-on", {0, 1, 7}, 0x0B, false},
                                           GateCase{"held in reset", {0}, 0x00, false},
                                           GateCase{
                                               "leaving reset drops the DAC enable", {0, 7}, 0x00, false}));

TEST_F(CardPorts, EndAndRampIrqsAreFlaggedAndTakenByTheSourceRead) {
    power_up();
    // At fc 0x0400 the voice steps one byte per sample, so it reaches its end at byte 10 within
    // the 20 frames run below.
    play(3, at(0), at(0), at(10), 0x0400, 0x20); // one-shot, wavetable IRQ on
    select_voice(5);
    write_word(volume, 0x4000);
    write_byte(ramp_start, 0x40);
    write_byte(ramp_end, 0x48);
    write_byte(ramp_rate, 0x3F);
    // From 0x400 to 0x480 in 12-bit units is 128, and steps of 0x3F cover it in three samples.
    write_byte(ramp_control, 0x20); // up, ramp IRQ on
    // The status port reads 0x00 while no IRQ is pending.
    EXPECT_EQ(card.read8(base + 0x006), 0x00);
    // With nothing pending, the source reads 0xE0: bits 7 and 6 are high and the voice number is
    // 0.
    EXPECT_EQ(read_byte(irq_source), 0xE0);

    run_to_frame(20);
    // Port base + 0x006 now shows 0x60, with both kinds of IRQ pending.
    EXPECT_EQ(card.read8(base + 0x006), 0x60);
    select_voice(3);
    EXPECT_EQ(read_byte(read | voice_control) & 0x81, 0x81); // stopped, IRQ pending
    // Each source read takes one pending IRQ. 0x63 has bit 6 set, bit 7 clear and voice 3 in the
    // low bits.
    EXPECT_EQ(read_byte(irq_source), 0x63);                  // voice 3: wavetable IRQ (bit 7 low)
    EXPECT_EQ(read_byte(irq_source), 0xA5);                  // voice 5: ramp IRQ (bit 6 low)
    EXPECT_EQ(read_byte(irq_source), 0xE0);
    // Once both IRQs are taken, the status port returns to 0x00.
    EXPECT_EQ(card.read8(base + 0x006), 0x00);
}

TEST_F(CardPorts, DelayReadsAndUnmodelledPortsAreHarmless) {
    power_up();
    write_word(frequency, 0x1234);
    for (int i = 0; i < 6; ++i)
        card.read8(base);
    for (std::uint16_t p = 0x008; p <= 0x00F; ++p)
        card.write8(static_cast<std::uint16_t>(base + p), 0x55);
    EXPECT_EQ(read_word(read | frequency), 0x1234);
    // The reset register still reads 0x07, as `power_up` left it.
    EXPECT_EQ(read_byte(reset), 0x07);
}

} // namespace
} // namespace gf1_test

// The register map has one home (formats/gf1_registers.h); the values the player writes into the control
// registers (hw/gf1_access.h) and the bits the chip reads from them (machine/gf1/gf1_registers.h) are
// written apart on purpose, each in its own words; here they are held to the same numbers.
#include <gtest/gtest.h>

#include "hw/gf1_access.h"
#include "machine/gf1/gf1_registers.h"

namespace {

static_assert(hw::gf1_voice_control::stop == machine::gf1::VoiceControl::halted);
static_assert(hw::gf1_voice_control::loop == machine::gf1::VoiceControl::loop);
static_assert(hw::gf1_ramp_control::stop == machine::gf1::RampControl::halted);
static_assert(hw::gf1_ramp_control::down == machine::gf1::RampControl::down);
static_assert(hw::gf1_ramp_control::ended == machine::gf1::RampControl::stopped);
static_assert(hw::gf1_reset::run == machine::gf1::ResetControl::run);
static_assert(hw::gf1_reset::run_dac_interrupts == machine::gf1::ResetControl::mask);
static_assert(hw::gf1_mix_control::line_out_off == machine::gf1::MixControl::line_out_off);
static_assert(hw::gf1_mix_control::line_in_off == machine::gf1::MixControl::line_in_off);

// The checks above are made by the compiler; this names them in the test list.
TEST(Gf1RegisterViews, DriverAndChipAgreeOnEveryControlValue) {
    SUCCEED();
}

} // namespace

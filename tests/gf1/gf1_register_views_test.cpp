// The player's view of the GF1's registers (hw/gf1_access.h) and the chip's own (machine/gf1_registers.h)
// are written apart on purpose, each in its own words; here they are held to the same numbers.
#include <gtest/gtest.h>

#include "hw/gf1_access.h"
#include "machine/gf1/gf1_registers.h"

namespace {

namespace driver = hw::gf1_register;
namespace chip = machine::gf1::reg;

static_assert(driver::voice_control == chip::voice_control);
static_assert(driver::frequency_control == chip::frequency);
static_assert(driver::loop_start_high == chip::loop_start_high);
static_assert(driver::loop_start_low == chip::loop_start_low);
static_assert(driver::end_high == chip::end_high);
static_assert(driver::end_low == chip::end_low);
static_assert(driver::ramp_rate == chip::ramp_rate);
static_assert(driver::ramp_start == chip::ramp_start);
static_assert(driver::ramp_end == chip::ramp_end);
static_assert(driver::current_volume == chip::volume);
static_assert(driver::position_high == chip::position_high);
static_assert(driver::position_low == chip::position_low);
static_assert(driver::pan_position == chip::pan);
static_assert(driver::ramp_control == chip::ramp_control);
static_assert(driver::active_voices == chip::active_voices);
static_assert(driver::dma_control == chip::dma_control);
static_assert(driver::dram_address_low == chip::dram_address_low);
static_assert(driver::dram_address_high == chip::dram_address_high);
static_assert(driver::timer_control == chip::timer_control);
static_assert(driver::sampling_control == chip::sampling_control);
static_assert(driver::reset == chip::reset);
static_assert(driver::read_current_volume == (chip::read | chip::volume));
static_assert(driver::read_position_high == (chip::read | chip::position_high));
static_assert(driver::read_position_low == (chip::read | chip::position_low));
static_assert(driver::read_ramp_control == (chip::read | chip::ramp_control));
static_assert(driver::irq_source == chip::irq_source);

static_assert(hw::gf1_voice_control::stop == machine::gf1::VoiceControl::halted);
static_assert(hw::gf1_voice_control::loop == machine::gf1::VoiceControl::loop);
static_assert(hw::gf1_ramp_control::stop == machine::gf1::RampControl::halted);
static_assert(hw::gf1_ramp_control::down == machine::gf1::RampControl::down);
static_assert(hw::gf1_ramp_control::ended == machine::gf1::RampControl::stopped);
static_assert(hw::gf1_reset::run == machine::gf1::ResetControl::run);
static_assert(hw::gf1_reset::run_dac_interrupts == machine::gf1::ResetControl::mask);
static_assert(hw::gf1_mix_control::line_out_off == machine::gf1::MixControl::line_out_off);
static_assert(hw::gf1_mix_control::line_in_off == machine::gf1::MixControl::line_in_off);

constexpr hw::Gf1Ports ports = hw::gf1_ports_at(0x240);
static_assert(ports.irq_status_port == 0x240 + machine::gf1::port::irq_status);
static_assert(ports.voice_select_port == 0x240 + machine::gf1::port::voice_select);
static_assert(ports.register_select_port == 0x240 + machine::gf1::port::register_select);
static_assert(ports.data_low_port == 0x240 + machine::gf1::port::data_low);
static_assert(ports.data_high_port == 0x240 + machine::gf1::port::data_high);
static_assert(ports.dram_port == 0x240 + machine::gf1::port::dram_data);

// The checks above are made by the compiler; this names them in the test list.
TEST(Gf1RegisterViews, DriverAndChipAgreeOnEveryNumber) {
    SUCCEED();
}

} // namespace

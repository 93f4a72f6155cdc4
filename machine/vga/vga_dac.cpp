// The DAC: 256 entries of three 6-bit values. Writes and reads each keep their own position, so a
// program may read one entry and write another without the two walks disturbing each other.
#include "machine/vga/vga_adapter.h"
#include "machine/vga/vga_modes.h"

namespace machine {

namespace {

// hw: the VGA's power-on table: the 16 colours, a 16-step grey ramp, then nine 24-step walks round the
// hue circle (three intensities × three saturations), then eight blacks. Each walk is described by the
// five levels a component takes between its low and high value.
constexpr std::array<std::uint8_t, 16> grey_ramp = {0,  5,  8,  11, 14, 17, 20, 24,
                                                    28, 32, 36, 40, 45, 50, 56, 63};
constexpr std::array<std::array<std::uint8_t, 5>, 9> hue_walk_levels = {{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

constexpr std::array<DacColour, 256> power_on_palette() {
    std::array<DacColour, 256> table{};
    for (int i = 0; i < 16; ++i)
        table[i] = {vga_standard_colours[i][0], vga_standard_colours[i][1], vga_standard_colours[i][2]};
    for (int i = 0; i < 16; ++i)
        table[16 + i] = {grey_ramp[i], grey_ramp[i], grey_ramp[i]};
    int entry = 32;
    for (const auto& l : hue_walk_levels) {
        // Blue → magenta → red → yellow → green → cyan → back towards blue, four steps per leg.
        for (int s = 0; s < 4; ++s)
            table[entry++] = {l[s], l[0], l[4]};
        for (int s = 0; s < 4; ++s)
            table[entry++] = {l[4], l[0], l[4 - s]};
        for (int s = 0; s < 4; ++s)
            table[entry++] = {l[4], l[s], l[0]};
        for (int s = 0; s < 4; ++s)
            table[entry++] = {l[4 - s], l[4], l[0]};
        for (int s = 0; s < 4; ++s)
            table[entry++] = {l[0], l[4], l[s]};
        for (int s = 0; s < 4; ++s)
            table[entry++] = {l[0], l[4 - s], l[4]};
    }
    return table; // 248..255 stay black
}

constexpr std::array<DacColour, 256> power_on_dac = power_on_palette();
static_assert(power_on_dac[36].red == 63 && power_on_dac[36].green == 0 && power_on_dac[36].blue == 63);
static_assert(power_on_dac[247].red == 11 && power_on_dac[247].green == 12 && power_on_dac[247].blue == 16);

} // namespace

void VgaAdapter::load_default_dac() {
    // The mode's 16 colours go where its attribute palette points; the rest keep the power-on ramps.
    dac_ = power_on_dac;
    for (int colour = 0; colour < 16; ++colour) {
        const auto& c = vga_standard_colours[colour];
        dac_[info_->attribute_palette[colour]] = {c[0], c[1], c[2]};
    }
    dac_dirty_ = true;
}

std::uint8_t VgaAdapter::dac_data_read() {
    const DacColour& c = dac_[dac_read_index_];
    const std::uint8_t value = dac_read_component_ == 0 ? c.red : dac_read_component_ == 1 ? c.green : c.blue;
    if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_; // wraps 255 → 0
    }
    return value;
}

void VgaAdapter::dac_data_write(std::uint8_t value) {
    dac_pending_[dac_write_component_] = value & 0x3F;
    if (++dac_write_component_ < 3) return;
    dac_write_component_ = 0;
    // hw: the entry changes only when its blue value arrives.
    DacColour& c = dac_[dac_write_index_];
    const DacColour next{dac_pending_[0], dac_pending_[1], dac_pending_[2]};
    if (dac_shown_[dac_write_index_] && (c.red != next.red || c.green != next.green || c.blue != next.blue))
        dac_dirty_ = true;
    c = next;
    ++dac_write_index_;
}

} // namespace machine

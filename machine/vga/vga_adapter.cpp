// The adapter as a whole: the mode table, mode setting and the port decoding. Each functional unit
// (sequencer, CRTC, DAC, timing, display memory, composition) keeps its behaviour in a file of its own.
#include "machine/vga/vga_adapter.h"

#include "machine/vga/vga_modes.h"

namespace machine {

namespace {

constexpr std::array<std::uint8_t, 16> ega_attribute_palette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// hw: the 200-line 16-colour modes keep the CGA-compatible palette, bright colours at 0x10..0x17.
constexpr std::array<std::uint8_t, 16> cga_attribute_palette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

// hw: 720-dot text uses the 28.322 MHz clock over 900 dots for the 70 Hz line rate of 400-line timing;
// 12h runs 800 × 525, 59.94 Hz.
constexpr Rate rate_70hz = vga_70hz_refresh;
constexpr Rate rate_60hz{5'994, 100};

const std::array<VgaModeInfo, 3> mode_table = {{
    {.number = 0x03,
     .text = true,
     .vga_only = false,
     .width = 720,
     .height = 400,
     .units_per_row = 80,
     .rows = 25,
     .address_mask = 0x3FFF,
     .frame_rate = rate_70hz,
     .lines_per_frame = 449,
     .attribute_palette = ega_attribute_palette,
     .misc_output = 0x67,
     .clocking_mode = 0x00,
     .memory_mode = 0x02,
     .map_mask = 0x03,
     .bios_columns = 80,
     .bios_rows = 25,
     .bios_page_size = 0x1000,
     .bios_char_height = 16},
    // differs: an EGA sets 0Dh too, but the adapter we model without a VGA is only there to fail the
    // program's VGA check, so it offers the text mode alone.
    {.number = 0x0D,
     .text = false,
     .vga_only = true,
     .width = 320,
     .height = 200,
     .units_per_row = 40,
     .rows = 200,
     .address_mask = 0xFFFF,
     .frame_rate = rate_70hz,
     .lines_per_frame = 449,
     .attribute_palette = cga_attribute_palette,
     .misc_output = 0x63,
     .clocking_mode = 0x09,
     .memory_mode = 0x06,
     .map_mask = 0x0F,
     .bios_columns = 40,
     .bios_rows = 25,
     .bios_page_size = 0x2000,
     .bios_char_height = 8},
    {.number = 0x12,
     .text = false,
     .vga_only = true,
     .width = 640,
     .height = 480,
     .units_per_row = 80,
     .rows = 480,
     .address_mask = 0xFFFF,
     .frame_rate = rate_60hz,
     .lines_per_frame = 525,
     .attribute_palette = ega_attribute_palette,
     .misc_output = 0xE3,
     .clocking_mode = 0x01,
     .memory_mode = 0x06,
     .map_mask = 0x0F,
     .bios_columns = 80,
     .bios_rows = 30,
     .bios_page_size = 0xA000,
     .bios_char_height = 16},
}};

} // namespace

const VgaModeInfo* find_vga_mode(std::uint8_t number) {
    for (const auto& info : mode_table)
        if (info.number == number) return &info;
    return nullptr;
}

VgaAdapter::VgaAdapter(const Clock& clock, bool vga) : clock_(clock), vga_(vga) {
    reset();
}

void VgaAdapter::reset() {
    frame_number_ = 0;
    segments_.clear();
    frame_handed_ = false;
    sequencer_index_ = graphics_index_ = crtc_index_ = 0;
    dac_read_index_ = dac_read_component_ = dac_write_index_ = dac_write_component_ = 0;
    dac_last_set_read_ = false;
    load_mode(*find_vga_mode(0x03), true);
}

void VgaAdapter::attach(PortBus& bus) {
    bus.claim_range(0x3C0, 0x10, this);
    bus.claim(0x3D4, this);
    bus.claim(0x3D5, this);
    bus.claim(0x3DA, this);
}

bool VgaAdapter::set_mode(std::uint8_t mode) {
    const VgaModeInfo* info = find_vga_mode(mode & 0x7F);
    if (!info || (info->vga_only && !vga_)) return false;
    load_mode(*info, (mode & 0x80) == 0);
    return true;
}

void VgaAdapter::load_mode(const VgaModeInfo& info, bool clear_memory) {
    info_ = &info;
    mode_ = info.number;
    if (clear_memory) {
        // hw: the BIOS blanks a text screen with spaces in attribute 07h; graphics memory with zeros.
        planes_[0].fill(info.text ? 0x20 : 0x00);
        planes_[1].fill(info.text ? 0x07 : 0x00);
        planes_[2].fill(0);
        planes_[3].fill(0);
    }
    sequencer_ = {0x03, info.clocking_mode, info.map_mask, 0x00, info.memory_mode};
    graphics_ = {};
    graphics_[5] = info.text ? 0x10 : 0x00;
    graphics_[6] = info.text ? 0x0E : 0x05;
    graphics_[7] = 0x0F;
    graphics_[8] = 0xFF;
    crtc_ = {};
    latched_start_ = 0;
    dac_shown_.fill(false);
    for (std::uint8_t entry : info.attribute_palette)
        dac_shown_[entry] = true;
    load_default_dac();
    memory_dirty_ = true;
    restart_timing();
}

std::uint8_t VgaAdapter::read8(std::uint16_t port) {
    switch (port) {
    case 0x3C4:
        return sequencer_index_;
    case 0x3C5:
        return sequencer_read();
    case 0x3C6:
        return 0xFF; // pixel mask: all bits pass
    case 0x3C7:
        return dac_last_set_read_ ? 0x03 : 0x00;
    case 0x3C8:
        return dac_write_index_;
    case 0x3C9:
        return dac_data_read();
    case 0x3CA:
        return 0x00; // feature control
    case 0x3CC:
        return info_->misc_output;
    case 0x3CE:
        return graphics_index_;
    case 0x3CF:
        return graphics_index_ < graphics_.size() ? graphics_[graphics_index_] : 0xFF;
    case 0x3D4:
        return crtc_index_;
    case 0x3D5:
        return crtc_read();
    case 0x3DA:
        return input_status();
    default:
        return 0xFF;
    }
}

void VgaAdapter::write8(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x3C4:
        sequencer_index_ = value;
        break;
    case 0x3C5:
        sequencer_write(value);
        break;
    case 0x3C7:
        dac_read_index_ = value;
        dac_read_component_ = 0;
        dac_last_set_read_ = true;
        break;
    case 0x3C8:
        dac_write_index_ = value;
        dac_write_component_ = 0;
        dac_last_set_read_ = false;
        break;
    case 0x3C9:
        dac_data_write(value);
        break;
    case 0x3CE:
        graphics_index_ = value;
        break;
    case 0x3CF:
        // differs: the graphics controller's registers read back, but stores always behave as in write
        // mode 0 with the defaults; nothing we run programs it.
        if (graphics_index_ < graphics_.size()) graphics_[graphics_index_] = value;
        break;
    case 0x3D4:
        crtc_index_ = value;
        break;
    case 0x3D5:
        crtc_write(value);
        break;
    default:
        break; // attribute controller, misc output, pixel mask: accepted, without effect
    }
}

Ticks VgaAdapter::stable_until(std::uint16_t port) const {
    // Only the retrace bit changes by itself; every other register waits for a write (or, for the DAC
    // data port, moves with each read), so only 0x3DA may be skipped over.
    return port == 0x3DA ? next_event_ : 0;
}

} // namespace machine

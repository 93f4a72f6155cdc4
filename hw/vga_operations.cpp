#include "hw/vga_operations.h"

namespace hw {

void wait_retrace_end(Hw& hw) {
    while (hw.in8(vga_input_status_port) & vga_retrace_bit) {
    }
}

void wait_retrace_start(Hw& hw) {
    wait_retrace_end(hw);
    while (!(hw.in8(vga_input_status_port) & vga_retrace_bit)) {
    }
}

void set_start_address(Hw& hw, std::uint16_t address) {
    hw.out16(vga_crtc_index_port, static_cast<std::uint16_t>((address & 0xFF00) | 0x0C));
    hw.out16(vga_crtc_index_port, static_cast<std::uint16_t>((address & 0x00FF) << 8 | 0x0D));
}

void select_plane(Hw& hw, std::uint8_t map_mask) {
    hw.out16(vga_sequencer_index_port, static_cast<std::uint16_t>(map_mask << 8 | 0x02));
}

} // namespace hw

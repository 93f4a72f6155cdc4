#pragma once
// The display-adapter operations the demo uses, written as the program issues them: the retrace wait,
// the CRTC start address, the sequencer map mask and the DAC indexes and data.
#include <cstdint>

#include "hw/hw.h"

namespace hw {

inline constexpr std::uint16_t vga_input_status_port = 0x3DA;
inline constexpr std::uint16_t vga_crtc_index_port = 0x3D4;
inline constexpr std::uint16_t vga_sequencer_index_port = 0x3C4;
inline constexpr std::uint16_t vga_dac_read_index_port = 0x3C7;
inline constexpr std::uint16_t vga_dac_write_index_port = 0x3C8;
inline constexpr std::uint16_t vga_dac_data_port = 0x3C9;
inline constexpr std::uint8_t vga_retrace_bit = 0x08;

// Waits out a retrace in progress, then waits for the next one to begin. No time-out.
void wait_retrace_start(Hw& hw);
// Waits while a retrace is in progress (the show loop's first step).
void wait_retrace_end(Hw& hw);
// CRTC 0x0C (high byte) then 0x0D (low byte), each as one 16-bit write: index low, value high.
void set_start_address(Hw& hw, std::uint16_t address);
// Sequencer index 2, the map mask, as one 16-bit write.
void select_plane(Hw& hw, std::uint8_t map_mask);

} // namespace hw

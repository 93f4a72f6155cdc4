#pragma once
// The video part of the BIOS: set mode (interrupt 10h, function 00h) with the BIOS data area's mode
// byte at 0x449, and the teletype output that DOS uses to print on the text screen.
#include <cstdint>

#include "machine/memory.h"
#include "machine/vga/vga_adapter.h"

namespace machine {

class BiosVideo {
  public:
    BiosVideo(Memory& memory, VgaAdapter& vga) : memory_(memory), vga_(vga) {}

    // The state a PC is in when DOS starts a program: mode 03h, an empty screen, cursor top left.
    void power_on();
    // Sets the mode and records it at 0x449; a mode the adapter refuses leaves everything as it was.
    void set_mode(std::uint8_t mode);
    // Writes one character at the cursor (CR, LF, backspace and bell as the BIOS treats them), scrolling
    // the screen up at the bottom line. Nothing is drawn outside the text mode.
    void teletype(std::uint8_t character);

  private:
    Memory& memory_;
    VgaAdapter& vga_;
};

} // namespace machine

#pragma once
// The VGA adapter: four 64 KiB planes behind the 0xA0000 window, the sequencer (map mask), the CRTC
// (start address, latched at vertical retrace), the DAC (256 six-bit colours with read and write indexes),
// the input status register with the retrace bit, and the modes 03h (80×25 text), 0Dh (320×200×16
// planar) and 12h (640×480×16 planar) with their real refresh rates. At every vertical retrace the adapter
// hands the frame it has just scanned to the video sink.
#include <array>
#include <cstdint>
#include <vector>

#include "machine/port_bus.h"
#include "machine/sinks.h"
#include "machine/timed_device.h"

namespace machine {

struct DacColour {
    std::uint8_t red = 0, green = 0, blue = 0; // 0..63
};

class VgaAdapter : public PortDevice, public TimedDevice {
public:
    // `vga` false models an older adapter that refuses the VGA-only mode 12h.
    VgaAdapter(const Clock& clock, bool vga);

    void attach(PortBus& bus);          // claims 0x3C0..0x3CF and 0x3D4, 0x3D5, 0x3DA
    void attach_sink(VideoSink* sink) { sink_ = sink; }

    // BIOS set mode (interrupt 10h, function 00h): clears display memory, loads the mode's default
    // registers and DAC. Returns false, changing nothing, for a mode this adapter cannot show.
    bool set_mode(std::uint8_t mode);
    std::uint8_t mode() const { return mode_; }

    // CPU accesses to the display window, by linear address 0xA0000..0xBFFFF, as the current mode maps
    // them (planar modes: stores go to every plane the map mask enables; text mode: 0xB8000 holds
    // character/attribute pairs).
    void memory_write8(std::uint32_t linear, std::uint8_t value);
    void memory_write32(std::uint32_t linear, std::uint32_t value);
    void memory_fill(std::uint32_t linear, std::uint8_t value, std::uint32_t count);
    std::uint8_t memory_read8(std::uint32_t linear) const;

    // Observation, for the front ends and tests.
    const std::array<std::uint8_t, 0x10000>& plane(int index) const { return planes_[index & 3]; }
    std::uint8_t map_mask() const;
    std::uint16_t start_address() const;          // as the CRTC registers hold it now
    std::uint16_t latched_start_address() const;  // as the last retrace latched it: what is on screen
    DacColour dac(int index) const { return dac_[index & 0xFF]; }
    bool in_retrace() const;                      // at the clock's current time
    std::uint64_t frames() const { return frame_number_; }
    Ticks frame_start(std::uint64_t frame) const; // time of the retrace that begins `frame`

    // PortDevice
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    Ticks stable_until(std::uint16_t port) const override;
    // TimedDevice: retrace start and end
    Ticks next_event() const override;
    void run_event(Ticks now) override;

private:
    // Implementation details belong to the adapter's own files (vga_sequencer.cpp, vga_crtc.cpp,
    // vga_dac.cpp, vga_timing.cpp, vga_compose.cpp, vga_text_font.cpp).
    const Clock& clock_;
    bool vga_;
    VideoSink* sink_ = nullptr;
    std::uint8_t mode_ = 0x03;
    std::array<std::array<std::uint8_t, 0x10000>, 4> planes_{};
    std::array<DacColour, 256> dac_{};
    std::uint64_t frame_number_ = 0;
};

} // namespace machine

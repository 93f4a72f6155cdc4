#pragma once
// The VGA adapter: four 64 KiB planes behind the 0xA0000 window, the sequencer (map mask), the CRTC
// (start address, latched at vertical retrace), the DAC (256 six-bit colours with read and write indexes),
// the input status register with the retrace bit, and the modes 03h (80×25 text), 0Dh (320×200×16
// planar) and 12h (640×480×16 planar) with their real refresh rates. At every vertical retrace the adapter
// hands the frame it has just scanned to the video sink.
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "machine/port_bus.h"
#include "machine/sinks.h"
#include "machine/timed_device.h"

namespace machine {

struct DacColour {
    std::uint8_t red = 0, green = 0, blue = 0; // 0..63
};

struct VgaModeInfo;

class VgaAdapter : public PortDevice, public TimedDevice {
  public:
    static constexpr std::uint8_t text_mode = 0x03; // 80×25 colour text, the mode a PC starts in

    // `vga` false models an older adapter that refuses the VGA-only mode 12h (and, here, the planar
    // modes altogether: it only has to fail the program's VGA check and show text).
    VgaAdapter(const Clock& clock, bool vga);

    void attach(PortBus& bus); // claims 0x3C0..0x3CF and 0x3D4, 0x3D5, 0x3DA
    void attach_sink(VideoSink* sink) { sink_ = sink; }

    // BIOS set mode (interrupt 10h, function 00h): clears display memory, loads the mode's default
    // registers and DAC. Returns false, changing nothing, for a mode this adapter cannot show.
    // Bit 7 of `mode` keeps display memory as it is, as the BIOS call does.
    bool set_mode(std::uint8_t mode);
    std::uint8_t mode() const { return mode_; }

    // CPU accesses to the display window, by linear address 0xA0000..0xBFFFF, as the current mode maps
    // them (planar modes: stores go to every plane the map mask enables; text mode: 0xB8000 holds
    // character/attribute pairs).
    void memory_write8(std::uint32_t linear, std::uint8_t value);
    void memory_write32(std::uint32_t linear, std::uint32_t value);
    void memory_fill(std::uint32_t linear, std::uint8_t value, std::uint32_t count);
    void memory_copy(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count);
    std::uint8_t memory_read8(std::uint32_t linear) const;

    // Observation, for the front ends and tests.
    const std::array<std::uint8_t, 0x10000>& plane(int index) const { return planes_[index & 3]; }
    std::uint8_t map_mask() const { return sequencer_[map_mask_index] & 0x0F; }
    std::uint16_t start_address() const;         // as the CRTC registers hold it now
    std::uint16_t latched_start_address() const; // as the last retrace latched it: what is on screen
    DacColour dac(int index) const { return dac_[index & 0xFF]; }
    bool in_retrace() const; // at the clock's current time
    std::uint64_t frames() const { return frame_number_; }
    Ticks frame_start(std::uint64_t frame) const; // time of the retrace that begins `frame`

    // PortDevice
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    Ticks stable_until(std::uint16_t port) const override;
    // TimedDevice: retrace start and end
    Ticks next_event() const override { return next_event_; }
    void run_event(Ticks now) override;

  private:
    static constexpr std::uint8_t map_mask_index =
        2; // hw: sequencer register 2, bits 0..3 enable planes 0..3

    // A stretch of time with one refresh rate: from a mode set until the next one.
    struct TimingSegment {
        Ticks origin = 0;              // when the scan of the first frame began
        std::uint64_t first_frame = 0; // frame_number_ at the origin
        std::uint64_t lines_per_frame = 449;
        Rate line_rate{}; // scan lines per second: the frame rate times lines_per_frame
    };

    void reset();
    void load_mode(const VgaModeInfo& info, bool clear_memory);

    // vga_sequencer.cpp
    std::uint8_t sequencer_read() const;
    void sequencer_write(std::uint8_t value);
    // vga_crtc.cpp
    std::uint8_t crtc_read() const;
    void crtc_write(std::uint8_t value);
    void latch_start_address();
    // vga_dac.cpp
    std::uint8_t dac_data_read();
    void dac_data_write(std::uint8_t value);
    void load_default_dac();
    // vga_timing.cpp
    void restart_timing();
    Ticks retrace_start_time(std::uint64_t retrace) const;
    Ticks retrace_end_time(std::uint64_t retrace) const;
    std::uint8_t input_status() const;
    // vga_memory.cpp
    void store_plane_byte(std::uint32_t offset, std::uint8_t value);
    // Applies `store` to [offset, offset + count) of every enabled plane; the run must lie inside the plane.
    // `store(at, watch)` returns whether it changed anything, which it needs to find out only when `watch`
    // is set: until the first change to the visible picture since the last frame.
    template <typename Store> void store_plane_run(std::uint32_t offset, std::uint32_t count, Store&& store) {
        const bool watch = !memory_dirty_ && run_visible(offset, count);
        bool changed = false;
        for (unsigned mask = map_mask(); mask != 0; mask &= mask - 1)
            changed |= store(planes_[std::countr_zero(mask)].data() + offset, watch);
        if (watch && changed) memory_dirty_ = true;
    }
    bool run_visible(std::uint32_t offset, std::uint32_t count) const;
    void store_text_byte(std::uint32_t offset, std::uint8_t value);
    bool offset_visible(std::uint32_t unit) const;
    // vga_compose.cpp
    void hand_over_frame(Ticks time);
    void compose();
    void compose_planar(const std::array<DacColour, 256>& dac, std::vector<std::uint8_t>& picture) const;
    void compose_text();

    const Clock& clock_;
    bool vga_;
    VideoSink* sink_ = nullptr;
    std::uint8_t mode_ = text_mode;
    const VgaModeInfo* info_ = nullptr;
    std::array<std::array<std::uint8_t, 0x10000>, 4> planes_{};
    std::array<DacColour, 256> dac_{};
    std::uint64_t frame_number_ = 0;

    // Registers behind the index/data pairs. Only the map mask and the start address act on anything;
    // the rest read back what was written.
    std::uint8_t sequencer_index_ = 0;
    std::array<std::uint8_t, 5> sequencer_{};
    std::uint8_t graphics_index_ = 0;
    std::array<std::uint8_t, 9> graphics_{};
    std::uint8_t crtc_index_ = 0;
    std::array<std::uint8_t, 0x19> crtc_{};
    std::uint16_t latched_start_ = 0;

    // The DAC keeps separate read and write positions; a write lands when its third value arrives.
    std::uint8_t dac_read_index_ = 0, dac_read_component_ = 0;
    std::uint8_t dac_write_index_ = 0, dac_write_component_ = 0;
    std::array<std::uint8_t, 3> dac_pending_{};
    bool dac_last_set_read_ = false;
    std::array<bool, 256> dac_shown_{}; // entries the attribute controller can select in this mode

    // Retrace timing.
    std::vector<TimingSegment> segments_;
    std::uint64_t retraces_in_segment_ = 0; // retraces begun since the segment's origin
    bool in_retrace_ = false;
    Ticks next_event_ = never;

    // What the previous frame showed, to tell whether the next one differs.
    bool frame_handed_ = false;
    std::uint16_t shown_start_ = 0;
    std::uint8_t shown_mode_ = 0;
    bool dac_dirty_ = false;
    bool memory_dirty_ = false;
    bool picture_stale_ = true; // picture_ no longer matches what is on screen
    std::vector<std::uint8_t> picture_;
    int picture_width_ = 0, picture_height_ = 0;
    // For sinks that want flip pictures: the colours the previous frame showed, and the new page under them.
    std::array<DacColour, 256> shown_dac_{};
    std::vector<std::uint8_t> flip_picture_;
};

} // namespace machine

#pragma once
// A VGA adapter on a clock the test moves by hand, with a sink that keeps what it was handed.
#include <gtest/gtest.h>

#include <vector>

#include "machine/vga/vga_adapter.h"

namespace vga_test {

using machine::Ticks;

class ManualClock : public machine::Clock {
  public:
    void set(Ticks t) { now_ = t; }
};

struct HandedFrame {
    std::uint64_t number = 0;
    Ticks time = 0;
    bool changed = false;
    int width = 0, height = 0;
    const std::uint8_t* pixels = nullptr;
    std::vector<std::uint8_t> rgb;
};

class RecordingSink : public machine::VideoSink {
  public:
    bool pixels_wanted = false;
    std::vector<HandedFrame> frames;

    bool wants_pixels() const override { return pixels_wanted; }
    void frame(const machine::VideoFrame& f) override {
        frames.push_back({f.number, f.time, f.changed, f.width, f.height, f.rgb.data(),
                          std::vector<std::uint8_t>(f.rgb.begin(), f.rgb.end())});
    }
};

struct Rig {
    explicit Rig(bool vga = true) : adapter(clock, vga) { adapter.attach_sink(&sink); }

    // Runs the adapter's events up to `t`, as the machine does between two accesses.
    void run_until(Ticks t) {
        while (adapter.next_event() <= t) {
            clock.set(adapter.next_event());
            adapter.run_event(clock.now());
        }
        clock.set(t);
    }
    // Runs to the start of the next vertical retrace (the frame before it has then been handed over).
    void next_retrace() {
        do
            run_until(adapter.next_event());
        while (!adapter.in_retrace());
    }
    void out16(std::uint16_t port, std::uint16_t value) { adapter.write16(port, value); }
    void select_planes(std::uint8_t mask) { out16(0x3C4, static_cast<std::uint16_t>(mask << 8 | 0x02)); }
    void write_start_address(std::uint16_t address) {
        out16(0x3D4, static_cast<std::uint16_t>((address & 0xFF00) | 0x0C));
        out16(0x3D4, static_cast<std::uint16_t>((address & 0x00FF) << 8 | 0x0D));
    }
    void write_dac(std::uint8_t entry, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        adapter.write8(0x3C8, entry);
        adapter.write8(0x3C9, red);
        adapter.write8(0x3C9, green);
        adapter.write8(0x3C9, blue);
    }

    ManualClock clock;
    machine::VgaAdapter adapter;
    RecordingSink sink;
};

} // namespace vga_test

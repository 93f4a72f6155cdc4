#pragma once
// Channel 0 of the 8253/8254 interval timer, the only one the program uses: mode 3 (square wave) with a
// 16-bit divisor loaded low byte then high byte through port 0x40, programmed through port 0x43. Each rising
// edge of its output raises interrupt line 0. Input clock 1,193,182 Hz.
#include <cstdint>

#include "machine/pic.h"
#include "machine/port_bus.h"
#include "machine/timed_device.h"

namespace machine {

class Pit : public PortDevice, public TimedDevice {
  public:
    static constexpr std::uint16_t channel0_port = 0x40;
    static constexpr std::uint16_t control_port = 0x43;

    Pit(const Clock& clock, Pic& pic) : clock_(clock), pic_(pic) { reset(); }

    void reset() {
        divisor_ = 0x10000;
        origin_ = clock_.now();
        edges_ = 0;
        low_byte_next_ = true;
        rescheduled();
    }

    // Clocks per interrupt: 1..65,536 (a loaded 0 means 65,536).
    std::uint32_t divisor() const { return divisor_; }
    std::uint64_t interrupts_raised() const { return raised_; }

    Ticks next_event() const override { return origin_ + (edges_ + 1) * period(); }
    void run_event(Ticks) override {
        ++edges_;
        ++raised_;
        pic_.raise(0);
    }

    std::uint8_t read8(std::uint16_t) override { return 0; } // counter read-back is never used
    void write8(std::uint16_t port, std::uint8_t value) override {
        if (port == control_port) {
            if ((value >> 6) == 0) low_byte_next_ = true; // channel 0; other channels are not fitted
            return;
        }
        if (port != channel0_port) return;
        if (low_byte_next_) {
            pending_low_ = value;
            low_byte_next_ = false;
            return;
        }
        low_byte_next_ = true;
        const std::uint32_t loaded = pending_low_ | static_cast<std::uint32_t>(value) << 8;
        divisor_ = loaded == 0 ? 0x10000 : loaded;
        // The new count starts with the next clock; the first edge comes one full period later.
        origin_ = clock_.now();
        edges_ = 0;
        rescheduled();
    }

  private:
    Ticks period() const { return static_cast<Ticks>(divisor_) * units_per_pit_clock; }

    const Clock& clock_;
    Pic& pic_;
    std::uint32_t divisor_ = 0x10000;
    Ticks origin_ = 0;
    std::uint64_t edges_ = 0;
    std::uint64_t raised_ = 0;
    std::uint8_t pending_low_ = 0;
    bool low_byte_next_ = true;
};

} // namespace machine

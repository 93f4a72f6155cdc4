#pragma once
// The 8042 keyboard controller as the program sees it: port 0x60 holds the last scan code (set 1, as the
// controller translates it), and every new code raises interrupt line 1. Codes can also be scheduled at
// virtual times, which is how headless runs press keys.
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/pic.h"
#include "machine/port_bus.h"
#include "machine/timed_device.h"

namespace machine {

struct ScheduledKey {
    Ticks time = 0;
    std::uint8_t scan_code = 0;
};

class KeyboardController : public PortDevice, public TimedDevice {
  public:
    static constexpr std::uint16_t data_port = 0x60;
    static constexpr std::uint16_t status_port = 0x64;

    explicit KeyboardController(Pic& pic) : pic_(pic) {}

    void press(std::uint8_t scan_code) {
        data_ = scan_code;
        full_ = true;
        pic_.raise(1);
    }
    // Keys must be given in time order.
    void schedule(std::vector<ScheduledKey> keys) {
        scheduled_ = std::move(keys);
        next_scheduled_ = 0;
        rescheduled();
    }
    std::uint8_t last_scan_code() const { return data_; }

    Ticks next_event() const override {
        return next_scheduled_ < scheduled_.size() ? scheduled_[next_scheduled_].time : never;
    }
    void run_event(Ticks) override { press(scheduled_[next_scheduled_++].scan_code); }

    std::uint8_t read8(std::uint16_t port) override {
        if (port == data_port) {
            full_ = false;
            return data_;
        }
        return full_ ? 0x1C : 0x1C & ~1; // system flag, command/data, keyboard enabled; bit 0 = output full
    }
    void write8(std::uint16_t, std::uint8_t) override {}

  private:
    Pic& pic_;
    std::uint8_t data_ = 0;
    bool full_ = false;
    std::vector<ScheduledKey> scheduled_;
    std::size_t next_scheduled_ = 0;
};

} // namespace machine

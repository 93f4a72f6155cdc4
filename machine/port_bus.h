#pragma once
// The ISA bus as the CPU sees it: 64 Ki ports, each claimed by at most one device. The bus is dumb:
// unclaimed reads give 0xFF, unclaimed writes vanish; device quirks live in the devices.
#include <array>
#include <cstdint>

#include "machine/virtual_clock.h"

namespace machine {

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t read8(std::uint16_t port) = 0;
    virtual void write8(std::uint16_t port, std::uint8_t value) = 0;
    // A 16-bit access reaches an 8-bit device as two byte accesses, low port first; devices with real 16-bit
    // ports override these.
    virtual std::uint16_t read16(std::uint16_t port) {
        const std::uint8_t low = read8(port);
        return static_cast<std::uint16_t>(low | read8(static_cast<std::uint16_t>(port + 1)) << 8);
    }
    virtual void write16(std::uint16_t port, std::uint16_t value) {
        write8(port, static_cast<std::uint8_t>(value));
        write8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
    }
    // The earliest virtual time at which a read of `port` may give another value than it gives now, if
    // nothing writes to the device meanwhile. Lets the machine skip over a program polling a status port.
    // 0 means "may change at any time": never skipped.
    virtual Ticks stable_until(std::uint16_t /*port*/) const { return 0; }
};

class PortBus {
  public:
    void claim(std::uint16_t port, PortDevice* device) { devices_[port] = device; }
    void claim_range(std::uint16_t first, std::uint16_t count, PortDevice* device) {
        for (std::uint32_t p = first; p < first + static_cast<std::uint32_t>(count); ++p)
            devices_[static_cast<std::uint16_t>(p)] = device;
    }
    PortDevice* device_at(std::uint16_t port) const { return devices_[port]; }

    std::uint8_t read8(std::uint16_t port) { return devices_[port] ? devices_[port]->read8(port) : 0xFF; }
    void write8(std::uint16_t port, std::uint8_t value) {
        if (devices_[port]) devices_[port]->write8(port, value);
    }
    std::uint16_t read16(std::uint16_t port) {
        return devices_[port] ? devices_[port]->read16(port) : 0xFFFF;
    }
    void write16(std::uint16_t port, std::uint16_t value) {
        if (devices_[port]) devices_[port]->write16(port, value);
    }

  private:
    std::array<PortDevice*, 0x10000> devices_{};
};

} // namespace machine

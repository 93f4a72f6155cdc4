#pragma once
// The master 8259 interrupt controller at ports 0x20/0x21: request, in-service and mask registers,
// fixed priority (line 0 highest), non-specific end-of-interrupt. Vector base 8, as the BIOS sets it.
#include <cstdint>

#include "machine/port_bus.h"

namespace machine {

class Pic : public PortDevice {
  public:
    static constexpr std::uint16_t command_port = 0x20;
    static constexpr std::uint16_t mask_port = 0x21;
    static constexpr std::uint8_t vector_base = 8;
    static constexpr std::uint8_t end_of_interrupt = 0x20; // OCW2: non-specific EOI

    void reset() {
        request_ = 0;
        in_service_ = 0;
        mask_ = 0xB8;
    } // timer, keyboard, cascade and floppy open; COM lines, IRQ 5 and printer masked
    void raise(int line) { request_ |= static_cast<std::uint8_t>(1u << line); }

    // The line the CPU would take now, or -1.
    int deliverable_line() const {
        if ((request_ & ~mask_) == 0) return -1; // asked after every port write: the usual answer is quick
        for (int line = 0; line < 8; ++line) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
            if (in_service_ & bit) return -1; // a line at this or higher priority is being served
            if ((request_ & bit) && !(mask_ & bit)) return line;
        }
        return -1;
    }
    void acknowledge(int line) {
        request_ &= static_cast<std::uint8_t>(~(1u << line));
        in_service_ |= static_cast<std::uint8_t>(1u << line);
    }

    std::uint8_t mask() const { return mask_; }
    std::uint8_t requests() const { return request_; }

    std::uint8_t read8(std::uint16_t port) override { return port == mask_port ? mask_ : request_; }
    void write8(std::uint16_t port, std::uint8_t value) override {
        if (port == mask_port) {
            mask_ = value;
        } else if ((value & 0xE0) == end_of_interrupt) { // clears the highest-priority bit in service
            for (int line = 0; line < 8; ++line)
                if (in_service_ & (1u << line)) {
                    in_service_ &= static_cast<std::uint8_t>(~(1u << line));
                    break;
                }
        }
    }

  private:
    std::uint8_t request_ = 0;
    std::uint8_t in_service_ = 0;
    std::uint8_t mask_ = 0xB8;
};

} // namespace machine

#pragma once
// On the real PC a port access and a change of the interrupt flag are one instruction each, written in
// place: the player's timer routine makes hundreds of port accesses in a tick and the voice phases after
// it, and a call for each would make those bursts several times longer (docs/speed.md). hw.h includes this
// in the DOS build only. Each is a barrier to the compiler's reordering of memory accesses, as the call
// it replaces was.
#include "hw/hw.h"

namespace hw {

inline std::uint8_t Hw::in8(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}
inline std::uint16_t Hw::in16(std::uint16_t port) {
    std::uint16_t value;
    asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}
inline void Hw::out8(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}
inline void Hw::out16(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %0, %1" : : "a"(value), "Nd"(port) : "memory");
}
inline void Hw::cli() {
    asm volatile("cli" : : : "memory");
}
inline void Hw::sti() {
    asm volatile("sti" : : : "memory");
}

} // namespace hw

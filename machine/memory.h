#pragma once
// The first mebibyte of the PC's address space as plain bytes: interrupt vector table, BIOS data area,
// DOS and program memory. Display memory (0xA0000..0xBFFFF) belongs to the VGA adapter; the copy here is
// never shown.
#include <array>
#include <cstdint>
#include <cstring>

namespace machine {

inline constexpr std::uint32_t memory_size = 0x100000;
inline constexpr std::uint32_t display_window_start = 0xA0000;
inline constexpr std::uint32_t display_window_end = 0xC0000;

constexpr std::uint32_t linear_address(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset; // wraps past 1 MiB as the 8086 does
}

class Memory {
  public:
    std::uint8_t read8(std::uint32_t address) const { return bytes_[address & (memory_size - 1)]; }
    void write8(std::uint32_t address, std::uint8_t value) { bytes_[address & (memory_size - 1)] = value; }
    std::uint16_t read16(std::uint32_t address) const {
        return static_cast<std::uint16_t>(read8(address) | read8(address + 1) << 8);
    }
    void write16(std::uint32_t address, std::uint16_t value) {
        write8(address, static_cast<std::uint8_t>(value));
        write8(address + 1, static_cast<std::uint8_t>(value >> 8));
    }
    std::uint32_t read32(std::uint32_t address) const {
        return read16(address) | static_cast<std::uint32_t>(read16(address + 2)) << 16;
    }
    void write32(std::uint32_t address, std::uint32_t value) {
        write16(address, static_cast<std::uint16_t>(value));
        write16(address + 2, static_cast<std::uint16_t>(value >> 16));
    }
    // A contiguous run of memory, or nullptr when [address, address + size) leaves the first mebibyte.
    std::uint8_t* span(std::uint32_t address, std::uint32_t size) {
        return (address <= memory_size && size <= memory_size - address) ? bytes_.data() + address : nullptr;
    }

  private:
    std::array<std::uint8_t, memory_size> bytes_{};
};

} // namespace machine

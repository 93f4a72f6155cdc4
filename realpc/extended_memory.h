#pragma once
// Memory above the first mebibyte, from the XMS driver (HIMEM.SYS, or the emulator's own): one block,
// locked at a linear address the program reaches through FS, with the A20 line enabled while it is held
// (without it, addresses past the first mebibyte wrap round to its start).
#include <cstdint>

namespace realpc {

class ExtendedMemory {
  public:
    // Takes up to `kibibytes`, as much as the largest free block allows. False, holding nothing, when
    // there is no driver, no free memory or the driver refuses a step.
    bool acquire(std::uint16_t kibibytes);
    // Gives the block back; nothing when none is held.
    void release();

    std::uint32_t linear() const { return linear_; }
    std::uint32_t size() const { return size_; }

  private:
    std::uint32_t entry_ = 0; // the driver's entry point, segment:offset
    std::uint16_t handle_ = 0;
    std::uint32_t linear_ = 0;
    std::uint32_t size_ = 0; // bytes; 0 while nothing is held
};

} // namespace realpc

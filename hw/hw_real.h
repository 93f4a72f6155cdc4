#pragma once
// The demo's view of the machine on a real 386 under DOS, in the program's unreal mode: its data are
// 32-bit offsets from its own segment, FS reaches every linear address, and the start-up stub and the
// interrupt entry of realpc/ keep the segment limits flat.
#include "hw/hw.h"

namespace hw {

// Display memory's linear address (segment 0xA000).
inline constexpr std::uint32_t display_memory = 0xA0000;

// The linear address of the program's segment: a pointer's linear address is this plus the pointer.
std::uint32_t program_base();

class RealHw final : public Hw {
  public:
    explicit RealHw(ProgramSegments segments) : segments_(segments) {}
    ProgramSegments segments() const { return segments_; }

  private:
    ProgramSegments segments_;
};

} // namespace hw

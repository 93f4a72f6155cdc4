#pragma once
// The demo's view of the machine on our emulated PC. Hosts and tests make one of these for the PC they
// run the demo on; the demo itself only ever sees the Hw part.
#include "hw/hw.h"

namespace machine {
class Pc;
}

namespace hw {

class EmulatedHw final : public Hw {
  public:
    explicit EmulatedHw(machine::Pc& pc) : pc_(pc) {}
    machine::Pc& pc() const { return pc_; }

  private:
    machine::Pc& pc_;
};

} // namespace hw

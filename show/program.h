#pragma once
// The demo program: start-up, the show and shutdown, as DOS runs it. Its entry never returns: it ends the
// process through DOS terminate.
#include <cstdint>
#include <span>

#include "hw/hw.h"

namespace show {

// The card memory the program demands before it loads the song: the song's samples fit in it.
inline constexpr std::uint32_t minimum_dram_bytes = 524'288;

// The program's load image as DOS loads it: its code and its built-in data (for the emulated PC).
std::span<const std::uint8_t> load_image();

// How many steps of its script one pass of the show makes; the step observer counts up to it.
std::uint16_t script_step_count();

// Called at every step of the show's script, with the number of the entry about to be applied; a
// recording follows the show's progress by it. Nothing on the real PC.
using StepObserver = void (*)(void* context, std::uint16_t entry);

class Program {
  public:
    explicit Program(hw::Hw& hw);
    void set_step_observer(StepObserver observer, void* context);
    [[noreturn]] void main();

  private:
    hw::Hw& hw_;
    StepObserver step_observer_ = nullptr;
    void* step_observer_context_ = nullptr;
};

} // namespace show

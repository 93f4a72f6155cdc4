#pragma once
// The demo program: start-up, the show and shutdown, as DOS runs it. Its entry never returns: it ends the
// process through DOS terminate.
#include <cstdint>
#include <span>

#include "hw/hw.h"

namespace show {

// The program's load image as DOS loads it: its code and its built-in data (for the emulated PC).
std::span<const std::uint8_t> load_image();

class Program {
public:
    explicit Program(hw::Hw& hw);
    [[noreturn]] void main();

private:
    hw::Hw& hw_;
};

} // namespace show

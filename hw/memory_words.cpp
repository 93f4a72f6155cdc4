// Words and double words in memory, little-endian, built from the byte access of whichever implementation
// is linked. The offset wraps inside its segment, as real-mode addressing does.
#include "hw/hw.h"

namespace hw {

namespace {
FarAddress after(FarAddress address, std::uint16_t bytes) {
    return {static_cast<std::uint16_t>(address.offset + bytes), address.segment};
}
} // namespace

std::uint16_t Hw::peek16(FarAddress address) const {
    return static_cast<std::uint16_t>(peek8(address) | peek8(after(address, 1)) << 8);
}

std::uint32_t Hw::peek32(FarAddress address) const {
    return peek16(address) | static_cast<std::uint32_t>(peek16(after(address, 2))) << 16;
}

void Hw::poke16(FarAddress address, std::uint16_t value) {
    poke8(address, static_cast<std::uint8_t>(value));
    poke8(after(address, 1), static_cast<std::uint8_t>(value >> 8));
}

} // namespace hw

// The CRTC: its start address says where in display memory the picture begins. The registers may be
// written at any time, but the scan takes the value over only at the start of a vertical retrace, so a
// page flip written mid-frame shows from the next frame on, never half way down the screen.
#include "machine/vga/vga_adapter.h"

#include "machine/vga/vga_modes.h"

namespace machine {

namespace {
// hw: CRTC registers 0Ch (start address high) and 0Dh (start address low).
constexpr std::uint8_t start_high_index = 0x0C;
constexpr std::uint8_t start_low_index = 0x0D;
} // namespace

std::uint16_t VgaAdapter::start_address() const {
    return static_cast<std::uint16_t>(crtc_[start_high_index] << 8 | crtc_[start_low_index]);
}

std::uint16_t VgaAdapter::latched_start_address() const {
    return latched_start_;
}

std::uint8_t VgaAdapter::crtc_read() const {
    return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0xFF;
}

void VgaAdapter::crtc_write(std::uint8_t value) {
    if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
}

void VgaAdapter::latch_start_address() {
    latched_start_ = static_cast<std::uint16_t>(start_address() & info_->address_mask);
}

} // namespace machine

// The sequencer: of its registers only the map mask matters here. It decides which planes a CPU store
// reaches; the program selects one plane at a time for drawing.
#include "machine/vga/vga_adapter.h"

namespace machine {

std::uint8_t VgaAdapter::sequencer_read() const {
    return sequencer_index_ < sequencer_.size() ? sequencer_[sequencer_index_] : 0xFF;
}

void VgaAdapter::sequencer_write(std::uint8_t value) {
    if (sequencer_index_ >= sequencer_.size()) return;
    sequencer_[sequencer_index_] = sequencer_index_ == map_mask_index ? value & 0x0F : value;
}

} // namespace machine

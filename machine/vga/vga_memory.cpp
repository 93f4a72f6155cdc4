// Display memory as the CPU reaches it. The planar modes map the planes at 0xA0000, and a store goes to
// every plane the map mask enables. The text mode maps 0xB8000 in odd/even fashion: characters in plane
// 0, attributes in plane 1. Stores outside the current mode's window are lost, as on the card.
#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/vga/vga_adapter.h"
#include "machine/vga/vga_modes.h"

namespace machine {

namespace {
constexpr std::uint32_t planar_window = 0xA0000;
constexpr std::uint32_t planar_window_size = 0x10000;
constexpr std::uint32_t text_window = 0xB8000;
constexpr std::uint32_t text_window_size = 0x8000;
} // namespace

// Whether a byte (planar) or cell (text) lies in what the next composed frame shows, so that stores
// elsewhere, into a hidden page, leave the frame unchanged.
bool VgaAdapter::offset_visible(std::uint32_t unit) const {
    return ((unit - latched_start_) & info_->address_mask) < info_->visible_units();
}

// A run overlaps the visible range when it starts inside it or the range starts inside the run.
bool VgaAdapter::run_visible(std::uint32_t offset, std::uint32_t count) const {
    return offset_visible(offset) || ((latched_start_ - offset) & info_->address_mask) < count;
}

void VgaAdapter::store_plane_byte(std::uint32_t offset, std::uint8_t value) {
    bool changed = false;
    for (unsigned mask = map_mask(); mask != 0; mask &= mask - 1) {
        std::uint8_t& cell = planes_[std::countr_zero(mask)][offset];
        changed |= cell != value;
        cell = value;
    }
    if (changed && !memory_dirty_ && offset_visible(offset)) memory_dirty_ = true;
}

// Even addresses hold characters (plane 0), odd ones attributes (plane 1); the pair of a cell sits at
// the same offset in both planes.
void VgaAdapter::store_text_byte(std::uint32_t offset, std::uint8_t value) {
    const int p = static_cast<int>(offset & 1);
    if (!(map_mask() & (1u << p))) return;
    std::uint8_t& cell = planes_[p][offset >> 1];
    if (cell == value) return;
    cell = value;
    if (!memory_dirty_ && offset_visible(offset >> 1)) memory_dirty_ = true;
}

void VgaAdapter::memory_write8(std::uint32_t linear, std::uint8_t value) {
    if (info_->text) {
        if (linear - text_window < text_window_size) store_text_byte(linear - text_window, value);
    } else if (linear - planar_window < planar_window_size) {
        store_plane_byte(linear - planar_window, value);
    }
}

void VgaAdapter::memory_write32(std::uint32_t linear, std::uint32_t value) {
    const std::uint32_t offset = linear - planar_window;
    if (info_->text || offset > planar_window_size - 4) {
        for (std::uint32_t i = 0; i < 4; ++i)
            memory_write8(linear + i, static_cast<std::uint8_t>(value >> (8 * i)));
        return;
    }
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    store_plane_run(offset, 4, [&bytes](std::uint8_t* at, bool watch) {
        const bool changed = watch && std::memcmp(at, bytes, 4) != 0;
        std::memcpy(at, bytes, 4);
        return changed;
    });
}

void VgaAdapter::memory_fill(std::uint32_t linear, std::uint8_t value, std::uint32_t count) {
    const std::uint32_t window_end =
        info_->text ? text_window + text_window_size : planar_window + planar_window_size;
    if (linear >= window_end) return;
    if (count > window_end - linear) count = window_end - linear;
    const std::uint32_t offset = linear - planar_window;
    if (info_->text || offset >= planar_window_size || count == 0) {
        for (std::uint32_t i = 0; i < count; ++i)
            memory_write8(linear + i, value);
        return;
    }
    store_plane_run(offset, count, [value, count](std::uint8_t* at, bool watch) {
        const bool changed = watch && std::find_if(at, at + count, [value](std::uint8_t b) {
                                          return b != value;
                                      }) != at + count;
        std::memset(at, value, count);
        return changed;
    });
}

// As many single stores: the picture counts as changed only where a visible byte changed.
void VgaAdapter::memory_copy(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count) {
    const std::uint32_t offset = linear - planar_window;
    if (info_->text || offset >= planar_window_size || count > planar_window_size - offset) {
        for (std::uint32_t i = 0; i < count; ++i)
            memory_write8(linear + i, bytes[i]);
        return;
    }
    store_plane_run(offset, count, [this, offset, bytes, count](std::uint8_t* at, bool watch) {
        bool changed = false;
        for (std::uint32_t i = 0; watch && !changed && i < count; ++i)
            changed = at[i] != bytes[i] && offset_visible(offset + i);
        std::memcpy(at, bytes, count);
        return changed;
    });
}

std::uint8_t VgaAdapter::memory_read8(std::uint32_t linear) const {
    if (info_->text) {
        const std::uint32_t offset = linear - text_window;
        return offset < text_window_size ? planes_[offset & 1][offset >> 1] : 0xFF;
    }
    // hw: read mode 0 with the read map select at its default returns plane 0.
    const std::uint32_t offset = linear - planar_window;
    return offset < planar_window_size ? planes_[0][offset] : 0xFF;
}

} // namespace machine

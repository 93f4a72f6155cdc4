// Composition: at each vertical retrace the frame just scanned goes to the video sink. Most frames of a
// show repeat the one before, so the picture is only composed again when something visible changed and
// the sink asks for pixels; otherwise the sink gets the previous buffer once more.
#include <cstring>

#include "machine/vga/vga_adapter.h"
#include "machine/vga/vga_modes.h"

namespace machine {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr std::uint8_t to_8bit(std::uint8_t six_bit) {
    return static_cast<std::uint8_t>((six_bit & 0x3F) * 255 / 63);
}

// Spreads the 8 bits of one plane byte into 8 nibbles, the leftmost pixel in the lowest, so that four
// planes combine into eight 4-bit pixel values with three shifts and ORs.
constexpr std::array<std::uint32_t, 256> make_nibble_spread() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b)
        for (std::uint32_t i = 0; i < 8; ++i)
            if (b & (0x80u >> i)) table[b] |= 1u << (4 * i);
    return table;
}
constexpr std::array<std::uint32_t, 256> nibble_spread = make_nibble_spread();

} // namespace

void VgaAdapter::hand_over_frame(Ticks time) {
    const bool flipped = frame_handed_ && latched_start_ != shown_start_ && mode_ == shown_mode_;
    const bool changed = !frame_handed_ || latched_start_ != shown_start_ || mode_ != shown_mode_ ||
                         dac_dirty_ || memory_dirty_;
    frame_handed_ = true;
    shown_start_ = latched_start_;
    shown_mode_ = mode_;
    dac_dirty_ = memory_dirty_ = false;
    if (changed) picture_stale_ = true;
    if (!sink_) return;

    VideoFrame frame;
    frame.number = frame_number_;
    frame.time = time;
    frame.changed = changed;
    if (sink_->wants_pixels()) {
        if (picture_stale_) compose();
        frame.width = picture_width_;
        frame.height = picture_height_;
        frame.rgb = picture_;
    }
    if (sink_->wants_flip_pictures()) {
        if (flipped && !info_->text) {
            compose_planar(shown_dac_, flip_picture_);
            frame.flip_rgb = flip_picture_;
        }
        shown_dac_ = dac_;
    }
    sink_->frame(frame);
}

void VgaAdapter::compose() {
    picture_width_ = info_->width;
    picture_height_ = info_->height;
    picture_.resize(static_cast<std::size_t>(picture_width_) * static_cast<std::size_t>(picture_height_) * 3);
    if (info_->text)
        compose_text();
    else
        compose_planar(dac_, picture_);
    picture_stale_ = false;
}

void VgaAdapter::compose_planar(const std::array<DacColour, 256>& dac,
                                std::vector<std::uint8_t>& picture) const {
    picture.resize(static_cast<std::size_t>(info_->width) * static_cast<std::size_t>(info_->height) * 3);
    std::array<Rgb, 16> colours;
    for (int v = 0; v < 16; ++v) {
        const DacColour& c = dac[info_->attribute_palette[v]];
        colours[v] = {to_8bit(c.red), to_8bit(c.green), to_8bit(c.blue)};
    }
    // Two neighbouring pixels at a time: the pair's 6 bytes by their two 4-bit values.
    std::array<std::array<std::uint8_t, 6>, 256> pairs;
    for (int left = 0; left < 16; ++left)
        for (int right = 0; right < 16; ++right) {
            auto& pair = pairs[left | right << 4];
            std::memcpy(pair.data(), colours[left].data(), 3);
            std::memcpy(pair.data() + 3, colours[right].data(), 3);
        }
    const auto& p0 = planes_[0];
    const auto& p1 = planes_[1];
    const auto& p2 = planes_[2];
    const auto& p3 = planes_[3];
    std::uint8_t* out = picture.data();
    std::uint32_t line_start = latched_start_;
    for (std::uint32_t y = 0; y < info_->rows; ++y, line_start += info_->units_per_row) {
        for (std::uint32_t x = 0; x < info_->units_per_row; ++x) {
            const std::uint32_t a = (line_start + x) & info_->address_mask;
            const std::uint32_t pixels = nibble_spread[p0[a]] | nibble_spread[p1[a]] << 1 |
                                         nibble_spread[p2[a]] << 2 | nibble_spread[p3[a]] << 3;
            for (int i = 0; i < 4; ++i, out += 6)
                std::memcpy(out, pairs[(pixels >> (8 * i)) & 0xFF].data(), 6);
        }
    }
}

void VgaAdapter::compose_text() {
    std::array<Rgb, 16> colours;
    for (int v = 0; v < 16; ++v) {
        const DacColour& c = dac_[info_->attribute_palette[v]];
        colours[v] = {to_8bit(c.red), to_8bit(c.green), to_8bit(c.blue)};
    }
    constexpr int cell_width = 9, cell_height = 16;
    const std::size_t stride = static_cast<std::size_t>(picture_width_) * 3;
    for (std::uint32_t row = 0; row < info_->rows; ++row) {
        for (std::uint32_t column = 0; column < info_->units_per_row; ++column) {
            const std::uint32_t cell =
                (latched_start_ + row * info_->units_per_row + column) & info_->address_mask;
            const std::uint8_t code = planes_[0][cell];
            const std::uint8_t attribute = planes_[1][cell];
            const Rgb& fg = colours[attribute & 0x0F];
            // differs: bit 7 would blink the character; we draw it steadily so that a still screen stays
            // still, and the background keeps its three bits as in blink mode.
            const Rgb& bg = colours[(attribute >> 4) & 0x07];
            // hw: the line-graphics characters C0h..DFh repeat their eighth column into the ninth.
            const bool line_graphics = code >= 0xC0 && code <= 0xDF;
            const TextGlyph& glyph = text_font_glyph(code);
            std::uint8_t* cell_out = picture_.data() + (row * cell_height) * stride + column * cell_width * 3;
            for (int line = 0; line < cell_height; ++line, cell_out += stride) {
                const std::uint8_t bits = glyph[line];
                std::uint8_t* out = cell_out;
                for (int x = 0; x < 8; ++x, out += 3)
                    std::memcpy(out, (bits & (0x80 >> x) ? fg : bg).data(), 3);
                std::memcpy(out, (line_graphics && (bits & 1) ? fg : bg).data(), 3);
            }
        }
    }
}

} // namespace machine

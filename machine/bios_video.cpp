// The video part of the BIOS. The program only sets modes and prints through DOS, so teletype output is
// the one text routine there is; it follows interrupt 10h function 0Eh on page 0.
#include "machine/bios_video.h"

#include "machine/vga/vga_modes.h"

namespace machine {

namespace {

// hw: BIOS data area fields of the video service.
constexpr std::uint32_t bda_equipment = 0x410;
constexpr std::uint32_t bda_mode = 0x449;
constexpr std::uint32_t bda_columns = 0x44A;      // word
constexpr std::uint32_t bda_page_size = 0x44C;    // word, bytes of one page
constexpr std::uint32_t bda_page_offset = 0x44E;  // word
constexpr std::uint32_t bda_cursor = 0x450;       // column, row for each of 8 pages
constexpr std::uint32_t bda_cursor_shape = 0x460; // end line, start line
constexpr std::uint32_t bda_active_page = 0x462;
constexpr std::uint32_t bda_last_row = 0x484;    // rows − 1
constexpr std::uint32_t bda_char_height = 0x485; // word
constexpr std::uint32_t bda_video_control = 0x487;

constexpr std::uint32_t text_base = 0xB8000;
constexpr std::uint8_t blank_attribute = 0x07;

} // namespace

void BiosVideo::power_on() {
    // hw: equipment word bits 4..5 = 10b, an 80-column colour display at start.
    memory_.write16(bda_equipment,
                    static_cast<std::uint16_t>((memory_.read16(bda_equipment) & ~0x30u) | 0x20u));
    set_mode(VgaAdapter::text_mode);
}

void BiosVideo::set_mode(std::uint8_t mode) {
    if (!vga_.set_mode(mode)) return;
    const VgaModeInfo& info = *find_vga_mode(vga_.mode());
    memory_.write8(bda_mode, info.number);
    memory_.write16(bda_columns, info.bios_columns);
    memory_.write16(bda_page_size, info.bios_page_size);
    memory_.write16(bda_page_offset, 0);
    for (std::uint32_t i = 0; i < 16; ++i)
        memory_.write8(bda_cursor + i, 0);
    memory_.write8(bda_cursor_shape, 0x07);
    memory_.write8(bda_cursor_shape + 1, 0x06);
    memory_.write8(bda_active_page, 0);
    memory_.write8(bda_last_row, static_cast<std::uint8_t>(info.bios_rows - 1));
    memory_.write16(bda_char_height, info.bios_char_height);
    // hw: bit 7 of the control byte remembers that the last mode set kept display memory.
    const std::uint8_t control = memory_.read8(bda_video_control);
    memory_.write8(bda_video_control, static_cast<std::uint8_t>((control & 0x7F) | (mode & 0x80)));
}

void BiosVideo::teletype(std::uint8_t character) {
    const std::uint32_t columns = memory_.read16(bda_columns);
    const std::uint32_t last_row = memory_.read8(bda_last_row);
    if (columns == 0) return;
    std::uint32_t column = memory_.read8(bda_cursor);
    std::uint32_t row = memory_.read8(bda_cursor + 1);
    const bool text = vga_.mode() == VgaAdapter::text_mode;
    const auto cell = [&](std::uint32_t r, std::uint32_t c) { return text_base + (r * columns + c) * 2; };

    const auto line_feed = [&] {
        if (row < last_row) {
            ++row;
            return;
        }
        row = last_row;
        if (!text) return;
        // Scroll the page up one line; the new bottom line is blank.
        for (std::uint32_t r = 0; r < last_row; ++r)
            for (std::uint32_t b = 0; b < columns * 2; ++b)
                vga_.memory_write8(cell(r, 0) + b, vga_.memory_read8(cell(r + 1, 0) + b));
        for (std::uint32_t c = 0; c < columns; ++c) {
            vga_.memory_write8(cell(last_row, c), ' ');
            vga_.memory_write8(cell(last_row, c) + 1, blank_attribute);
        }
    };

    switch (character) {
    case 0x07:
        break; // bell: a beep on the speaker, nothing on screen
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x0A:
        line_feed();
        break;
    case 0x0D:
        column = 0;
        break;
    default:
        if (text) {
            vga_.memory_write8(cell(row, column), character);
            vga_.memory_write8(cell(row, column) + 1, blank_attribute);
        }
        if (++column >= columns) {
            column = 0;
            line_feed();
        }
        break;
    }
    memory_.write8(bda_cursor, static_cast<std::uint8_t>(column));
    memory_.write8(bda_cursor + 1, static_cast<std::uint8_t>(row));
}

} // namespace machine

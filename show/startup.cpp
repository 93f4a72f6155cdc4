// Start-up checks and the two exits.
#include <cstdint>

#include "hw/vga_operations.h"
#include "show/data/messages.h"
#include "show/show.h"

namespace show {

namespace {
constexpr std::uint16_t pic_mask_port = 0x21;
constexpr std::uint8_t keyboard_line_bit = 0x02;
constexpr std::uint16_t bios_mode_byte = 0x449;
constexpr std::uint8_t vga_mode = 0x12;
constexpr std::uint8_t planar_mode = 0x0D;
constexpr std::uint16_t busy_delay_outer = 160;
constexpr std::uint32_t busy_delay_inner = 65'535;
constexpr int fade_passes = 64;
} // namespace

// The message is an offset into the data group; DOS prints up to its "$".
void print(Demo& demo, std::uint16_t message) {
    demo.hw.dos_print(demo.data.at(message));
}

// Any start-up check can end here. The order mirrors the normal shutdown: text mode, message,
// keyboard line unmasked, terminate.
[[noreturn]] void fail_exit(Demo& demo, std::uint16_t message) {
    demo.hw.bios_set_mode(text_mode);
    print(demo, message);
    unmask_keyboard_interrupt(demo);
    demo.hw.dos_terminate(255);
}

void shrink_memory_block(Demo& demo) {
    const hw::ProgramSegments segments = demo.hw.program_segments();
    // The paragraphs from the PSP to the program's end become the block's new size, giving the
    // rest back to DOS.
    const auto paragraphs = static_cast<std::uint16_t>(segments.end - segments.psp);
    if (demo.hw.dos_resize(segments.psp, paragraphs).carry)
        fail_exit(demo, data::layout::out_of_memory_message);
}

void busy_delay(Demo& demo) {
    // 160 passes of a 65,535-count busy loop.
    for (std::uint16_t outer = 0; outer < busy_delay_outer; ++outer)
        demo.hw.busy_loop(busy_delay_inner);
}

void fade_to_black(Demo& demo) {
    // Each pass lowers every nonzero component by one, so 64 passes bring any 6-bit value (at most
    // 63) to 0. Entry 0 is left alone. Each pass starts at a retrace.
    for (int pass = 0; pass < fade_passes; ++pass) {
        hw::wait_retrace_start(demo.hw);
        for (int entry = 255; entry >= 1; --entry) {
            demo.hw.out8(hw::vga_dac_read_index_port, static_cast<std::uint8_t>(entry));
            std::uint8_t rgb[3];
            for (std::uint8_t& value : rgb) {
                value = demo.hw.in8(hw::vga_dac_data_port);
                if (value != 0) --value;
            }
            demo.hw.out8(hw::vga_dac_write_index_port, static_cast<std::uint8_t>(entry));
            for (std::uint8_t value : rgb)
                demo.hw.out8(hw::vga_dac_data_port, value);
        }
    }
}

void enter_planar_mode(Demo& demo) {
    hw::wait_retrace_start(demo.hw);
    demo.hw.bios_set_mode(vga_mode);
    // The BIOS keeps the current mode at 0000:0449. If it still differs from 0x12 after the call,
    // the card took no VGA mode.
    if (demo.hw.peek8({bios_mode_byte, 0}) != vga_mode) fail_exit(demo, data::layout::need_vga_message);
    hw::wait_retrace_start(demo.hw);
    demo.hw.bios_set_mode(planar_mode);
}

// A 386 lets the program clear and set the top four flag bits; an 8086 keeps them set, a 286 in real
// mode keeps them clear. Both loads also clear the interrupt flag, which stays clear until the player
// starts.
void check_386(Demo& demo) {
    demo.hw.load_flags(0x0000);
    if ((demo.hw.read_flags() & 0xF000) == 0xF000) fail_exit(demo, data::layout::need_386_message);
    demo.hw.load_flags(0xF000);
    if ((demo.hw.read_flags() & 0xF000) == 0) fail_exit(demo, data::layout::need_386_message);
}

void mask_keyboard_interrupt(Demo& demo) {
    // Sets bit 1 in the master PIC mask, the keyboard line. Keys then raise no interrupt, and the
    // show loop reads port 0x60 itself.
    demo.hw.out8(pic_mask_port, static_cast<std::uint8_t>(demo.hw.in8(pic_mask_port) | keyboard_line_bit));
}

void unmask_keyboard_interrupt(Demo& demo) {
    demo.hw.out8(pic_mask_port, static_cast<std::uint8_t>(demo.hw.in8(pic_mask_port) & ~keyboard_line_bit));
}

void load_appended_module(Demo& demo) {
    // The handle comes back in AX, and only when carry is clear.
    const hw::DosResult opened = demo.hw.dos_open_read_only(demo.data.at(data::layout::own_file_name));
    if (opened.carry) fail_exit(demo, data::layout::file_error_message);
    // Method 2 seeks from the file's end. The negative distance leaves the handle at the appended
    // module's first byte, where the player's load reads from.
    if (demo.hw.dos_seek(opened.ax, 2, -data::module_distance).carry)
        fail_exit(demo, data::layout::file_error_message);
    if (demo.player.player_call(player::player_load_function, opened.ax).carry)
        fail_exit(demo, data::layout::file_error_message);
}

} // namespace show

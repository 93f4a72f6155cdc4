// The retrace-paced show loop: one pass per video frame, one script step per change of the song
// position.
#include "hw/vga_operations.h"
#include "show/show.h"

namespace show {

namespace {
constexpr std::uint16_t keyboard_data_port = 0x60;
constexpr std::uint8_t keypad_5_make_code = 0x4C;
} // namespace

SongPosition Demo::read_player_position(Demo& demo) {
    const player::PlayerResult position = demo.player.player_call(player::player_get_position_function);
    return {position.value, position.value2};
}

void show_loop(Demo& demo) {
    data::ShowState& s = demo.state;
    hw::Hw& hw = demo.hw;
    for (;;) {
        hw::wait_retrace_end(hw);
        hw::set_start_address(hw, s.display_start);
        while (!(hw.in8(hw::vga_input_status_port) & hw::vga_retrace_bit)) {
        }
        if (s.palette_dirty) {
            hw.out8(hw::vga_dac_write_index_port, 0);
            for (const data::PaletteEntry& entry : s.palette_image) {
                hw.out8(hw::vga_dac_data_port, entry.red);
                hw.out8(hw::vga_dac_data_port, entry.green);
                hw.out8(hw::vga_dac_data_port, entry.blue);
            }
            s.palette_dirty ^= 1;
            hw.trace("palette");
        }
        const SongPosition position = demo.read_position(demo);
        const auto music_position = static_cast<std::uint16_t>((position.order << 6) + position.row);
        if (music_position != s.last_music_position) {
            s.last_music_position = music_position;
            hw.trace("position", "order", position.order, "row", position.row);
            const auto entry = static_cast<std::uint16_t>(s.script_offset / data::script_entry_size);
            hw.trace("step", "entry", entry);
            if (demo.step_observer) demo.step_observer(demo.step_observer_context, entry);
            apply_script_step(demo);
            s.display_start ^= data::page_size;
            s.draw_offset ^= data::page_size;
            s.palette_dirty ^= 1;
        }
        if (s.show_finished == 1) return;
        // differs: the loop also ends once the song has stopped at its end (the player pauses itself
        // there; the show never pauses it). On a PC too slow for a pass a row, two rows can pass between
        // two reads and the script falls a step behind. The last row and the stop are two changes more
        // than the script needs; with three steps lost, the loop would wait for a change that never came.
        if (demo.player.state().paused == 1) return;
        if (hw.in8(keyboard_data_port) == keypad_5_make_code) return;
    }
}

} // namespace show

#pragma once
// The demo's foreground: its state, and the routines of start-up, the show loop, the script step and the
// frame drawing. Flat routines over one plain record, as the DOS program has them.
#include <cstdint>

#include "hw/hw.h"
#include "player/player.h"
#include "show/data/data_group.h"
#include "show/data/show_state.h"
#include "show/frame_tokens.h"
#include "show/program.h"
#include "show/replaced_on_real_pc.h"

namespace show {

inline constexpr std::uint8_t text_mode = 0x03; // the mode the program leaves the screen in

// Order and row as player_get_position reports them.
struct SongPosition {
    std::uint32_t order = 0;
    std::uint32_t row = 0;
};

struct Demo {
    explicit Demo(hw::Hw& access);

    hw::Hw& hw;
    data::DataGroup data;
    data::ShowState state;
    player::Player player;
    // Where the show loop reads the song position: the player, or a stand-in in tests.
    SongPosition (*read_position)(Demo& demo) = &read_player_position;
    StepObserver step_observer = nullptr;
    void* step_observer_context = nullptr;

    static SongPosition read_player_position(Demo& demo);
};

// Start-up and exits
[[noreturn]] void fail_exit(Demo& demo, std::uint16_t message);
void shrink_memory_block(Demo& demo);
void busy_delay(Demo& demo);
void fade_to_black(Demo& demo);
void enter_planar_mode(Demo& demo);
void check_386(Demo& demo);
void mask_keyboard_interrupt(Demo& demo);
void unmask_keyboard_interrupt(Demo& demo);
void load_appended_module(Demo& demo);
void print(Demo& demo, std::uint16_t message);

// The show
void show_loop(Demo& demo);
void apply_script_step(Demo& demo);
void draw_frame(Demo& demo, std::uint8_t map_mask, std::uint8_t frame);
// Where the tokens of a frame's record lie (frame_tokens.h), read from its header.
FrameTokens frame_tokens(Demo& demo, std::uint8_t frame);
void clear_plane(Demo& demo, std::uint8_t map_mask);

} // namespace show

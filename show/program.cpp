// The program's entry: start-up in its fixed order, the show, and the shutdown.
#include "show/program.h"

#include "hw/vga_operations.h"
#include "show/data/messages.h"
#include "show/show.h"

namespace show {

namespace {
constexpr std::uint16_t player_volume = 63;
} // namespace

// The data group and the player are built over the same Hw as the foreground.
Demo::Demo(hw::Hw& access) : hw(access), data(data::data_group(access)), player(access) {}

Program::Program(hw::Hw& hw) : hw_(hw) {}

void Program::set_step_observer(StepObserver observer, void* context) {
    step_observer_ = observer;
    step_observer_context_ = context;
}

void Program::main() {
    Demo demo(hw_);
    // The observer is copied into the Demo here, so set_step_observer has any effect only when
    // called before main.
    demo.step_observer = step_observer_;
    demo.step_observer_context = step_observer_context_;
    shrink_memory_block(demo);
    // The banner is printed in the text mode the program starts in, before the fade and the mode
    // switch.
    print(demo, data::layout::title_banner);
    busy_delay(demo);
    fade_to_black(demo);
    enter_planar_mode(demo);
    check_386(demo);
    mask_keyboard_interrupt(demo);
    const player::PlayerResult detected = demo.player.player_call(player::player_detect_function);
    // Carry means detection failed; otherwise the value is the card's memory in bytes.
    if (detected.carry) fail_exit(demo, data::layout::need_gus_message);
    if (detected.value < minimum_dram_bytes) fail_exit(demo, data::layout::need_dram_message);
    load_appended_module(demo);
    // Frames are kept only once the module is loaded, and before the player starts.
    keep_decoded_frames(demo);
    demo.player.player_call(player::player_set_volume_function, player_volume);
    demo.player.player_call(player::player_start_function);
    show_loop(demo);
    demo.player.player_call(player::player_stop_function);
    release_decoded_frames(demo);
    // The mode switch back to text waits for a retrace to begin.
    hw::wait_retrace_start(hw_);
    hw_.bios_set_mode(text_mode);
    print(demo, data::layout::closing_line);
    unmask_keyboard_interrupt(demo);
    // Exit code 0 here; fail_exit ends with 255.
    hw_.dos_terminate(0);
}

} // namespace show

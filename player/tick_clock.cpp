// The player's clock: the interval timer at about 1,000 Hz, the fixed-point accumulator that turns its
// interrupts into song ticks, and the two voice phases four and five interrupts after each tick.
#include <cstdint>

#include "hw/gf1_access.h"
#include "player/player_context.h"

namespace player {

namespace {

using namespace hw;

constexpr FarAddress timer_vector{0x20, 0x0000}; // interrupt 8
constexpr FarAddress timer_vector_segment{0x22, 0x0000};
constexpr std::uint16_t pit_control_port = 0x43;
constexpr std::uint16_t pit_channel0_port = 0x40;
constexpr std::uint8_t pit_channel0_mode3_low_high = 0x36;
constexpr std::uint16_t pic_command_port = 0x20;
constexpr std::uint8_t pic_end_of_interrupt = 0x20;
constexpr std::uint16_t interrupts_before_first_tick = 20;
constexpr std::uint16_t fade_phase_count = 4;
constexpr std::uint16_t start_phase_count = 5;
constexpr std::uint32_t pit_byte_pause_iterations = 16;

void run(PlayerContext& player, std::uint16_t work) {
    switch (work) {
    case work_tick:
        player_tick(player);
        break;
    case work_fade:
        voice_fade_phase(player);
        break;
    case work_start:
        voice_start_phase(player);
        break;
    default:
        break;
    }
}

std::uint16_t phase_due(const PlayerState& state) {
    if (state.ms_counter == fade_phase_count) return work_fade;
    if (state.ms_counter == start_phase_count) return work_start;
    return work_none;
}

// What nested interrupts left waiting, oldest first: a waiting phase belongs to the tick before any
// tick that arrived later. A waiting tick that meets a pause is dropped, as it would be on time.
std::uint16_t next_pending(PlayerState& state) {
    if (state.pending_phase != work_none) {
        const std::uint16_t work = state.pending_phase;
        state.pending_phase = work_none;
        return work;
    }
    while (state.pending_ticks > 0) {
        --state.pending_ticks;
        if (state.paused != 1) return work_tick;
    }
    return work_none;
}

} // namespace

// Tempo in beats per minute to the fraction of a tick per timer interrupt: R = 2P/5 ticks a second, then
// R * 2^32 / 1000 in two 16-bit long divisions, as a 16-bit machine does it.
std::uint32_t tick_increment_for_tempo(std::uint16_t tempo_bpm) {
    const std::uint32_t rate = 2u * tempo_bpm / 5u;
    const std::uint32_t high = (rate << 16) / 1000u;
    const std::uint32_t remainder = (rate << 16) % 1000u;
    const std::uint32_t low = (remainder << 16) / 1000u;
    return high << 16 | low;
}

PlayerResult player_start(PlayerContext& player, std::uint16_t) {
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    player_reset(state);
    hw.cli();
    state.saved_timer_vector = {hw.peek16(timer_vector), hw.peek16(timer_vector_segment)};
    const FarAddress isr = hw.install_routine(timer_isr_offset, &timer_isr, &player);
    hw.poke16(timer_vector, isr.offset);
    hw.poke16(timer_vector_segment, isr.segment);
    hw.out8(pit_control_port, pit_channel0_mode3_low_high);
    hw.out8(pit_channel0_port, static_cast<std::uint8_t>(pit_divisor_1000_hz & 0xFF));
    hw.out8(pit_channel0_port, static_cast<std::uint8_t>(pit_divisor_1000_hz >> 8));
    state.tick_increment = tick_increment_for_tempo(start_tempo_bpm);
    state.tick_accumulator = 0;
    state.ms_counter = interrupts_before_first_tick;
    state.running_work = work_none;
    state.pending_ticks = 0;
    state.pending_phase = work_none;
    hw.out8(state.ports.base_port, gf1_mix_control::line_in_off);
    hw.sti();
    return {};
}

PlayerResult player_stop(PlayerContext& player, std::uint16_t) {
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    hw.cli();
    hw.out8(state.ports.base_port, gf1_mix_control::line_in_off);
    hw.out8(pit_control_port, pit_channel0_mode3_low_high);
    hw.out8(pit_channel0_port, 0);
    hw.busy_loop(pit_byte_pause_iterations); // hw: the timer wants a moment between the two bytes
    hw.out8(pit_channel0_port, 0);
    hw.poke16(timer_vector, state.saved_timer_vector.offset);
    hw.poke16(timer_vector_segment, state.saved_timer_vector.segment);
    hw.sti();
    for (int voice = played_voices - 1; voice >= 0; --voice) {
        gf1_select_voice(hw, state.ports, static_cast<std::uint8_t>(voice));
        gf1_write_byte_twice(hw, state.ports, gf1_register::voice_control, gf1_voice_control::stop);
    }
    hw.dos_free(state.pattern_memory);
    state.pattern_memory = no_memory_block;
    return {};
}

// intended: the system's own timer handler is not called while the player runs; its time of day stands
// still until player_stop.
void timer_isr(void* context) {
    PlayerContext& player = *static_cast<PlayerContext*>(context);
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    hw.out8(pic_command_port, pic_end_of_interrupt);
    // differs: the counts and the guard change with interrupts still off, as the interrupt entered. A
    // nested interrupt between the load and the store of a count would otherwise lose its own count
    // (time lost on a slow or busy PC); interrupts come back on once the work is claimed.
    ++state.ms_counter;
    const std::uint32_t before = state.tick_accumulator;
    state.tick_accumulator += state.tick_increment;
    const bool carry = state.tick_accumulator < before;
    const bool tick = carry && state.paused != 1;

    // differs: the work runs with interrupts on and may overrun the 1 ms period. A nested interrupt only
    // counts and notes what fell due, which the interrupted handler runs when its own work ends: no tick
    // is lost and no phase runs inside another. The start phase uses ms_counter as its channel bit, so
    // the 4 or 5 that a nested interrupt sees during it is no phase.
    if (state.running_work != work_none) {
        if (tick)
            ++state.pending_ticks;
        else if (state.running_work != work_start && phase_due(state) != work_none)
            state.pending_phase = phase_due(state);
        return;
    }
    state.running_work = tick ? static_cast<std::uint16_t>(work_tick) : phase_due(state);
    hw.sti();
    while (state.running_work != work_none) {
        run(player, state.running_work);
        hw.cli(); // nothing may slip in between the look at what waits and the hand-over of the guard
        state.running_work = next_pending(state);
        hw.sti();
    }
}

} // namespace player

#pragma once
// What the player's routines work on: the handle on the machine and the data area, plus the row hook
// that recordings and tests set. The routines are flat functions over this one record.
#include <cstdint>

#include "hw/hw.h"
#include "player/player_state.h"

namespace player {

// What a call hands back: the carry result (set for failure) and up to two values.
struct PlayerResult {
    bool carry = false;
    std::uint32_t value = 0;
    std::uint32_t value2 = 0;
};

using RowObserver = void (*)(void* context, const PlayerState& state);
// Puts `length` bytes of a sample from `source` into the card's DRAM at `dram_address`. Unset, the
// loader writes them through the card's ports a byte at a time, as on the PC; a test bench that never
// renders the card's sound may put them there at once.
using SampleUpload = void (*)(void* context, std::uint32_t dram_address, hw::FarAddress source,
                              std::uint16_t length);

struct PlayerContext {
    hw::Hw& hw;
    PlayerState& state;
    RowObserver row_observer = nullptr;
    void* row_observer_context = nullptr;
    SampleUpload sample_upload = nullptr;
    void* sample_upload_context = nullptr;
};

// Every numbered player function has this form; the argument is used by functions 1 and 4 only.
using PlayerRoutine = PlayerResult (*)(PlayerContext& player, std::uint16_t argument);

// player.cpp
PlayerResult player_set_volume(PlayerContext& player, std::uint16_t volume);
PlayerResult player_pause(PlayerContext& player, std::uint16_t);
PlayerResult player_resume(PlayerContext& player, std::uint16_t);
PlayerResult player_get_position(PlayerContext& player, std::uint16_t);
void player_reset(PlayerState& state);

// card_detection.cpp
PlayerResult player_detect(PlayerContext& player, std::uint16_t);

// module_loader.cpp
inline constexpr std::uint16_t load_error_staging_buffer = 1;
// The DOS block samples pass through on their way to the card, held while player_load runs: 64 KiB.
inline constexpr std::uint16_t staging_paragraphs = 4096;
inline constexpr std::uint16_t load_error_pattern_memory = 2;
inline constexpr std::uint16_t load_error_header_block = 3; // the block the header is read through
PlayerResult player_load(PlayerContext& player, std::uint16_t handle);

// tick_clock.cpp
inline constexpr std::uint16_t timer_isr_offset = 0x0100; // where timer_isr lives in the code segment
inline constexpr std::uint16_t start_tempo_bpm = 125;
inline constexpr std::uint16_t pit_divisor_1000_hz = 1193; // the timer interrupt's period in PIT clocks
PlayerResult player_start(PlayerContext& player, std::uint16_t);
PlayerResult player_stop(PlayerContext& player, std::uint16_t);
void timer_isr(void* player);
std::uint32_t tick_increment_for_tempo(std::uint16_t tempo_bpm);

// row_interpreter.cpp
void player_tick(PlayerContext& player);

// voice_phases.cpp
void voice_fade_phase(PlayerContext& player);
void voice_start_phase(PlayerContext& player);

} // namespace player

#pragma once
// The player's whole data area: the song and card variables, the per-sample tables, the eight channel
// records and the frequency table that player_reset builds. One plain record, zero or its initial value
// in a fresh player.
#include <array>
#include <cstdint>

#include "formats/module_file.h"
#include "hw/gf1_access.h"
#include "hw/hw.h"
#include "player/tables/frequency_table.h"

namespace player {

inline constexpr int max_channels = 8;
inline constexpr int max_samples = 31;
inline constexpr int rows_per_pattern = formats::module_rows_per_pattern;
inline constexpr int order_table_size = formats::module_order_table_size;
inline constexpr int module_header_size = sizeof(formats::ModuleHeader31);
inline constexpr std::uint16_t no_memory_block = 0xFFFF;
// The voices the card is set to mix and the player clears and keeps; 14 give the 44,100 Hz output rate.
inline constexpr int played_voices = 14;

// Six parallel tables by sample number 1..31. Slot 0 of dram_start is the loader's running DRAM address
// (next_dram_address); a lookup for sample number 0 finds it. The other tables' slot 0 stays 0.
struct SampleInfo {
    std::array<std::uint32_t, max_samples + 1> dram_start{};
    std::array<std::uint16_t, max_samples + 1> length{};         // bytes; 0 for an empty sample
    std::array<std::uint16_t, max_samples + 1> default_volume{}; // header byte, zero-extended
    std::array<std::uint16_t, max_samples + 1> finetune{};       // header byte, zero-extended
    std::array<std::uint16_t, max_samples + 1> loop_start{};     // bytes
    std::array<std::uint16_t, max_samples + 1> loop_length{};    // bytes; 2 or less: no loop
};
inline constexpr int next_dram_address = 0; // the slot of dram_start that holds it

enum Trigger : std::uint16_t {
    trigger_none = 0,
    trigger_sample = 1, // a sample number was given
    trigger_note = 2,   // a note is to be started
};

struct ChannelState {
    std::uint32_t sample_start = 0;    // DRAM address of the current sample
    std::uint16_t start_offset = 0;    // where the next voice start sets the position, in sample bytes
    std::uint16_t sample_number = 0;   // 1..31, 0 before the channel's first sample
    std::uint16_t previous_sample = 0; // sample_number before the last row that gave one
    std::uint16_t trigger = trigger_none;
    std::uint16_t frequency = 0; // card frequency-control value
    std::uint16_t volume = 0;    // 0..63
    std::uint16_t previous_volume = 0;
    std::uint16_t loop_offset = 0; // from sample_start
    std::uint16_t end_offset = 0;  // from sample_start
    std::uint16_t loop_length = 0;
    std::uint16_t voice_mode = 0; // voice control that starts the voice: play once or loop
    std::uint16_t period = 0;     // moved by slides and tone portamento only
    std::uint16_t finetune_row = 0;
    std::uint8_t effect_command = 0;
    std::uint8_t effect_param = 0;
    std::uint8_t vibrato_position = 0;
    std::uint8_t vibrato_depth = 0; // low nibble
    std::uint8_t vibrato_speed = 0; // high nibble
    std::uint16_t portamento_target = 0;
    std::uint8_t portamento_speed = 0;
    std::array<std::uint16_t, 3> arpeggio_periods{};
    std::uint16_t arpeggio_step = 0;
};

// One channel's entry in a row, as the module stores it.
using formats::PatternCell;

// The pieces of work the timer interrupt runs.
enum TimerWork : std::uint16_t {
    work_none = 0,
    work_tick = 1,
    work_fade = 2,
    work_start = 3,
};

struct PlayerState {
    std::uint16_t file_handle = 0;
    std::uint16_t sample_count = 0;                 // 31 or 15
    std::uint16_t channel_count = 0;                // 4, 6 or 8
    std::uint16_t pattern_memory = no_memory_block; // segment of the block
    std::uint16_t pattern_count = 0;                // patterns in pattern_memory, up to 256
    hw::FarAddress row_pointer;
    std::uint16_t speed = 0;
    std::uint16_t tick_countdown = 0;
    std::uint16_t order_position = 0;
    std::uint16_t pattern_row = 0;
    std::uint16_t break_row = 0;
    std::array<std::uint8_t, module_header_size> module_header{};
    std::uint8_t song_length = 0;
    std::array<std::uint8_t, order_table_size> order_table{};
    std::uint16_t staging_buffer = no_memory_block; // segment, held only while player_load runs
    hw::FarAddress saved_timer_vector;
    std::uint16_t ms_counter = 0;
    std::uint32_t tick_increment = 0;
    std::uint32_t tick_accumulator = 0;
    std::uint16_t master_volume = 64;
    std::uint16_t paused = 0;
    hw::Gf1Ports ports; // base_port and the six ports derived from it
    std::uint32_t dram_size = 0;

    SampleInfo samples;
    std::array<ChannelState, max_channels> channels{};
    FrequencyTable frequency_table{};

    // Guard of the timer interrupt's work: what runs now (a tick or a voice phase), and what a nested
    // interrupt found due meanwhile, waiting until the running work ends.
    std::uint16_t running_work = work_none;
    std::uint16_t pending_ticks = 0;
    std::uint16_t pending_phase = work_none;
};

} // namespace player

#pragma once
// One module through the resident player on a fresh PC, end to end: detect, load, start, some seconds of
// timer interrupts with the voice phases and the card rendering (or, fast, ticks called in turn without
// sound), stop. Afterwards the PC must be as the player found it: the same interrupt vectors and DOS
// memory blocks, the program's memory untouched, nothing written outside the memory DOS had free, and
// the player's records within their ranges.
#include <cstdint>
#include <span>
#include <string>

namespace hardening {

struct PlayerRunOptions {
    std::uint32_t dram_kib = 256; // the smallest card, where uploads run out of memory first
    std::uint32_t free_kib = 600; // conventional memory DOS leaves for programs
    std::uint32_t play_ms = 4000; // virtual time from player_start to player_stop
    bool render_sound = true;     // mix the card's output (slower, but reads every voice's samples)
    // Samples go into the card's DRAM at once rather than through its ports a byte at a time (five
    // port writes a byte); the uploaded bytes are then not read back either.
    bool direct_upload = false;
    // Without sound, the PC may be kept for the next run with the same fitting when this run left it
    // as it found it (a fresh PC costs more than a fast run).
    bool keep_pc = false;
    // When set, the timer's interrupt line is masked and this many ticks of the player's work (a tick,
    // then its fade and start phases) are called one after the other in place of play_ms of timer
    // interrupts: the twenty interrupts a tick cost far more than the work they pace.
    std::uint32_t called_ticks = 0;
};

struct PlayerRun {
    bool loaded = false;
    std::uint32_t load_error = 0; // the loader's error code when it refused
    std::uint32_t rows = 0;       // rows the player read while it played
    bool song_ended = false;      // the song reached its end within the play time
    std::uint16_t channel_count = 0;
    std::uint16_t sample_count = 0;
    std::uint32_t next_dram_address = 0;
    std::string fault; // the first broken promise, empty when everything held
};

PlayerRun run_player(std::span<const std::uint8_t> module, const PlayerRunOptions& options = {});

} // namespace hardening

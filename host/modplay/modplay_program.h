#pragma once
// modplay's program for the emulated PC: a tiny DOS player built on the same resident player as the demo.
// It takes the module's name from its command tail, opens it through DOS, finds the card, loads the
// module, plays it once and stops. It drives the player and DOS through hw::Hw as the demo does, but it
// times the song by the emulated PC's own clock, so unlike the demo it runs on the emulated PC only. It
// ends through DOS terminate with 0 after a song, 1 when the card or the player fails.
#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "player/player.h"

namespace modplay {

using Ticks = std::uint64_t; // the machine's virtual time units

enum class SongEnd { song, loop, limit };

// The word for `end` on modplay's `end:` report.
constexpr const char* song_end_name(SongEnd end) {
    switch (end) {
    case SongEnd::song:
        return "song";
    case SongEnd::loop:
        return "loop";
    case SongEnd::limit:
        return "limit";
    }
    return "song";
}

struct PlayReport {
    const char* failure = nullptr; // set when the program ended with 1
    std::string title;             // printable, trailing blanks removed
    std::string signature;         // the 4 tag bytes, or "none" for a 15-sample module
    unsigned channels = 0;
    unsigned orders = 0;
    SongEnd end = SongEnd::song;
    Ticks length = 0; // from player_start to the tick that ended the song
};

inline constexpr std::uint16_t command_tail_offset = 0x80; // in the program segment prefix
inline constexpr std::uint32_t image_bytes = 4096;         // the program's own code and data

// The program file as DOS loads it: an "MZ" executable whose header asks for no more memory than its
// image and stack, so that DOS keeps the rest for the player's blocks.
std::vector<std::uint8_t> program_file();

// The bare name under which the emulated DOS shows the module to the program, whatever the module
// file is called on the host and wherever it lies.
inline constexpr const char* module_dos_name = "MODULE.MOD";

// Hands the module file to the program that `pc` has loaded: DOS shows the file as module_dos_name, and
// that name goes into the program's command tail.
void give_module(machine::Pc& pc, const std::filesystem::path& module_file);

class ModplayProgram {
  public:
    ModplayProgram(hw::EmulatedHw& hw, Ticks max_length);

    // Called in the timer interrupt after every row that the player reads (not for a row that would
    // repeat the song), with the virtual time.
    using RowListener = std::function<void(Ticks time, const player::PlayerState& state)>;
    void set_row_listener(RowListener listener) { row_listener_ = std::move(listener); }
    // Called at every poll of the song's end (every half millisecond of virtual time); live playback
    // waits for the sound device here.
    void set_poll_hook(std::function<void()> hook) { poll_hook_ = std::move(hook); }
    // Called right after player_start, with the virtual time: the song begins there.
    void set_start_hook(std::function<void(Ticks)> hook) { start_hook_ = std::move(hook); }

    [[noreturn]] void main();
    const PlayReport& report() const { return report_; }

  private:
    struct Pair {
        unsigned order = 0, row = 0;
    };
    static void on_row(void* context, const player::PlayerState& state);
    static Pair next_pair(const player::PlayerState& state);
    Ticks now() const;
    [[noreturn]] void fail(const char* message);
    hw::FarAddress copy_name_from_command_tail();
    void describe_module();
    void play();

    hw::EmulatedHw& hw_;
    player::Player player_;
    Ticks max_length_;
    PlayReport report_;
    RowListener row_listener_;
    std::function<void()> poll_hook_;
    std::function<void(Ticks)> start_hook_;

    std::bitset<256 * 64> visited_;
    Pair expected_;
    bool looped_ = false;
    bool row_seen_ = false;
    Ticks loop_time_ = 0;
    Ticks last_row_time_ = 0;
};

} // namespace modplay

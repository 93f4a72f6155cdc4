#pragma once
// The command lines of the machine's front ends. The demo itself has no command line: everything here
// chooses what the emulated PC is fitted with and where its outputs go. Parsing is a pure function from
// the arguments to options or to the text of a one-line error.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/audio/audio_latency.h"
#include "host/window/window_settings.h"
#include "machine/keyboard_controller.h"
#include "machine/pc.h"

namespace host {

inline constexpr std::string_view program_name = "QELMORLA.EXE";

// Exit code for a command line the front end cannot run with.
inline constexpr int usage_exit_code = 2;

// A recording is as sharp as the VGA's own pixels at this size: 320×200 scaled 5× across and 6× down,
// which also gives the picture the 4:3 shape it had on the monitor.
inline constexpr int default_record_width = 1600;
inline constexpr int default_record_height = 1200;

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::string wav_path;        // empty: no WAV
    std::string frames_dir;      // empty: no pictures
    std::string trace_path;      // empty: no trace
    std::string flip_frames_dir; // empty: no flip pictures
    std::vector<machine::ScheduledKey> keys;
    machine::PcConfig machine;
    bool fullscreen = false;
    int scale = 0; // 0: the window's own default
    Drawing drawing = Drawing::automatic;
    std::string record_path; // empty: no video; a recording always runs headless
    int record_width = default_record_width;
    int record_height = default_record_height;
    std::uint32_t audio_latency_ms = default_audio_latency_ms;
    bool stats = false;
};

struct ModplayOptions {
    bool help = false;
    bool version = false;
    std::string module_path;
    std::string wav_path;
    std::string trace_path;
    bool headless = false;
    std::uint32_t dram_kib = 1024;
    machine::Ticks max_time = 0; // set by the parser: --max-seconds or its default
};

inline constexpr std::uint32_t default_max_seconds = 1200;

// Either the options or the error text (without the program-name prefix).
std::variant<Options, std::string> parse_options(std::span<const std::string_view> args);
std::variant<ModplayOptions, std::string> parse_modplay_options(std::span<const std::string_view> args);

// "1600x1200": both even (the video formats want whole 2×2 blocks of colour), from 160×120 up to 7680×4320.
bool parse_record_size(std::string_view text, int& width, int& height);

// "4c@12.5,cc@12.6": scan codes in hex, each at a time in seconds; times must not go back.
std::variant<std::vector<machine::ScheduledKey>, std::string> parse_keys(std::string_view list);

// A non-negative decimal number of seconds ("12", "12.5", "0.000001") as exact virtual time; no floating
// point, so a key lands on the same tick on every host. Up to 9 decimals and 100,000 seconds.
bool parse_seconds(std::string_view text, machine::Ticks& time);

// Convenience for main(): the arguments after argv[0].
std::vector<std::string_view> arguments(int argc, char** argv);

std::string usage_text();
std::string modplay_usage_text();

} // namespace host

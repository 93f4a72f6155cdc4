/*
 * Turns argument lists into Options for the window front end or ModplayOptions for modplay, or
 * into a one-line error. ArgumentCursor walks the arguments and splits "--name=value", so each
 * handler takes its value either inline or from the next argument. Both parsers stop at the first
 * error and try the options the two programs share before their own; the window front end then
 * tries the machine options. Anything left that starts with "-" is rejected as an unknown option.
 * Numbers are parsed with from_chars and checked against exact ranges, and times become integer
 * ticks with no floating point.
 */
#include "host/command_line/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "host/video/video_encoder.h"
#include "player/module_signature.h"

namespace host {

namespace {

// Six digits at most, which parse_seconds() also checks by length before parsing.
constexpr std::uint64_t max_whole_seconds = 100'000;

// An option with its value either as the next argument or after "=".
class ArgumentCursor {
  public:
    // Holds only a view of the arguments: the strings must outlive the cursor.
    explicit ArgumentCursor(std::span<const std::string_view> args) : args_(args) {}

    bool done() const { return index_ >= args_.size(); }

    // Splits the next argument into its name and an inline value ("--wav=x.wav").
    std::string_view next() {
        // Only "--" arguments are split, at the first '=': "--wav=a=b.wav" gives the name "--wav"
        // and the value "a=b.wav".
        std::string_view arg = args_[index_++];
        // Dropped here so an inline value that a flag ignored cannot be taken as the next option's
        // value.
        inline_value_.reset();
        if (arg.starts_with("--")) {
            if (const auto equals = arg.find('='); equals != std::string_view::npos) {
                inline_value_ = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        }
        return arg;
    }

    bool has_inline_value() const { return inline_value_.has_value(); }

    // An inline value is handed out once. Otherwise the next argument is taken whatever it looks
    // like: "--wav --headless" makes "--headless" the file name.
    std::optional<std::string_view> value() {
        if (inline_value_) return std::exchange(inline_value_, std::nullopt);
        if (done()) return std::nullopt;
        return args_[index_++];
    }

  private:
    std::span<const std::string_view> args_;
    std::size_t index_ = 0;
    std::optional<std::string_view> inline_value_;
};

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return out;
}

std::string missing_value(std::string_view option) {
    return "option " + std::string(option) + " needs a value";
}

std::string value_not_taken(std::string_view option) {
    return "option " + std::string(option) + " takes no value";
}

std::string bad_value(std::string_view option, std::string_view value, std::string_view allowed) {
    return "bad value " + quoted(value) + " for " + std::string(option) + " (" + std::string(allowed) + ")";
}

// An option's value that must be there and not be empty; nullopt with `error` set when it is not.
std::optional<std::string_view> non_empty_value(ArgumentCursor& cursor, std::string_view name,
                                                std::string& error) {
    // "--wav=" has an inline value that is empty; it is reported as a bad value rather than the
    // next argument being taken instead.
    const auto value = cursor.value();
    if (!value)
        error = missing_value(name);
    else if (value->empty())
        error = bad_value(name, *value, "empty");
    return value && !value->empty() ? value : std::nullopt;
}

// from_chars gives no sign, no spaces and no overflow, and the end check rejects trailing text:
// "12a" and "-1" both give nullopt. Base 16 accepts the letters a-f in either case.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base = 10) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Card ports are written in hex, as the card's own set-up programs and jumpers give them; the "0x" is
// optional ("220" is the usual spelling on DOS).
std::optional<std::uint64_t> parse_port(std::string_view text) {
    // "0x220", "0X220" and "220" all give 0x220. The caller checks range and step.
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    return parse_unsigned(text, 16);
}

bool is_dram_size(std::uint64_t kib) {
    return kib == 256 || kib == 512 || kib == 768 || kib == 1024;
}

constexpr std::string_view dram_sizes = "256, 512, 768 or 1024";

// A port access from a tenth of an ISA cycle to a hundred of them (a virtual machine's exit is some 20).
constexpr std::uint64_t min_port_cost_ns = 100;
// The accepted range is 100 to 100,000 ns, both ends included.
constexpr std::uint64_t max_port_cost_ns = 100'000;

// Handles an option shared by both front ends' machine settings. Returns true when `name` was one of
// them; `error` is set when its value is bad.
bool parse_machine_option(std::string_view name, ArgumentCursor& cursor, machine::PcConfig& config,
                          std::string& error) {
    // Unlike non_empty_value(), this lets an empty value through. The checks below then reject it,
    // because parse_unsigned() and parse_port() refuse empty text and "" matches no CPU name.
    const auto take = [&]() -> std::optional<std::string_view> {
        auto value = cursor.value();
        if (!value) error = missing_value(name);
        return value;
    };
    if (name == "--no-gus") {
        config.gus = false;
    } else if (name == "--no-vga") {
        config.vga = false;
    } else if (name == "--gus-port") {
        const auto value = take();
        if (!value) return true;
        const auto port = parse_port(*value);
        // "0x225" fails the step check and "200" is below the range; "250" is accepted as 0x250.
        if (!port || *port < 0x210 || *port > 0x260 || *port % 0x10 != 0)
            error = bad_value(name, *value, "0x210, 0x220, 0x230, 0x240, 0x250 or 0x260");
        else
            config.gus_config.base_port = static_cast<std::uint16_t>(*port);
    } else if (name == "--gus-dram") {
        const auto value = take();
        if (!value) return true;
        const auto kib = parse_unsigned(*value);
        if (!kib || !is_dram_size(*kib))
            error = bad_value(name, *value, std::string(dram_sizes) + " KiB");
        else
            config.gus_config.dram_kib = static_cast<std::uint32_t>(*kib);
    } else if (name == "--cpu") {
        const auto value = take();
        if (!value) return true;
        if (*value == "8086")
            config.cpu = machine::CpuModel::i8086;
        else if (*value == "286")
            config.cpu = machine::CpuModel::i286;
        else if (*value == "386")
            config.cpu = machine::CpuModel::i386;
        else
            error = bad_value(name, *value, "8086, 286 or 386");
    } else if (name == "--port-cost-ns") {
        const auto value = take();
        if (!value) return true;
        const auto ns = parse_unsigned(*value);
        if (!ns || *ns < min_port_cost_ns || *ns > max_port_cost_ns)
            error =
                bad_value(name, *value,
                          std::to_string(min_port_cost_ns) + ".." + std::to_string(max_port_cost_ns) + " ns");
        else
            config.port_cost = machine::nanoseconds(*ns);
    } else if (name == "--free-kib") {
        const auto value = take();
        if (!value) return true;
        const auto kib = parse_unsigned(*value);
        // The upper bound comes from machine::Dos::max_free_kib, so the message shows its current
        // value.
        if (!kib || *kib < 64 || *kib > machine::Dos::max_free_kib)
            error = bad_value(name, *value, "64.." + std::to_string(machine::Dos::max_free_kib));
        else
            config.free_kib = static_cast<std::uint32_t>(*kib);
    } else {
        // Not a machine option: the caller goes on to its remaining checks.
        return false;
    }
    return true;
}

// The options both programs take alike: three flags and two output files. Returns true when `name` was
// one of them; `error` is set when a flag comes with a value or a file without one.
template <typename ProgramOptions>
bool parse_shared_option(std::string_view name, ArgumentCursor& cursor, ProgramOptions& options,
                         std::string& error) {
    // ProgramOptions must have help, version, headless, wav_path and trace_path fields; Options
    // and ModplayOptions both do.
    bool* const flag = name == "--help"       ? &options.help
                       : name == "--version"  ? &options.version
                       : name == "--headless" ? &options.headless
                                              : nullptr;
    std::string* const file = name == "--wav"     ? &options.wav_path
                              : name == "--trace" ? &options.trace_path
                                                  : nullptr;
    if (flag) {
        // The flag is set even when an error is reported. The callers stop at the first error and
        // return only the message, so it has no effect.
        if (cursor.has_inline_value()) error = value_not_taken(name);
        *flag = true;
    } else if (file) {
        if (const auto value = non_empty_value(cursor, name, error)) *file = *value;
    } else {
        return false;
    }
    return true;
}

// QELMORLA.EXE's flags beyond the shared ones.
bool is_flag(std::string_view name) {
    // These flags are handled by parse_machine_option() or directly in parse_options(), and
    // neither checks for an inline value. Listing them here lets parse_options() refuse
    // "--stats=1" before dispatching.
    constexpr std::array flags{"--no-gus", "--no-vga", "--fullscreen", "--stats"};
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

constexpr int min_record_width = 160, max_record_width = 7680;
constexpr int min_record_height = 120, max_record_height = 4320;

} // namespace

bool parse_record_size(std::string_view text, int& width, int& height) {
    // The first 'x' or 'X' splits the text: "1600x1200" gives 1600 and 1200. "x1200" fails because
    // the empty width does not parse.
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    const auto w = parse_unsigned(text.substr(0, x));
    const auto h = parse_unsigned(text.substr(x + 1));
    if (!w || !h || *w % 2 != 0 || *h % 2 != 0) return false;
    if (*w < min_record_width || *w > max_record_width || *h < min_record_height || *h > max_record_height)
        return false;
    // The outputs are written only when everything passes, so on failure they keep their defaults.
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

// "12.5" gives whole 12, fraction 5 and scale 10, so the time is 12 * units_per_second + 5 *
// units_per_second / 10. "1.2.3" fails because the fraction "2.3" holds a dot.
bool parse_seconds(std::string_view text, machine::Ticks& time) {
    const auto dot = text.find('.');
    const std::string_view whole_text = text.substr(0, dot);
    const std::string_view fraction_text =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole_text.empty() || whole_text.size() > 6) return false;
    // "12." is rejected. Nine digits keep scale at 10^9 or below.
    if (dot != std::string_view::npos && (fraction_text.empty() || fraction_text.size() > 9)) return false;
    const auto whole = parse_unsigned(whole_text);
    if (!whole || *whole > max_whole_seconds) return false;
    std::uint64_t fraction = 0;
    std::uint64_t scale = 1;
    for (const char c : fraction_text) {
        if (c < '0' || c > '9') return false;
        fraction = fraction * 10 + static_cast<std::uint64_t>(c - '0');
        scale *= 10;
    }
    // The fraction's product is formed in 128 bits so it cannot overflow before the division. The
    // division truncates, so a fraction finer than one tick rounds down.
    time = *whole * machine::units_per_second +
           static_cast<machine::Ticks>(static_cast<unsigned __int128>(fraction) * machine::units_per_second /
                                       scale);
    return true;
}

std::variant<std::vector<machine::ScheduledKey>, std::string> parse_keys(std::string_view list) {
    std::vector<machine::ScheduledKey> keys;
    // The empty list is checked first; --keys with an empty value reaches this message.
    if (list.empty()) return std::string("empty key list for --keys");
    while (true) {
        const auto comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const auto at = item.find('@');
        machine::ScheduledKey key;
        // At most two hex digits before '@', so the cast to uint8_t below loses nothing. With '@'
        // first, the empty code fails to parse.
        const auto code =
            at == std::string_view::npos || at > 2 ? std::nullopt : parse_unsigned(item.substr(0, at), 16);
        // When the code is missing, || skips parse_seconds(), so `at` is never used as npos here.
        // A trailing comma leaves an empty item with no '@', which is reported as a bad key.
        if (!code || !parse_seconds(item.substr(at + 1), key.time))
            return "bad key " + quoted(item) + " in --keys (use HEX@SECONDS, e.g. 4c@12.5)";
        key.scan_code = static_cast<std::uint8_t>(*code);
        // Only a strictly earlier time is refused: two keys at the same time are kept in list
        // order.
        if (!keys.empty() && key.time < keys.back().time)
            return "key " + quoted(item) +
                   " in --keys comes before the key ahead of it (times must be in order)";
        keys.push_back(key);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return keys;
}

std::variant<Options, std::string> parse_options(std::span<const std::string_view> args) {
    Options options;
    ArgumentCursor cursor(args);
    std::string error;
    // Each pass consumes one option with its value, and the loop ends at the first error.
    while (!cursor.done() && error.empty()) {
        const std::string_view name = cursor.next();
        // A flag with "=value" fails at once, whichever handler would take it.
        if (is_flag(name) && cursor.has_inline_value()) return value_not_taken(name);
        const auto take = [&] { return non_empty_value(cursor, name, error); };
        if (parse_shared_option(name, cursor, options, error)) {
        } else if (name == "--fullscreen") {
            options.fullscreen = true;
        } else if (name == "--frames") {
            if (const auto value = take()) options.frames_dir = *value;
        } else if (name == "--flip-frames") {
            if (const auto value = take()) options.flip_frames_dir = *value;
        } else if (name == "--keys") {
            // Taken without the empty check, so an empty list gets parse_keys()'s own message.
            if (const auto value = cursor.value()) {
                auto keys = parse_keys(*value);
                if (auto* message = std::get_if<std::string>(&keys))
                    error = *message;
                else
                    options.keys = std::move(std::get<std::vector<machine::ScheduledKey>>(keys));
            } else {
                error = missing_value(name);
            }
        } else if (name == "--scale") {
            if (const auto value = take()) {
                const auto scale = parse_unsigned(*value);
                if (!scale || *scale < 1 || *scale > max_window_scale)
                    error = bad_value(name, *value, "1.." + std::to_string(max_window_scale));
                else
                    options.scale = static_cast<int>(*scale);
            }
        } else if (name == "--drawing") {
            if (const auto value = take()) {
                if (*value == "auto")
                    options.drawing = Drawing::automatic;
                else if (*value == "gpu")
                    options.drawing = Drawing::gpu;
                else if (*value == "cpu")
                    options.drawing = Drawing::cpu;
                else
                    error = bad_value(name, *value, "auto, gpu or cpu");
            }
        } else if (name == "--stats") {
            options.stats = true;
        } else if (name == "--record") {
            if (const auto value = take()) {
                if (!video_format_of(*value))
                    error = bad_value(name, *value, "a file name ending in .mp4, .mkv or .webm");
                else
                    options.record_path = *value;
            }
        } else if (name == "--record-size") {
            if (const auto value = take()) {
                // A failed size leaves record_width and record_height at their defaults.
                if (!parse_record_size(*value, options.record_width, options.record_height))
                    error = bad_value(name, *value, "WIDTHxHEIGHT, both even, 160x120 to 7680x4320");
            }
        } else if (name == "--audio-latency") {
            if (const auto value = take()) {
                const auto ms = parse_unsigned(*value);
                if (!ms || *ms < min_audio_latency_ms || *ms > max_audio_latency_ms)
                    error = bad_value(name, *value,
                                      std::to_string(min_audio_latency_ms) + ".." +
                                          std::to_string(max_audio_latency_ms) + " ms");
                else
                    options.audio_latency_ms = static_cast<std::uint32_t>(*ms);
            }
        } else if (parse_machine_option(name, cursor, options.machine, error)) {
        } else if (name.starts_with("-")) {
            // A lone "-" also counts as an unknown option here, whereas modplay takes it as the
            // module's path.
            error = "unknown option " + quoted(name) + " (see --help)";
        } else {
            // This front end takes no positional arguments.
            error = "unexpected argument " + quoted(name) + " (see --help)";
        }
    }
    if (!error.empty()) return error;
    // A recording is made as fast as the machine can be stepped, never at the pace of a window.
    if (!options.record_path.empty()) options.headless = true;
    return options;
}

std::variant<ModplayOptions, std::string> parse_modplay_options(std::span<const std::string_view> args) {
    ModplayOptions options;
    // The default is set before parsing so that --max-seconds can overwrite it.
    options.max_time = default_max_seconds * machine::units_per_second;
    ArgumentCursor cursor(args);
    std::string error;
    while (!cursor.done() && error.empty()) {
        const std::string_view name = cursor.next();
        const auto take = [&] { return non_empty_value(cursor, name, error); };
        if (parse_shared_option(name, cursor, options, error)) {
        } else if (name == "--gus-dram") {
            if (const auto value = take()) {
                const auto kib = parse_unsigned(*value);
                if (!kib || !is_dram_size(*kib))
                    error = bad_value(name, *value, std::string(dram_sizes) + " KiB");
                else
                    options.dram_kib = static_cast<std::uint32_t>(*kib);
            }
        } else if (name == "--max-seconds") {
            if (const auto value = take()) {
                machine::Ticks time = 0;
                // "0" and "0.0" parse but are refused: a run must have some length.
                if (!parse_seconds(*value, time) || time == 0)
                    error = bad_value(name, *value, "seconds above 0, at most 100000");
                else
                    options.max_time = time;
            }
        } else if (name.starts_with("-") && name.size() > 1) {
            error = "unknown option " + quoted(name) + " (see --help)";
        } else if (options.module_path.empty()) {
            options.module_path = name;
        } else {
            error = "unexpected argument " + quoted(name) + " (one module at a time)";
        }
    }
    if (!error.empty()) return error;
    // --help and --version need no module file.
    if (!options.help && !options.version && options.module_path.empty())
        return std::string("no module file given (see --help)");
    return options;
}

// The views point into argv's strings, which stay valid for the program's lifetime.
std::vector<std::string_view> arguments(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

std::string usage_text() {
    return "Usage: QELMORLA.EXE [options]\n"
           "Plays the show in a window with sound, or records it.\n"
           "\n"
           "Output:\n"
           "  --headless          no window and no sound device; run as fast as the CPU allows\n"
           "  --wav FILE          write the sound card's output as 16-bit stereo 44,100 Hz WAV\n"
           "  --frames DIR        write every picture that changed as DIR/NNNNNN.png (video frame number)\n"
           "  --trace FILE        write frames and machine events as JSON lines\n"
           "  --flip-frames DIR   at every page flip, write the new page under the colours before it as\n"
           "                      DIR/NNNNNN.png: what a VGA that shows a new start address at once\n"
           "                      (an emulator's) shows until the program's colours for it arrive\n"
           "  --record FILE       record video with sound: .mp4 (H.264, AAC), .mkv (lossless FFV1, FLAC)\n"
           "                      or .webm (VP9, Opus); runs headless, needs ffmpeg\n"
           "  --record-size WxH   size of the recorded picture (default 1600x1200: sharp pixels at 4:3)\n"
           "  --keys LIST         press keys at virtual times: HEX@SECONDS,... (e.g. 4c@12.5,cc@12.6)\n"
           "  --stats             at exit, print sound underruns, audio/picture offset and CPU time\n"
           "Machine:\n"
           "  --no-gus            no Gravis Ultrasound fitted\n"
           "  --gus-port PORT     card base port 0x210..0x260 in steps of 0x10 (default 0x220)\n"
           "  --gus-dram KIB      card memory: 256, 512, 768 or 1024 (default 1024)\n"
           "  --no-vga            a display adapter older than the VGA\n"
           "  --cpu MODEL         8086, 286 or 386 (default 386)\n"
           "  --free-kib N        conventional memory free after DOS, 64..620 (default 600)\n"
           "  --port-cost-ns N    time of one port access, 100..100000 ns (default 1000, an ISA bus's;\n"
           "                      a virtual machine on the host's processor takes about 20000)\n"
           "Window:\n"
           "  --fullscreen        start in fullscreen (Alt+Enter or F11 toggles)\n"
           "  --scale N           initial window size N x 320 x 240 (1..16)\n"
           "  --drawing MODE      auto, gpu or cpu (default auto: the GPU, unless its renderer is\n"
           "                      software, then the CPU scales straight into the window)\n"
           "  --audio-latency MS  sound queued ahead of the speakers, 5..500 ms (default 30)\n"
           "  F12                 save the picture as PNG (as the VGA made it, and at 4:3)\n"
           "\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

// The list of formats comes from the player, so this text matches what it accepts.
std::string modplay_usage_text() {
    return "Usage: modplay FILE.mod [options]\n"
           "Plays a module file, by any path, once through the emulated Gravis Ultrasound. It plays\n" +
           std::string(player::playable_formats()) +
           ", and refuses others.\n"
           "\n"
           "  --wav OUT.wav       record to a 16-bit stereo 44,100 Hz WAV instead of playing\n"
           "  --headless          no sound device; run as fast as the CPU allows\n"
           "  --gus-dram KIB      card memory: 256, 512, 768 or 1024 (default 1024)\n"
           "  --trace FILE        write every row as a JSON line (position and channels)\n"
           "  --max-seconds S     stop after S seconds of song (default 1200)\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

} // namespace host

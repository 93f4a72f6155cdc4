// modplay: plays a tracker module once through the demo's player on the emulated PC, to the speakers or
// to a WAV file, and reports what it played.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "host/command_line/options.h"
#include "host/files/recorder.h"
#include "host/files/trace_writer.h"
#include "host/modplay/modplay_module_file.h"
#include "host/modplay/modplay_program.h"
#include "host/version.h"
#include "machine/pc.h"

#if QELMORLA_WINDOW
#include <SDL.h>

#include "host/audio/live_audio.h"
#endif

namespace {

void print_error(const std::string& message) {
    std::fprintf(stderr, "modplay: %s\n", message.c_str());
}

// Writes one JSON line per row read. It holds the virtual time, the order position, the pattern
// row and one object per channel.
void trace_row(host::TraceWriter& trace, modplay::Ticks time, const player::PlayerState& state) {
    host::JsonLine line(time);
    line.field("order", state.order_position).field("row", state.pattern_row).key("ch").raw("[");
    // Clamps to the array's size so a state whose channel_count exceeds the array never reads past
    // it.
    const unsigned channels =
        std::min<unsigned>(state.channel_count, static_cast<unsigned>(std::size(state.channels)));
    for (unsigned c = 0; c < channels; ++c) {
        const auto& channel = state.channels[c];
        // Only the first cell opens without a comma, which keeps the array valid JSON.
        std::string cell = c == 0 ? "{" : ",{";
        cell += "\"period\":" + std::to_string(channel.period);
        cell += ",\"sample\":" + std::to_string(channel.sample_number);
        cell += ",\"volume\":" + std::to_string(channel.volume);
        cell += ",\"frequency\":" + std::to_string(channel.frequency) + "}";
        line.raw(cell);
    }
    line.raw("]");
    trace.line(line);
}

} // namespace

int main(int argc, char** argv) {
    const auto args = host::arguments(argc, argv);
    auto parsed = host::parse_modplay_options(args);
    // The parser returns either options or an error message; a message means bad usage.
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        print_error(*error);
        return host::usage_exit_code;
    }
    const host::ModplayOptions& options = std::get<host::ModplayOptions>(parsed);
    if (options.help) {
        std::fputs(host::modplay_usage_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("modplay %s\n", std::string(host::version).c_str());
        return 0;
    }

    std::string error;
    // Host-side checks run before any emulation, so a folder, a short file or an unknown format is
    // reported without starting the PC.
    if (!host::check_module_file(options.module_path, error)) {
        print_error(error);
        return 1;
    }

    host::Recorder recorder;
    if (!recorder.open({options.wav_path, {}, options.trace_path}, error)) {
        print_error(error);
        return 1;
    }
    // The sound before the song (detection, the sample upload) is silence of no interest: recordings
    // and the speakers begin with the song.
    if (auto* timeline = recorder.sound_timeline()) timeline->hold();

#if QELMORLA_WINDOW
    std::optional<host::LiveAudio> live;
    // Writing a WAV file replaces the speakers, so live sound opens only when neither headless nor
    // recording.
    if (!options.headless && options.wav_path.empty()) {
        // Ctrl+C should end modplay at once, as any command-line player.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        live.emplace();
        if (!live->open(host::default_audio_latency_ms, error)) {
            print_error(error + "; running headless (use --wav OUT.wav to record)");
            // If opening fails, the run goes on headless and still prints its report.
            live.reset();
        } else {
            // Held like the recording timeline, so the speakers also stay silent until the start
            // hook releases them.
            live->timeline().hold();
        }
    }
    machine::AudioSink* speakers = live ? live->sink() : nullptr;
#else
    machine::AudioSink* speakers = nullptr;
    if (!options.headless && options.wav_path.empty())
        print_error("built without sound output; running headless (use --wav OUT.wav to record)");
#endif

    machine::PcConfig config;
    config.gus_config.dram_kib = options.dram_kib;
    machine::Pc pc(config);
    sound::SplitAudioSink sound(recorder.audio(), speakers);
    host::StdoutConsole console;
    // The split sink is attached only when it has a recorder or speakers to feed; otherwise no
    // sink is attached.
    pc.attach(nullptr, recorder.audio() || speakers ? &sound : nullptr, &console, nullptr);
    if (!pc.load_program(modplay::program_file())) {
        print_error("not enough memory to run");
        return 1;
    }
    // Must follow load_program, because it writes the name into the loaded program's prefix.
    modplay::give_module(pc, options.module_path);

    hw::EmulatedHw hw(pc);
    modplay::ModplayProgram program(hw, options.max_time);
    if (auto* trace = recorder.trace())
        program.set_row_listener([trace](modplay::Ticks time, const player::PlayerState& state) {
            trace_row(*trace, time, state);
        });
    // Releases both held timelines at the virtual time of player_start, so recordings and speakers
    // begin with the song.
    program.set_start_hook([&](modplay::Ticks time) {
        if (auto* timeline = recorder.sound_timeline()) timeline->begin_at(time);
#if QELMORLA_WINDOW
        if (live) live->timeline().begin_at(time);
#endif
    });
#if QELMORLA_WINDOW
    if (live)
        program.set_poll_hook([&] {
            pc.gus()->render_until(pc.now());
            live->wait_for_queue(nullptr);
        });

#endif

    // Runs the program until it ends through DOS terminate: 0 after a song, 1 when fail was
    // called.
    const int code = pc.run([&] { program.main(); });
#if QELMORLA_WINDOW
    if (live) {
        // Lets the queued sound play out, within the bound given, before closing the device.
        live->drain(1000);
        live->close();
    }
#endif
    const modplay::PlayReport& report = program.report();
    if (code != 0) {
        print_error(report.failure ? report.failure : "the player failed");
        return 1;
    }
    // Converts virtual units to milliseconds, rounded to nearest. The 128-bit product keeps length
    // times 1000 from overflowing. A song of 61.2345 s gives 61234.5, rounded to 61235 and printed
    // as 61.235 s.
    const std::uint64_t ms =
        (static_cast<unsigned __int128>(report.length) * 1000 + machine::units_per_second / 2) /
        machine::units_per_second;
    std::printf("title: %s\nsignature: %s\nchannels: %u\norders: %u\nend: %s\nlength: %" PRIu64 ".%03" PRIu64
                " s\n",
                report.title.c_str(), report.signature.c_str(), report.channels, report.orders,
                modplay::song_end_name(report.end), ms / 1000, ms % 1000);
    // The report is flushed before the recorder writes its files. A failure there still exits with
    // 1 after the report is printed.
    std::fflush(stdout);
    if (!recorder.finish(pc.now(), error)) {
        print_error(error);
        return 1;
    }
    return 0;
}

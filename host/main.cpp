// QELMORLA.EXE: the emulated PC with the demo loaded into it. The command line belongs to the machine and
// its front ends; the demo itself takes none.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/audio_timeline.h"
#include "host/options.h"
#include "host/recorder.h"
#include "hw/hw.h"
#include "machine/pc.h"
#include "show/program.h"

#if QELMORLA_WINDOW
#include "host/live_audio.h"
#include "host/window.h"
#endif

namespace {

void print_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", std::string(host::program_name).c_str(), message.c_str());
}

constexpr const char* no_display_message =
    "no display available; running headless (use --wav FILE or --frames DIR to record)";

// DOS's own answer when a program does not fit in conventional memory.
constexpr std::string_view too_big_message = "Program too big to fit in memory\r\n";
constexpr int too_big_exit_code = 255;

} // namespace

int main(int argc, char** argv) {
    const auto args = host::arguments(argc, argv);
    auto parsed = host::parse_options(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        print_error(*error);
        return host::usage_exit_code;
    }
    const host::Options& options = std::get<host::Options>(parsed);
    if (options.help) {
        std::fputs(host::usage_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", std::string(host::program_name).c_str(), QELMORLA_VERSION);
        return 0;
    }

    std::string error;
    host::Recorder recorder;
    if (!recorder.open({options.wav_path, options.frames_dir, options.trace_path}, error)) {
        print_error(error);
        return host::usage_exit_code;
    }

    machine::Pc pc(options.machine);
    if (!options.keys.empty()) pc.keyboard().schedule(options.keys);

    machine::VideoSink* window_sink = nullptr;
    machine::AudioSink* speakers = nullptr;
#if QELMORLA_WINDOW
    host::Window window;
    std::optional<host::LiveAudio> live;
    if (!options.headless) {
        host::WindowSettings settings;
        settings.fullscreen = options.fullscreen;
        if (options.scale > 0) settings.scale = options.scale;
        if (host::Window::display_configured() && window.open(settings, error)) {
            window_sink = &window;
            window.set_key_handler([&pc](std::uint8_t code) { pc.keyboard().press(code); });
            if (pc.gus()) {
                live.emplace();
                if (live->open(error)) {
                    speakers = live->sink();
                    window.pace_by_audio(&*live, [&pc] { pc.gus()->render_until(pc.now()); });
                } else {
                    print_error(error + "; playing without sound");
                    live.reset();
                }
            }
        } else {
            print_error(no_display_message);
        }
    }
#else
    if (!options.headless) print_error(no_display_message);
#endif

    host::ShowVideoSink video(recorder.trace(), recorder.pictures(), window_sink);
    host::SplitAudioSink sound(recorder.audio(), speakers);
    host::StdoutConsole console;
    pc.attach(&video, recorder.audio() || speakers ? &sound : nullptr, &console, recorder.trace());

    const auto built_in = show::load_image();
    int code = 0;
    if (!pc.load_program(std::vector<std::uint8_t>(built_in.begin(), built_in.end()))) {
        console.text(too_big_message);
        code = too_big_exit_code;
    } else {
        hw::Hw hw(pc);
        show::Program program(hw);
        code = pc.run([&] { program.main(); });
    }

#if QELMORLA_WINDOW
    if (live) {
        // The last few milliseconds of sound are still queued when the program ends.
        live->drain(2 * host::target_latency_ms, nullptr);
        live->close();
    }
    window.close();
#endif
    if (!recorder.finish(pc.now(), error)) {
        print_error(error);
        return 1;
    }
    return code;
}

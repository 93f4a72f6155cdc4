// QELMORLA.EXE: the emulated PC with the demo loaded into it. The command line belongs to the machine and
// its front ends; the demo itself takes none.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/files/recorder.h"
#include "host/stats/run_stats.h"
#include "host/version.h"
#include "host/video/record_progress.h"
#include "host/video/video_recording.h"
#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "show/program.h"
#include "sound/audio_timeline.h"

#if QELMORLA_WINDOW
#include "host/audio/live_audio.h"
#include "host/window/window.h"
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
// A recording that could not be made is a failure of the run, whatever the show's own exit code.
constexpr int recording_failed_exit_code = 1;

// The demo opens its own file by name in the current directory, as on DOS, where a user starts it from
// its folder. Installed, the program is started from anywhere, so DOS is shown the running file under
// the name it has. A copy under another name still cannot find itself, which is the demo's file check.
void present_own_file(machine::Dos& dos) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) dos.present(self.filename().string(), self);
}

} // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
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
        std::printf("%s %s\n", std::string(host::program_name).c_str(), std::string(host::version).c_str());
        return 0;
    }

    std::string error;
    host::Recorder recorder;
    if (!recorder.open({options.wav_path, options.frames_dir, options.trace_path, options.flip_frames_dir},
                       error)) {
        print_error(error);
        return host::usage_exit_code;
    }
    machine::TraceSink* trace = recorder.trace();
    std::optional<host::VideoRecording> recording;
    std::optional<host::RecordProgress> progress;
    if (!options.record_path.empty()) {
        recording.emplace();
        if (!recording->open({options.record_path, {options.record_width, options.record_height}}, error)) {
            print_error(error);
            return recording_failed_exit_code;
        }
        progress.emplace(options.record_path, show::script_step_count());
        recording->set_progress(&*progress);
    }

    machine::Pc pc(options.machine);
    present_own_file(pc.dos());
    if (!options.keys.empty()) pc.keyboard().schedule(options.keys);

    machine::VideoSink* window_sink = nullptr;
    machine::AudioSink* speakers = nullptr;
#if QELMORLA_WINDOW
    // The window's display thread opens the sound with the window and asks it where it is until the
    // window closes, so the sound is made first and, on every way out, destroyed last.
    std::optional<host::LiveAudio> live;
    host::Window window;
    if (!options.headless) {
        host::WindowSettings settings;
        settings.fullscreen = options.fullscreen;
        if (options.scale > 0) settings.scale = options.scale;
        settings.drawing = options.drawing;
        if (pc.gus()) {
            live.emplace();
            settings.sound = &*live;
            settings.sound_latency_ms = options.audio_latency_ms;
        }
        if (host::Window::display_configured() && window.open(settings, error)) {
            window_sink = &window;
            window.set_trace(recorder.trace());
            window.set_key_handler([&pc](std::uint8_t code) { pc.keyboard().press(code); });
            if (live && window.sound_error().empty()) {
                speakers = live->sink();
                window.pace_by_audio(&*live, [&pc] { pc.gus()->render_until(pc.now()); });
            } else if (live) {
                print_error(window.sound_error() + "; playing without sound");
                live.reset();
            }
        } else {
            live.reset();
            print_error(no_display_message);
        }
    }
#else
    if (!options.headless) print_error(no_display_message);
#endif

    // A window writes its frames to the trace itself, as it shows them.
    host::ShowVideoSink video(window_sink ? nullptr : recorder.trace(), recorder.pictures(), window_sink,
                              recording ? &*recording : nullptr, recorder.flip_pictures());
    sound::SplitAudioSink sound(recorder.audio(), recording ? recording->audio() : speakers);
    const bool any_sound = recorder.audio() || recording || speakers;
    host::StdoutConsole console;
    pc.attach(&video, any_sound ? &sound : nullptr, &console, trace);

    const auto built_in = show::load_image();
    int code = 0;
    if (!pc.load_program(std::vector<std::uint8_t>(built_in.begin(), built_in.end()))) {
        console.text(too_big_message);
        code = too_big_exit_code;
    } else {
        hw::EmulatedHw hw(pc);
        show::Program program(hw);
        if (progress)
            program.set_step_observer(
                [](void* context, std::uint16_t entry) {
                    static_cast<host::RecordProgress*>(context)->step(entry);
                },
                &*progress);
        code = pc.run([&] { program.main(); });
    }

    host::RunStats stats;
#if QELMORLA_WINDOW
    // The window shows its last pictures with the last of the sound, then closes the sound device and
    // itself on its display thread.
    window.play_out();
    window.close();
    stats.offsets = window.offsets();
    if (live) stats.underruns = live->underruns();
#endif
    bool failed = false;
    if (!recorder.finish(pc.now(), error)) {
        print_error(error);
        failed = true;
    }
    if (recording && !recording->finish(pc.now(), error)) {
        print_error(error);
        failed = true;
    }
    if (options.stats) {
        stats.frames = video.frames();
        stats.cpu_seconds = host::process_cpu_seconds();
        stats.wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "%s\n", host::stats_line(stats).c_str());
    }
    return failed ? recording_failed_exit_code : code;
}

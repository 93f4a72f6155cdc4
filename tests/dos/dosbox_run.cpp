/*
 * Prepares DOSBox runs of a DOS program and reads back what they left behind. The constructor
 * builds a temporary folder that holds a copy of the program, a RUN.BAT that starts it setup.runs
 * times and records each exit code, and a dosbox.conf whose autoexec mounts that folder as C: and
 * calls the batch file. run_headless or run_in_window then start DOSBox under a kill timeout.
 * Afterwards collect reads OUTk.TXT, CODEk.TXT, MEM.TXT and the capture folder, and the destructor
 * deletes the whole folder.
 */
#include "tests/dos/dosbox_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"

namespace dostest {

namespace fs = std::filesystem;

namespace {

// Opened in binary mode so the batch file's CRLF line ends reach DOS as written; a failed open or
// write throws instead of leaving DOSBox with a missing or short file.
void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// ERRORLEVEL n is true for any code of n or more, so the codes are tried from the top down. Run k
// writes OUTk.TXT and CODEk.TXT.
std::string batch_file(const DosBoxSetup& setup) {
    const std::string& name = setup.name;
    std::string text = "@echo off\r\n";
    // MEM runs after LOADFIX has taken its share, so MEM.TXT reports what the program itself gets;
    // collect reads free_kib from it.
    if (setup.reserve_kib > 0)
        text += "LOADFIX -" + std::to_string(setup.reserve_kib) + " > NUL\r\nMEM > MEM.TXT\r\n";
    if (setup.pause_first) text += "pause\r\n";
    for (int run = 0; run < setup.runs; ++run) {
        // Labels carry the run number so that each run's GOTO targets stay distinct. For run 0
        // ending with code 3, the tests for 255 down to 4 fail, IF ERRORLEVEL 3 jumps to R0L3,
        // which writes 3 to CODE0.TXT and jumps to R0END.
        const std::string k = std::to_string(run), label = ":R" + k + "L", go = "GOTO R" + k + "L";
        text += name + " > OUT" + k + ".TXT\r\n";
        for (int code = 255; code >= 0; --code)
            text += "IF ERRORLEVEL " + std::to_string(code) + " " + go + std::to_string(code) + "\r\n";
        for (int code = 255; code >= 0; --code)
            text += label + std::to_string(code) + "\r\necho " + std::to_string(code) + "> CODE" + k +
                    ".TXT\r\nGOTO R" + k + "END\r\n";
        text += ":R" + k + "END\r\n";
    }
    return text;
}

// The autoexec ends with exit, so DOSBox closes once RUN.BAT returns rather than waiting at its
// prompt.
std::string configuration(const DosBoxSetup& setup, const fs::path& drive_c, const fs::path& captures) {
    return "[sdl]\noutput=surface\nusescancodes=false\n"
           "[dosbox]\nmachine=" +
           setup.machine + "\nmemsize=16\ncaptures=" + captures.string() +
           "\n"
           "[render]\nframeskip=0\naspect=false\nscaler=none\n"
           "[cpu]\ncore=auto\ncputype=auto\ncycles=fixed 30000\n"
           "[mixer]\nrate=44100\nblocksize=1024\nprebuffer=40\n"
           "[gus]\ngus=" +
           std::string(setup.gus ? "true" : "false") +
           "\ngusrate=44100\ngusbase=240\ngusirq=5\ngusdma=3\nultradir=C:\\ULTRASND\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[sblaster]\nsbtype=none\n"
           "[autoexec]\nmount c " +
           drive_c.string() + "\nc:\ncall RUN.BAT\nexit\n";
}

} // namespace

DosBoxRun::DosBoxRun(const DosBoxSetup& setup)
    : name_(setup.name), time_limit_(setup.time_limit), runs_(setup.runs) {
    // The process id separates concurrent test processes and the static counter separates
    // instances within one process; remove_all below clears any leftover folder with the same
    // name.
    static int runs = 0;
    folder_ = fs::temp_directory_path() /
              ("qelmorla_dosbox_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    drive_c_ = folder_ / "c";
    captures_ = folder_ / "captures";
    fs::remove_all(folder_);
    fs::create_directories(drive_c_);
    fs::create_directories(captures_);
    fs::copy_file(setup.program, drive_c_ / setup.name);
    write(drive_c_ / "RUN.BAT", batch_file(setup));
    write(folder_ / "dosbox.conf", configuration(setup, drive_c_, captures_));
}

DosBoxRun::~DosBoxRun() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

DosBoxResult DosBoxRun::run_headless() {
    // HOME keeps DOSBox from writing its own configuration into the user's.
    support::run_child(dosbox_command(), folder_.string(),
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + folder_.string()});
    return collect();
}

DosBoxResult DosBoxRun::run_in_window(const std::string& display,
                                      const std::function<void(const SendKey&, const Running&)>& drive) {
    const std::vector<std::string> environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                                  "HOME=" + folder_.string()};
    // Cleared by the DOSBox thread when the child ends; it stops the window search and is what
    // drive's Running callback reports.
    std::atomic<bool> running = true;
    std::thread dosbox([&] {
        support::run_child(dosbox_command(), folder_.string(), environment);
        running = false;
    });
    std::string window;
    // At most 100 tries 200 ms apart, about 20 s, and no further once DOSBox has already ended.
    for (int attempt = 0; attempt < 100 && window.empty() && running; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto found =
            support::run_child({"xdotool", "search", "--class", "dosbox"}, folder_.string(), environment);
        // Only the first window id in xdotool's output is kept; it is empty when no window was
        // found.
        window = found.out.substr(0, found.out.find('\n'));
    }
    // Without a window, drive is never called, but the thread is still joined below.
    if (!window.empty()) {
        support::run_child({"xdotool", "windowfocus", "--sync", window}, folder_.string(), environment);
        drive(
            [&](const std::string& key) {
                std::vector<std::string> command = {"xdotool", "key", key};
                // "down:X" and "up:X" hold and release a key; any other name is pressed once.
                if (key.starts_with("down:")) command = {"xdotool", "keydown", key.substr(5)};
                if (key.starts_with("up:")) command = {"xdotool", "keyup", key.substr(3)};
                support::run_child(command, folder_.string(), environment);
            },
            [&] { return running.load(); });
    }
    // Returns only when DOSBox has exited, either on its own or when killed at the time limit.
    dosbox.join();
    return collect();
}

std::vector<std::string> DosBoxRun::dosbox_command() const {
    return {"timeout", "--signal=KILL", std::to_string(time_limit_),
            "dosbox",  "-conf",         (folder_ / "dosbox.conf").string()};
}

DosBoxResult DosBoxRun::collect() const {
    DosBoxResult result;
    for (int run = 0; run < runs_; ++run) {
        const std::string code = support::file_contents(drive_c_ / ("CODE" + std::to_string(run) + ".TXT"));
        // An empty CODEk.TXT means the batch file never reached that run's echo, and is recorded
        // as -1.
        result.exit_codes.push_back(code.empty() ? -1 : std::stoi(code));
        result.outputs.push_back(support::file_contents(drive_c_ / ("OUT" + std::to_string(run) + ".TXT")));
    }
    result.exit_code = result.exit_codes.back();
    result.output = result.outputs.back();
    const std::string memory = support::file_contents(drive_c_ / "MEM.TXT");
    const auto free = memory.find(" Kb free conventional memory");
    // The number is read from the start of the line containing the phrase: it is found after the
    // newline that precedes the match, and stoi skips leading spaces.
    if (free != std::string::npos) result.free_kib = std::stoi(memory.substr(memory.rfind('\n', free) + 1));
    for (const auto& entry : fs::directory_iterator(captures_)) {
        if (entry.path().extension() == ".png") result.screenshots.push_back(entry.path());
        if (entry.path().extension() == ".wav") result.sound = entry.path();
    }
    // Screenshots are sorted by path so their order does not depend on the directory listing; of
    // the .wav files, the last one listed is the one kept.
    std::sort(result.screenshots.begin(), result.screenshots.end());
    return result;
}

} // namespace dostest

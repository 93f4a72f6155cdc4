#include "tests/dos/harness/dosbox_run.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"

namespace dostest {

namespace fs = std::filesystem;

namespace {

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
    if (setup.reserve_kib > 0)
        text += "LOADFIX -" + std::to_string(setup.reserve_kib) + " > NUL\r\nMEM > MEM.TXT\r\n";
    if (setup.pause_first) text += "pause\r\n";
    for (int run = 0; run < setup.runs; ++run) {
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

// Where this run's captures go (a relative path would be taken from the folder of the configuration
// file), and what it changes in the shipped machine: the adapter, whether the card is there and whether
// extended memory is.
std::string run_settings(const DosBoxSetup& setup, const fs::path& captures) {
    std::string settings = "[dosbox]\ncaptures=" + captures.string() + "\nmachine=" + setup.machine +
                           "\n[gus]\ngus=" + (setup.gus ? "true" : "false") +
                           "\n[dos]\nxms=" + (setup.extended_memory ? "true" : "false") + "\n";
    if (setup.cycles > 0) settings += "[cpu]\ncycles=fixed " + std::to_string(setup.cycles) + "\n";
    return settings;
}

// A run that could not start at all (exit code 127) means the program is not installed: no test may
// take that for an answer.
support::ChildRun started(support::ChildRun run, const std::string& program) {
    if (run.exit_code == 127)
        throw std::runtime_error(program + " is not installed (scripts/setup installs it)");
    return run;
}

// The program a command runs, behind a `timeout DURATION` or `timeout --OPTION... DURATION` in front.
std::string program_of(const std::vector<std::string>& command) {
    std::size_t at = 0;
    if (!command.empty() && command.front() == "timeout") {
        for (at = 1; at < command.size() && command[at].starts_with("-"); ++at) {
        }
        ++at; // the duration
    }
    return at < command.size() ? command[at] : std::string("the command");
}

// xdotool on `display`.
support::ChildRun xdotool(std::vector<std::string> arguments, const std::string& display) {
    arguments.insert(arguments.begin(), "xdotool");
    return started(support::run_child(arguments, ".", {"DISPLAY=" + display}), "xdotool");
}

// The first DOSBox window's id on `display`; empty when there is none.
std::string dosbox_window(const std::string& display) {
    const std::string found = xdotool({"search", "--class", "dosbox"}, display).out;
    return found.substr(0, found.find('\n'));
}

} // namespace

support::ChildRun run_dosbox_in_window(const std::vector<std::string>& command, const fs::path& folder,
                                       const std::string& display, const Drive& drive) {
    xdotool({"version"}, display); // before DOSBox starts: a missing xdotool throws with no thread running
    started(support::run_child({"setxkbmap", "-option", "srvrkeys:none"}, ".", {"DISPLAY=" + display}),
            "setxkbmap");
    std::atomic<bool> running = true;
    support::ChildRun ended;
    std::thread dosbox([&] {
        ended =
            support::run_child(command, folder.string(),
                               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "HOME=" + folder.string()});
        running = false;
    });
    std::string window;
    for (int attempt = 0; attempt < 100 && window.empty() && running; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        window = dosbox_window(display);
    }
    // The drive's failure is thrown once DOSBox has ended (by its time limit at the latest): a thread
    // still running would end the whole process.
    std::exception_ptr failed;
    if (!window.empty()) {
        try {
            xdotool({"windowfocus", "--sync", window}, display);
            drive(
                [&](const std::string& key) {
                    if (key.starts_with("down:"))
                        xdotool({"keydown", key.substr(5)}, display);
                    else if (key.starts_with("up:"))
                        xdotool({"keyup", key.substr(3)}, display);
                    else
                        xdotool({"key", key}, display);
                },
                [&] { return running.load(); });
        } catch (...) {
            failed = std::current_exception();
        }
    }
    dosbox.join();
    if (failed) std::rethrow_exception(failed);
    return started(ended, program_of(command));
}

WindowSize dosbox_window_size(const std::string& display) {
    const std::string window = dosbox_window(display);
    if (window.empty()) return {};
    WindowSize size;
    std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}, display).out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("WIDTH=")) size.width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) size.height = std::stoi(line.substr(7));
    }
    return size;
}

DosBoxRun::DosBoxRun(const DosBoxSetup& setup)
    : name_(setup.name), time_limit_(setup.time_limit), runs_(setup.runs) {
    for (const fs::path configuration : {SHIPPED_DOSBOX_CFG, DOSBOX_CAPTURE_CONF})
        if (!fs::is_regular_file(configuration))
            throw std::runtime_error("no DOSBox configuration " + configuration.string());
    static int runs = 0;
    folder_ = fs::temp_directory_path() /
              ("qelmorla_dosbox_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    drive_c_ = folder_ / "c";
    captures_ = setup.captures.empty() ? folder_ / "captures" : setup.captures;
    fs::remove_all(folder_);
    fs::create_directories(drive_c_);
    fs::create_directories(captures_);
    fs::copy_file(setup.program, drive_c_ / setup.name);
    write(drive_c_ / "RUN.BAT", batch_file(setup));
    write(folder_ / "run.conf", run_settings(setup, captures_));
}

DosBoxRun::~DosBoxRun() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

DosBoxResult DosBoxRun::run_headless() {
    // HOME keeps DOSBox from writing its own configuration into the user's.
    started(
        support::run_child(dosbox_command(), folder_.string(),
                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + folder_.string()}),
        "dosbox");
    return collect();
}

DosBoxResult DosBoxRun::run_in_window(const std::string& display, const Drive& drive) {
    run_dosbox_in_window(dosbox_command(), folder_, display, drive);
    return collect();
}

// The shipped configuration's commands give way (-noautoexec) to the batch file on drive C:.
std::vector<std::string> DosBoxRun::dosbox_command() const {
    return {"timeout",
            "--signal=KILL",
            std::to_string(time_limit_),
            "dosbox",
            "-conf",
            SHIPPED_DOSBOX_CFG,
            "-conf",
            DOSBOX_CAPTURE_CONF,
            "-conf",
            (folder_ / "run.conf").string(),
            "-noautoexec",
            "-c",
            "mount c " + drive_c_.string(),
            "-c",
            "c:",
            "-c",
            "call RUN.BAT",
            "-c",
            "exit"};
}

DosBoxResult DosBoxRun::collect() const {
    DosBoxResult result;
    for (int run = 0; run < runs_; ++run) {
        const std::string code = support::file_contents(drive_c_ / ("CODE" + std::to_string(run) + ".TXT"));
        result.exit_codes.push_back(code.empty() ? -1 : std::stoi(code));
        result.outputs.push_back(support::file_contents(drive_c_ / ("OUT" + std::to_string(run) + ".TXT")));
    }
    result.exit_code = result.exit_codes.back();
    result.output = result.outputs.back();
    const std::string memory = support::file_contents(drive_c_ / "MEM.TXT");
    const auto free = memory.find(" Kb free conventional memory");
    if (free != std::string::npos) result.free_kib = std::stoi(memory.substr(memory.rfind('\n', free) + 1));
    result.captures = captures_;
    return result;
}

} // namespace dostest

#pragma once
// Runs a DOS program in Debian's DOSBox, as a user would from its own folder, and collects its exit code
// (the batch file's ERRORLEVEL chain), what it printed, and what DOSBox captured (its video capture).
// DOSBox starts with the configuration the DOS archive ships (packaging/dos/DOSBOX.CFG), the capture
// settings of tests/dos/dosbox_capture.conf and the run's own machine and card, and runs the batch file
// in place of the shipped file's commands. Without a display DOSBox runs on SDL's dummy drivers; with one
// (a virtual X server) the run can be driven by keys through xdotool, which captures need.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace dostest {

// A window run's keys (xdotool key names, e.g. "ctrl+F5"; "down:KP_5" and "up:KP_5" hold and release)
// and whether DOSBox still runs.
using SendKey = std::function<void(const std::string& key)>;
using Running = std::function<bool()>;
using Drive = std::function<void(const SendKey&, const Running&)>;

// Runs `command` (DOSBox, with any time limit in front) in `folder` with its window on `display`, sound
// to SDL's dummy driver and `folder` as its home (so that no configuration of the user's is read or
// written); `drive` is called once the window is there and returns when it has nothing more to do. The
// display's console-switch keys are off, so that Ctrl+Alt+F5 (video capture) reaches DOSBox.
// Returns how the command ended, once it has.
support::ChildRun run_dosbox_in_window(const std::vector<std::string>& command,
                                       const std::filesystem::path& folder, const std::string& display,
                                       const Drive& drive);

// The size of DOSBox's window on `display` in pixels; 0 by 0 when there is none.
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize dosbox_window_size(const std::string& display);

struct DosBoxSetup {
    std::string program;               // the program file to copy in
    std::string name = "QELMORLA.EXE"; // its name on the C: drive
    bool gus = true;                   // a Gravis Ultrasound at 240h, IRQ 5, DMA 3
    std::string machine = "svga_s3";   // "ega" for a machine without a VGA
    bool pause_first = false;          // a `pause` before the program, so a capture can start first
    int time_limit = 60;               // seconds; DOSBox is ended after that, whatever it does
    int reserve_kib = 0;               // conventional memory taken (LOADFIX) before the program starts
    bool extended_memory = true;       // DOSBox's XMS driver
    int runs = 1;                      // the program started this many times, one after the other
    int cycles = 0;                    // a fixed cycle rate; 0: the shipped configuration's
    std::filesystem::path captures;    // where DOSBox's captures go; empty: the run's own folder
};

struct DosBoxResult {
    int exit_code = -1; // the program's, 0..255; -1 when the batch file did not get that far
    std::string output; // the program's standard output
    // Of every run in order; exit_code and output are the last run's.
    std::vector<int> exit_codes;
    std::vector<std::string> outputs;
    std::filesystem::path captures; // what DOSBox captured, there while the DosBoxRun lasts
    int free_kib = -1; // conventional memory free for the program, as MEM gave it (with reserve_kib)
};

class DosBoxRun {
  public:
    explicit DosBoxRun(const DosBoxSetup& setup);
    DosBoxRun(const DosBoxRun&) = delete;
    DosBoxRun& operator=(const DosBoxRun&) = delete;
    ~DosBoxRun();

    // To the end of the batch file, with no display.
    DosBoxResult run_headless();
    // In a window on `display`, driven by `drive` (run_dosbox_in_window); the run then goes on to the end
    // of the batch file.
    using SendKey = dostest::SendKey;
    using Running = dostest::Running;
    DosBoxResult run_in_window(const std::string& display, const Drive& drive);

  private:
    DosBoxResult collect() const;
    std::vector<std::string> dosbox_command() const;

    std::filesystem::path folder_;
    std::filesystem::path drive_c_;
    std::filesystem::path captures_;
    std::string name_;
    int time_limit_;
    int runs_;
};

} // namespace dostest

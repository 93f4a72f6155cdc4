/*
 * Reports a recording's progress. step() records how far the script has got, frame() is called at
 * every retrace and looks at the output only on every 32nd call, and done() writes the closing
 * line. On a terminal the line is rewritten in place at most every 250 ms; into a file or pipe a
 * new line is added only when the percentage reaches a new tenth. Speed is the show time divided
 * by the wall time since construction.
 */
#include "host/video/record_progress.h"

#include <unistd.h>

#include <algorithm>

namespace host {

namespace {
constexpr auto terminal_interval = std::chrono::milliseconds(250);
constexpr std::uint32_t frames_between_checks = 32;
constexpr int file_step_percent = 10;

std::string fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}
} // namespace

std::string progress_line(std::string_view file, int percent, double speed) {
    return "recording " + std::string(file) + ": " + std::to_string(percent) + "% of the show, " +
           fixed1(speed) + "x real time";
}

std::string finished_line(std::string_view file, double show_seconds, double wall_seconds) {
    const double speed = wall_seconds > 0 ? show_seconds / wall_seconds : 0;
    return "recorded " + std::string(file) + ": " + fixed1(show_seconds) + " s of show in " +
           fixed1(wall_seconds) + " s, " + fixed1(speed) + "x real time";
}

RecordProgress::RecordProgress(std::string file, std::uint32_t steps, std::FILE* out)
    : file_(std::move(file)), steps_(steps), out_(out), terminal_(::isatty(::fileno(out)) == 1),
      started_(std::chrono::steady_clock::now()), printed_at_(started_) {}

int RecordProgress::percent() const {
    if (steps_ == 0) return 0;
    // The multiplication is done in 64 bits so that steps_done_ × 100 cannot overflow, and a count
    // beyond steps_ is capped at 100. For example, 21 of 50 steps gives 42.
    return static_cast<int>(std::min<std::uint64_t>(100, std::uint64_t{steps_done_} * 100 / steps_));
}

double RecordProgress::speed(machine::Ticks time, std::chrono::steady_clock::time_point now) const {
    const double wall = std::chrono::duration<double>(now - started_).count();
    // Before any wall time has passed, the speed is 0.
    return wall > 0 ? machine::to_seconds(time) / wall : 0;
}

void RecordProgress::frame(machine::Ticks time) {
    // Only the 32nd, 64th and later calls go past this check, which keeps clock reads and
    // formatting rare.
    if (++frames_ % frames_between_checks != 0) return;
    const int now_percent = percent();
    if (terminal_) {
        const auto now = std::chrono::steady_clock::now();
        if (now - printed_at_ < terminal_interval) return;
        printed_at_ = now;
        // The carriage return goes back to the start of the line, and ESC [K erases what is left,
        // so a shorter line leaves no stale characters.
        std::fprintf(out_, "\r%s\x1b[K", progress_line(file_, now_percent, speed(time, now)).c_str());
    } else {
        // printed_percent_ starts at -1, and -1 / 10 truncates to 0, so 0 to 9% prints nothing.
        // The first line comes at 10%, then one at each further tenth.
        if (now_percent / file_step_percent == printed_percent_ / file_step_percent) return;
        std::fprintf(
            out_, "%s\n",
            progress_line(file_, now_percent, speed(time, std::chrono::steady_clock::now())).c_str());
    }
    printed_percent_ = now_percent;
    std::fflush(out_);
}

void RecordProgress::done(machine::Ticks end) {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // On a terminal the progress line is erased first, so the closing line replaces it.
    std::fprintf(out_, "%s%s\n", terminal_ ? "\r\x1b[K" : "",
                 finished_line(file_, machine::to_seconds(end), wall).c_str());
    std::fflush(out_);
}

} // namespace host

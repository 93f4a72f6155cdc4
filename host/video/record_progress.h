#pragma once
// Progress of a recording on standard error: how much of the show is done and how fast it goes against
// real time. The show tells its place by the script step it takes. On a terminal one line is
// rewritten; into a file or a pipe a line is added every tenth of the show.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine/sinks.h"

namespace host {

// "recording show.mp4: 42% of the show, 12.3x real time"
std::string progress_line(std::string_view file, int percent, double speed);
// "recorded show.mp4: 448.7 s of show in 35.1 s, 12.8x real time"
std::string finished_line(std::string_view file, double show_seconds, double wall_seconds);

class RecordProgress {
  public:
    // `steps`: the entries of the show's script.
    RecordProgress(std::string file, std::uint32_t steps, std::FILE* out = stderr);

    // The show takes the step of script entry `entry`.
    void step(std::uint32_t entry) { steps_done_ = entry + 1; }
    // Called at every retrace; prints now and then.
    void frame(machine::Ticks time);
    // The closing line.
    void done(machine::Ticks end);

  private:
    int percent() const;
    double speed(machine::Ticks time, std::chrono::steady_clock::time_point now) const;

    std::string file_;
    std::uint32_t steps_;
    std::FILE* out_;
    bool terminal_;
    std::uint32_t steps_done_ = 0;
    std::uint32_t frames_ = 0;
    int printed_percent_ = -1;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point printed_at_;
};

} // namespace host

#pragma once
// What --stats prints at exit: how well the run kept real time. Underruns are the times the sound
// device found nothing queued; the audio/picture offset is, for every new picture the window drew, how
// far the sound then heard was from the start of that picture's scan (positive: the picture came
// late); CPU time is the process's own, user and system.
#include <cstdint>
#include <string>

namespace host {

class OffsetStats {
  public:
    void add(std::int64_t offset_us);
    std::uint64_t count() const { return count_; }
    double mean_ms() const;
    double worst_ms() const; // the largest offset either way
    // The share of pictures (0..1) no further than one 70 Hz frame from their sound.
    double within_frame() const;

  private:
    std::uint64_t count_ = 0;
    std::uint64_t within_frame_ = 0;
    std::int64_t sum_us_ = 0;
    std::int64_t worst_us_ = 0;
};

struct RunStats {
    std::uint64_t frames = 0; // retraces of the run
    std::uint64_t underruns = 0;
    OffsetStats offsets; // empty when no frame was shown in step with sound
    double cpu_seconds = 0;
    double wall_seconds = 0;
};

// "stats: 31448 frames, 0 underruns, audio/picture offset mean 1.2 ms, worst 7.9 ms, 100.0% within a
// frame, CPU 2.31 s (0.5% of one core over 449.1 s)"; without offsets "audio/picture offset n/a".
std::string stats_line(const RunStats& stats);

// User and system time of this process so far.
double process_cpu_seconds();

} // namespace host

/*
 * Gathers the audio/picture offsets into a count, a sum, a worst value and a tally of those within
 * one 70 Hz frame, and turns a RunStats into the one summary line that stats_line returns. The
 * process's CPU time comes from getrusage.
 */
#include "host/stats/run_stats.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "machine/vga/vga_modes.h"

namespace host {

void OffsetStats::add(std::int64_t offset_us) {
    ++count_;
    sum_us_ += offset_us;
    // An offset of exactly one frame, either early or late, still counts as within a frame.
    if (std::llabs(offset_us) <= machine::vga_70hz_frame_us) ++within_frame_;
    // Only a strictly larger magnitude replaces the worst value, so the first of two equal offsets
    // stays. The sign is kept, so after +8000 and then -8000 µs, worst_ms() gives +8.0.
    if (std::llabs(offset_us) > std::llabs(worst_us_)) worst_us_ = offset_us;
}

double OffsetStats::mean_ms() const {
    // With no offsets the mean is 0 rather than a division by zero.
    return count_ == 0 ? 0.0 : static_cast<double>(sum_us_) / static_cast<double>(count_) / 1000.0;
}

double OffsetStats::within_frame() const {
    return count_ == 0 ? 0.0 : static_cast<double>(within_frame_) / static_cast<double>(count_);
}

double OffsetStats::worst_ms() const {
    return static_cast<double>(worst_us_) / 1000.0;
}

std::string stats_line(const RunStats& stats) {
    char text[256];
    std::string line = "stats: " + std::to_string(stats.frames) + " frames, " +
                       std::to_string(stats.underruns) + " underruns, audio/picture offset ";
    if (stats.offsets.count() > 0) {
        std::snprintf(text, sizeof text, "mean %.1f ms, worst %.1f ms, %.1f%% within a frame",
                      stats.offsets.mean_ms(), stats.offsets.worst_ms(),
                      100.0 * stats.offsets.within_frame());
        line += text;
    } else {
        line += "n/a";
    }
    // A wall time of zero gives a share of 0. For example, 2.31 s of CPU over 449.1 s gives 0.5%.
    const double share = stats.wall_seconds > 0 ? 100.0 * stats.cpu_seconds / stats.wall_seconds : 0.0;
    std::snprintf(text, sizeof text, ", CPU %.2f s (%.1f%% of one core over %.1f s)", stats.cpu_seconds,
                  share, stats.wall_seconds);
    return line + text;
}

double process_cpu_seconds() {
    rusage usage{};
    // If getrusage fails the result is 0.
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace host

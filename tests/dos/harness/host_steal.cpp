/*
 * Reads the processor time the hypervisor took from this machine out of /proc/stat, and watches it
 * on a background thread for the length of a run. The thread samples the cumulative steal once a
 * second, keeping the largest one-second rise, when it happened and the sum. It writes seen_ alone
 * until stop() joins it; only then is seen_ read and returned.
 */
#include "tests/dos/harness/host_steal.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace dostest {

double stolen_seconds() {
    std::ifstream stat("/proc/stat");
    std::string line;
    // Only the aggregate first line counts, which begins "cpu " with a space.
    if (!std::getline(stat, line) || !line.starts_with("cpu ")) return -1;
    std::istringstream fields(line.substr(4));
    // user nice system idle iowait irq softirq steal, in clock ticks
    long long value = 0, steal = -1;
    // The steal count is the eighth number; with fewer numbers it stays -1 and the result is
    // negative.
    for (int field = 0; field < 8 && fields >> value; ++field)
        if (field == 7) steal = value;
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    // For example, 250 ticks at 100 ticks a second give 2.5 s.
    return steal < 0 || ticks_per_second <= 0 ? -1 : static_cast<double>(steal) / ticks_per_second;
}

std::string host_hold_text(const HostSteal& steal) {
    if (!steal.known || steal.worst_seconds < host_hold_limit) return "";
    return "the host held this machine for " + std::to_string(std::lround(steal.worst_seconds * 1000)) +
           " ms within a second, " + std::to_string(std::lround(steal.worst_at)) + " s into the run";
}

HostStealWatch::HostStealWatch()
    : sampler_([this](std::stop_token stop) {
          const auto start = std::chrono::steady_clock::now();
          double last = stolen_seconds();
          seen_.known = last >= 0;
          // sleep_until on a fixed schedule keeps the samples one second apart without drift, and
          // one failed read ends the sampling for good.
          for (auto next = start + std::chrono::seconds(1); seen_.known && !stop.stop_requested();
               next += std::chrono::seconds(1)) {
              std::this_thread::sleep_until(next);
              const double now = stolen_seconds();
              if (now < 0) {
                  seen_.known = false;
                  break;
              }
              if (now - last > seen_.worst_seconds) {
                  seen_.worst_seconds = now - last;
                  // The end of the window, so a rise between 74 and 75 s reports 75.
                  seen_.worst_at = std::chrono::duration<double>(next - start).count();
              }
              seen_.total_seconds += now - last;
              last = now;
          }
      }) {}

HostStealWatch::~HostStealWatch() {
    stop();
}

// Joining first makes seen_ final before it is copied; a second call finds nothing joinable and
// returns the same result.
HostSteal HostStealWatch::stop() {
    if (sampler_.joinable()) {
        sampler_.request_stop();
        sampler_.join();
    }
    return seen_;
}

} // namespace dostest

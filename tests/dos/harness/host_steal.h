#pragma once
// Time the host's own hypervisor takes this machine's processors away ("steal" in /proc/stat), sampled each
// second while a run goes on. Under KVM the test PC runs on the host's clock: when the machine is held, the
// PC's timer ticks that fell meanwhile are delivered in a burst afterwards, the song plays several rows in
// a few milliseconds, and the show loop, which makes up no row, stays behind the music from then on. A
// real PC is never held; a run in which this machine was is no measure of the program.
#include <chrono>
#include <string>
#include <thread>

namespace dostest {

struct HostSteal {
    bool known = false;       // false: /proc/stat could not be read
    double worst_seconds = 0; // the most stolen within one second (of both processors together)
    double worst_at = 0;      // when, in seconds after the watch began
    double total_seconds = 0;
};

class HostStealWatch {
  public:
    HostStealWatch();
    ~HostStealWatch();
    HostStealWatch(const HostStealWatch&) = delete;
    HostStealWatch& operator=(const HostStealWatch&) = delete;

    // Stops the sampling and gives what it saw.
    HostSteal stop();

  private:
    HostSteal seen_;
    std::jthread sampler_;
};

// At least this much stolen within one second makes a KVM run no measure of the program: a row of the song
// is about 120 ms, and a hold near that long can put two rows between two looks of the show loop.
inline constexpr double host_hold_limit = 0.1;

// "the host held this machine for 240 ms within a second, 75 s into the run", or empty when it did not
// (or when that is not known).
std::string host_hold_text(const HostSteal& steal);

// The processor time stolen from this machine since it started, in seconds; negative when /proc/stat
// cannot be read or has no steal column.
double stolen_seconds();

} // namespace dostest

#pragma once
// Runs a program as a child process, its arguments as a vector (no shell), and collects what the tests
// and the benchmarks look at: exit code, output, wall time, and CPU time and peak memory as the kernel
// accounts them to the child.
#include <string>
#include <vector>

namespace support {

struct ChildRun {
    int exit_code = -1; // -1: it did not exit normally (or nothing was asked); 127: it could not start
    double wall_seconds = 0;
    double cpu_seconds = 0; // user and system
    long max_rss_kib = 0;
    std::string out;
    std::string err;
};

// The child runs in `directory` with nothing on standard input; its output goes through files, so no pipe
// can fill up and stall it. It has no display unless `environment` ("NAME=value" entries, applied last)
// gives it one. A bare program name is looked up on the PATH. The child is started without a fork of
// this process, so it is safe while other threads run.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>& environment = {});

} // namespace support

#pragma once
// Runs a program as a child process (arguments as a vector, no shell) and measures it: wall time, CPU
// time and peak memory, as the kernel accounts them to the child and whatever it waited for.
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int exit_code = -1;
    double wall_seconds = 0;
    double cpu_seconds = 0; // user and system
    long max_rss_kib = 0;
    std::string out; // standard output and error, for reading results and errors
    std::string err;
};

// `environment` adds "NAME=value" entries; the output of the child goes to files, never to a pipe that
// could stall it.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>& environment = {});

} // namespace bench

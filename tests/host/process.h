#pragma once
// Runs a program of the build as a child process, with its arguments as a vector (no shell), and
// collects its exit code and output.
#include <string>
#include <vector>

namespace host_test {

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The child has no display unless `environment` ("NAME=value" entries, applied last) gives it one.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& directory,
                          const std::vector<std::string>& environment = {});

} // namespace host_test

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

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& directory);

} // namespace host_test

#include "support/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace support {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>& environment) {
    char out_name[] = "/tmp/qelmorla_child_outXXXXXX";
    char err_name[] = "/tmp/qelmorla_child_errXXXXXX";
    const int out_fd = ::mkstemp(out_name);
    const int err_fd = ::mkstemp(err_name);
    ChildRun run;
    if (out_fd < 0 || err_fd < 0 || argv.empty()) return run;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) ::dup2(nothing, 0);
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        for (const auto& entry : environment) {
            const auto equals = entry.find('=');
            if (equals != std::string::npos)
                ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.max_rss_kib = usage.ru_maxrss;
    }
    ::close(out_fd);
    ::close(err_fd);
    run.out = slurp(out_name);
    run.err = slurp(err_name);
    std::remove(out_name);
    std::remove(err_name);
    return run;
}

} // namespace support

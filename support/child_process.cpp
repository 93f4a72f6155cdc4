#include "support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/file_contents.h"
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace support {

namespace {

// A file the child's output goes to, in TMPDIR (or /tmp), removed with its owner.
class OutputFile {
  public:
    explicit OutputFile(const char* stem) {
        const char* folder = std::getenv("TMPDIR");
        name_ = std::string(folder && *folder ? folder : "/tmp") + "/" + stem + "XXXXXX";
        fd_ = ::mkstemp(name_.data());
    }
    ~OutputFile() {
        if (fd_ < 0) return;
        ::close(fd_);
        std::remove(name_.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    std::string text() const { return support::file_contents(name_); }

  private:
    std::string name_;
    int fd_ = -1;
};

bool names_variable(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

// The parent's environment without its display, then `extra`, whose entries replace those of the same
// name. Made in the parent: between fork and exec a child may not allocate while other threads run.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        bool dropped = false;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
            dropped = dropped || names_variable(text, name);
        for (const std::string& added : extra) {
            const auto equals = added.find('=');
            dropped =
                dropped || (equals != std::string::npos && names_variable(text, added.substr(0, equals)));
        }
        if (!dropped) entries.emplace_back(text);
    }
    for (const std::string& added : extra)
        if (added.find('=') != std::string::npos) entries.push_back(added);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::string>& environment) {
    ChildRun run;
    if (argv.empty()) return run;
    const OutputFile out("qelmorla_child_out");
    const OutputFile err("qelmorla_child_err");
    if (out.fd() < 0 || err.fd() < 0) return run;

    std::vector<std::string> args_text(argv);
    std::vector<std::string> environment_text = child_environment(environment);
    const std::vector<char*> args = pointers(args_text);
    const std::vector<char*> env = pointers(environment_text);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return run;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const auto started = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // As a shell reports it: the program is missing, or could not be started where it was asked to.
        run.exit_code = 127;
        run.err = std::string(argv[0]) + ": " + std::strerror(spawned) + "\n";
        return run;
    }

    int status = 0;
    rusage usage{};
    pid_t done = -1;
    do {
        done = ::wait4(child, &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    if (done == child) {
        run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.max_rss_kib = usage.ru_maxrss;
    }
    run.out = out.text();
    run.err = err.text();
    return run;
}

} // namespace support

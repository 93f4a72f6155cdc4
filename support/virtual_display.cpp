#include "support/virtual_display.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

extern char** environ;

namespace support {

VirtualDisplay::VirtualDisplay() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    // Everything the child needs is made here: it is started without a fork of this process, which may
    // run other threads (the benchmarks do).
    const std::string fd = std::to_string(ready[1]);
    const char* const argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) == 0) {
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(ready[1]);
    // Xvfb writes the display number once it accepts clients; a failed start closes the pipe unwritten.
    char digits[16] = {};
    if (pid_ > 0 && ::read(ready[0], digits, sizeof digits - 1) > 0) {
        display_.push_back(':');
        display_.append(std::to_string(std::atoi(digits)));
    }
    ::close(ready[0]);
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

} // namespace support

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
    // Display numbers are tried from one that depends on the process, as servers of other users (or of
    // other containers sharing the network namespace, where X's abstract sockets live) may hold the low ones.
    const int first = 100 + static_cast<int>(::getpid() % 400);
    for (int number = first; number < first + 20 && display_.empty(); ++number)
        start(number);
}

void VirtualDisplay::start(int number) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    // Everything the child needs is made here: it is started without a fork of this process, which may
    // run other threads (the benchmarks do).
    std::string display = ":"; // appended, not `":" + …`: GCC 12 warns falsely (-Wrestrict) on that form
    display += std::to_string(number);
    const std::string fd = std::to_string(ready[1]);
    const char* const argv[] = {"Xvfb",         display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                                "1280x1024x24", "-nolisten",     "tcp",        "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) == 0) {
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(ready[1]);
    // Xvfb writes the display number, then a line end, once it accepts clients; a failed start closes the
    // pipe unwritten. The pipe stays open until the line end is in: Xvfb ends if that write fails.
    std::string digits;
    char c = 0;
    while (pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        digits.push_back(c);
    if (c == '\n' && !digits.empty()) {
        display_.push_back(':');
        display_.append(std::to_string(std::atoi(digits.c_str())));
    } else if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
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

#pragma once
// modplay on any file: the host's check of the file, then its DOS program on a fresh PC (command tail,
// open, detect, load, the song played up to a time limit, stop) and the header lines it prints.
#include <cstdint>
#include <span>
#include <string>

namespace hardening {

struct ModplayRun {
    bool accepted = false; // the host's check let the file through
    int exit_code = -1;    // of the DOS program, when it ran
    std::string printed;   // the report lines, as modplay prints them after a song
    std::string fault;
};

ModplayRun run_modplay(std::span<const std::uint8_t> file, std::uint32_t max_ms = 3000);

} // namespace hardening

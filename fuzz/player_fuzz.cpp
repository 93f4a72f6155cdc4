// Any bytes as a module, through the resident player end to end on a fresh PC.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/player_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const hardening::PlayerRun run = hardening::run_player({data, size});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "player: %s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}

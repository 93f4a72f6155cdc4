// Any bytes as a module, through the loader and a run of ticks of rows and effects, fast: no
// sound is rendered, the samples go into the card's memory at once, the ticks are called without the
// timer's interrupts and one PC serves run after run, so thousands of songs a second meet the same
// promises as in player_fuzz.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/player_run.h"

namespace {
// Under the sanitizers a tick (its rows, effects and the card's voices programmed port by port) costs
// about a hundredth of what the rest of a run does: 64 of them keep a run near a millisecond. At speed
// 1 they read a whole pattern's rows; the fuzzer finds the speed effect soon.
constexpr std::uint32_t ticks_per_song = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const hardening::PlayerRun run = hardening::run_player(
        {data, size},
        {.render_sound = false, .direct_upload = true, .keep_pc = true, .called_ticks = ticks_per_song});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "song: %s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}

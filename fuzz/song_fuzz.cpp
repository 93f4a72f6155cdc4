// Any bytes as a module, through the loader and a run of ticks of rows and effects, fast: no
// sound is rendered, the samples go into the card's memory at once, the ticks are called without the
// timer's interrupts and one PC serves run after run, so thousands of songs a second meet the same
// promises as in player_fuzz.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/player_run.h"

namespace {
// A whole pattern at the usual speed of 6 ticks a row, six patterns at speed 1 (the fuzzer finds the
// speed effect soon). Under the sanitizers a tick costs a few microseconds, most of it the voices
// programmed port by port, so a run stays under a millisecond.
constexpr std::uint32_t ticks_per_song = 384;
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

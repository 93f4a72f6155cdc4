// Any bytes as a module, through the loader and a minute of rows and effects on a fresh PC, fast: the
// card's sound is not rendered and the samples go into its memory at once, so thousands of songs a
// second meet the same promises as in player_fuzz.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/player_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const hardening::PlayerRun run = hardening::run_player(
        {data, size}, {.play_ms = hardening::song_run_play_ms, .render_sound = false, .direct_upload = true});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "song: %s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}

// Any bytes as a module file for modplay: the host's check, its DOS program and its report.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/modplay_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const hardening::ModplayRun run = hardening::run_modplay({data, size});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "modplay: %s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}

// Any frame record, frame number, map mask and script entry through the show's drawing.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/show_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const hardening::ShowRun run = hardening::run_show({data, size});
    if (!run.fault.empty()) {
        std::fprintf(stderr, "show: %s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}

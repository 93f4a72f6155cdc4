// Any arguments (NUL-separated) through the machine's command-line parsers.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/options_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = hardening::run_options({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "options: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

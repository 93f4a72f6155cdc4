#pragma once
// For a test that needs a program from outside (a Debian package that scripts/setup installs) and does
// not find it. In CI (CI set and not "false" or "0") that is a broken set-up and the test fails; on a
// developer's machine the test is skipped, with the hint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace support {

inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

} // namespace support

#define QELMORLA_MISSING_TOOL(tool)                                                                          \
    do {                                                                                                     \
        if (::support::in_ci()) FAIL() << tool << " is not installed (scripts/setup installs it)";           \
        GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";                             \
    } while (0)

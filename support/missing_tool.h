#pragma once
// For a test that needs a program from outside (a Debian package that scripts/setup installs) and does
// not find it: the set-up is incomplete, and the test fails and says which program is missing. A test
// that cannot run never passes, nor is it skipped.
#include <gtest/gtest.h>

#define QELMORLA_MISSING_TOOL(tool) FAIL() << tool << " is not installed (scripts/setup installs it)"

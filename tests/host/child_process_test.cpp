// Children as the tests and the benchmarks start them: output, exit code, folder and environment, and
// the ways a start can fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "tests/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

// The children's output files go to a folder of the test's own (TMPDIR), so that other tests starting
// children at the same moment cannot change what it counts.
class ChildProcess : public test_support::TempFolderTest {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        TempFolderTest::TearDown();
    }
    int leftover_output_files() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("qelmorla_child_", 0) == 0) ++count;
        return count;
    }
};

TEST_F(ChildProcess, OutputExitCodeFolderAndEnvironment) {
    ::setenv("DISPLAY", ":99", 1);
    ::setenv("QELMORLA_CHILD_TEST", "parent", 1);
    const support::ChildRun run =
        support::run_child({"sh", "-c",
                            "echo out; echo err >&2; pwd; echo \"[$DISPLAY][$QELMORLA_CHILD_TEST][$EXTRA]\"; "
                            "read line && echo stdin; exit 3"},
                           "/", {"QELMORLA_CHILD_TEST=child", "EXTRA=a=b"});
    ::unsetenv("DISPLAY");
    ::unsetenv("QELMORLA_CHILD_TEST");
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "out\n/\n[][child][a=b]\n") << "no display, the given entries win, nothing on stdin";
    EXPECT_EQ(run.err, "err\n");
    EXPECT_GT(run.wall_seconds, 0);
    EXPECT_EQ(leftover_output_files(), 0);
    // While a child runs its output files are in TMPDIR.
    EXPECT_NE(support::run_child({"sh", "-c", "ls \"$TMPDIR\""}, "/").out.find("qelmorla_child_out"),
              std::string::npos);
    EXPECT_EQ(leftover_output_files(), 0);
}

TEST_F(ChildProcess, AStartThatFailsSaysSoAsAShellWould) {
    const struct {
        const char* program;
        const char* directory;
    } cases[] = {
        {"qelmorla-no-such-program", "/"},
        {"sh", "/qelmorla-no-such-folder"},
    };
    for (const auto& c : cases) {
        const support::ChildRun run = support::run_child({c.program, "-c", "exit 0"}, c.directory);
        EXPECT_EQ(run.exit_code, 127) << c.program << " in " << c.directory;
        EXPECT_NE(run.err.find(c.program), std::string::npos) << run.err;
    }
    EXPECT_EQ(support::run_child({}, "/").exit_code, -1);
    EXPECT_EQ(leftover_output_files(), 0);
}

} // namespace

// The DOS build's object check: it fails on any 16-bit memory addressing, branches through memory
// included, and passes 32-bit forms and direct branches; an object it cannot read fails it too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

int check(const std::string& instruction) {
    const fs::path dir = fs::temp_directory_path() / ("qelmorla_check_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "probe.s") << "\t.code16\n\t.text\n\t" << instruction
                                   << "\n\t.data\nvalue:\t.long 0\n";
    const auto assembled = support::run_child({"as", "--32", "-o", "probe.o", "probe.s"}, dir.string());
    EXPECT_EQ(assembled.exit_code, 0) << assembled.err;
    const int code = support::run_child({CHECK_OBJECTS_PATH, "probe.o"}, dir.string()).exit_code;
    fs::remove_all(dir);
    return code;
}

TEST(CheckObjects, Refuses16BitAddressingAndPasses32Bit) {
    const struct {
        const char* instruction;
        bool refused;
    } cases[] = {
        {"movw value, %ax", true},
        {"movb 0x449, %al", true},
        {"movb (%si), %al", true},
        {"movw 4(%bp,%di), %ax", true},
        {"rep stosb", true},
        {"call *(%bx)", true},
        {"jmp *(%bx)", true},
        {"calll *value", true},
        {"lcall *4(%si)", true},
        {"ljmp *value", true},
        {"addr32 movw value, %ax", false},
        {"addr32 rep stosb", false},
        {"movl 8(%ebp), %eax", false},
        {"movb %fs:(%eax), %al", false},
        {"movw $value, %ax", false},
        {"addr32 calll *value", false},
        {"calll *(%ebx)", false},
        {"call *%ax", false},
        {"call value", false},
        {"jne value", false},
        {"lcall $0x10, $0x20", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instruction);
        EXPECT_EQ(check(c.instruction), c.refused ? 1 : 0);
    }
}

TEST(CheckObjects, FailsOnAnObjectItCannotRead) {
    const fs::path dir = fs::temp_directory_path() / ("qelmorla_check_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "text.o") << "not an object\n";
    std::ofstream(dir / "empty.o");
    for (const char* object : {"missing.o", "text.o", "empty.o"}) {
        SCOPED_TRACE(object);
        const auto run = support::run_child({CHECK_OBJECTS_PATH, object}, dir.string());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find(std::string(object) + ": objdump could not disassemble it"), std::string::npos)
            << run.err;
    }
    fs::remove_all(dir);
}

} // namespace

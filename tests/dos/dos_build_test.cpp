// The DOS build refuses what it cannot build and remakes what changed: the linker script's refusal of
// static constructors and destructors (nothing would run them), the record of the tools, and the data
// the assembly sources take in as real dependencies of their objects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/file_contents.h"

namespace {

namespace fs = std::filesystem;

struct Linked {
    bool ok = false;
    std::string messages;
};

// One object made from `source` (C++ or assembly) by the DOS build's compiler in 16-bit mode, linked
// alone with the program's linker script.
Linked link_alone(const std::string& source, const char* extension) {
    const fs::path dir = fs::temp_directory_path() / ("qelmorla_link_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string name = std::string("probe.") + extension;
    std::ofstream(dir / name) << source;
    const auto compiled = support::run_child({DOS_CXX, "-m16", "-march=i386", "-O2", "-ffreestanding",
                                              "-fno-pic", "-fno-pie", "-fno-exceptions",
                                              "-fno-asynchronous-unwind-tables", "-c", name, "-o", "probe.o"},
                                             dir.string());
    EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
    const auto linked =
        support::run_child({DOS_LD, "-m", "elf_i386", "-z", "noexecstack", "--no-warn-rwx-segments", "-T",
                            LINKER_SCRIPT_PATH, "-o", "probe.elf", "probe.o"},
                           dir.string());
    fs::remove_all(dir);
    return {linked.exit_code == 0, linked.out + linked.err};
}

TEST(DosLinkerScript, RefusesStaticConstructorsAndDestructors) {
    const char* refusal = "a static constructor or destructor: the DOS program runs none";
    const struct {
        const char* what;
        const char* source;
        const char* extension;
    } cases[] = {
        {"a C++ object with a constructor",
         "volatile int v; struct A { A() { v = 1; } }; A a; extern \"C\" void _start() {}\n", "cpp"},
        {".ctors", "\t.globl _start\n_start:\tret\n\t.section .ctors,\"aw\"\n\t.long _start\n", "S"},
        {".dtors", "\t.globl _start\n_start:\tret\n\t.section .dtors,\"aw\"\n\t.long _start\n", "S"},
        {".fini_array", "\t.globl _start\n_start:\tret\n\t.section .fini_array,\"aw\"\n\t.long _start\n",
         "S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Linked linked = link_alone(c.source, c.extension);
        EXPECT_FALSE(linked.ok);
        EXPECT_NE(linked.messages.find(refusal), std::string::npos) << linked.messages;
    }
    const Linked plain = link_alone("extern \"C\" void _start() {}\n", "cpp");
    EXPECT_TRUE(plain.ok) << plain.messages;
}

TEST(DosToolchainRecord, NamesEachToolWithItsPathAndVersionAndTheFlags) {
    const std::string record = support::file_contents(TOOLCHAIN_RECORD_PATH);
    for (const char* tool : {"CXX", "AS", "LD", "OBJCOPY", "OBJDUMP"}) {
        SCOPED_TRACE(tool);
        EXPECT_TRUE(std::regex_search(
            record, std::regex(std::string("(^|\n)") + tool + " /[^:]+: [^\n]*[0-9]+\\.[0-9]+")))
            << record;
    }
    EXPECT_NE(record.find("flags: -std=c++20 -m16"), std::string::npos) << record;
}

// What each assembly source of the program takes in with .include or .incbin must be a dependency of its
// object in the generated build (Unix Makefiles): otherwise a changed picture leaves a stale object.
TEST(DosBuildDependencies, AssemblyObjectsDependOnTheDataTheyTakeIn) {
    const std::string build_rules = support::file_contents(DOS_BUILD_RULES_PATH);
    ASSERT_FALSE(build_rules.empty());
    const std::regex taken_in(R"(\.(incbin|include)\s+"([^"]+)\")");
    int found = 0;
    for (const auto& entry : fs::directory_iterator(DOS_SOURCE_DIR)) {
        if (entry.path().extension() != ".S") continue;
        const std::string source = support::file_contents(entry.path());
        const std::string object = "objects/dos_" + entry.path().filename().string() + ".o: ";
        for (std::sregex_iterator m(source.begin(), source.end(), taken_in), end; m != end; ++m) {
            SCOPED_TRACE(entry.path().filename().string() + " takes in " + (*m)[2].str());
            EXPECT_NE(build_rules.find(object + CONTENT_IN_BUILD + "/" + (*m)[2].str()), std::string::npos);
            ++found;
        }
    }
    EXPECT_GE(found, 2) << "the load image is taken in by .include and .incbin";
}

} // namespace

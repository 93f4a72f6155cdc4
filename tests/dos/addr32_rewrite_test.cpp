// The DOS build's assembler edit: which code16gcc instructions get `addr32`; and the wrapper that makes
// it, which leaves no edited copy behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos/addr32_rewrite.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

TEST(Addr32Rewrite, PrefixesStringInstructionsAndBareDisplacementsOnly) {
    const struct {
        const char* line;
        bool prefixed;
    } cases[] = {
        {"\trep stosl", true},
        {"\trep movsb", true},
        {"\tmovsb", true},
        {"\tcmpsb", true},
        {"\tpushl\t_ZN6player12timer_vectorE", true},
        {"\tmovl\tfoo+4, %eax", true},
        {"\tmovb\t%al, counter", true},
        {"\tincl\tcounter", true},
        {"\tleal\ttable, %eax", true},
        {"\tmovl\t%fs:0x449, %eax", true},
        {"\tcall\t*handler", true},
        {"\tjmp\t*.L4", true},
        {"\tmovl\t8(%ebp), %eax", false},
        {"\tmovl\t.L4(,%eax,4), %eax", false},
        {"\tjmp\t*.L4(,%eax,4)", false},
        {"\tmovl\t$foo, %eax", false},
        {"\tmovl\t%eax, %ebx", false},
        {"\tcall\tfoo", false},
        {"\tjne\t.L3", false},
        {"\tret", false},
        {"\t.long\tfoo", false},
        {"foo:", false},
        {"\taddr32 rep stosb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string source = std::string("\t.code16gcc\n") + c.line + "\n";
        const std::string body = std::string(c.line).substr(std::string(c.line).find_first_not_of('\t'));
        const std::string expected = c.prefixed ? "\t.code16gcc\n\taddr32 " + body + "\n" : source;
        EXPECT_EQ(dos::add_addr32(source), expected);
    }
}

// What the edit cannot judge stops the build instead of passing unedited into the program.
TEST(Addr32Rewrite, RefusesLinesItCannotJudge) {
    const char* refused[] = {
        "\tmovl\tfoo, %eax; movl\tbar, %ebx",
        "\trep; stosb",
        "1:\tmovl\tfoo, %eax",
        "loop_start: stosb",
        "\txlat",
        "\txlatb",
        "\txlat\t%ds:(%bx)",
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_THROW(dos::add_addr32(std::string("\t.code16gcc\n\tret\n") + line + "\n"), dos::Addr32Refusal);
    }
    try {
        dos::add_addr32("\t.code16gcc\n\tret\nfoo: movl bar, %eax\n");
        ADD_FAILURE() << "not refused";
    } catch (const dos::Addr32Refusal& refusal) {
        EXPECT_EQ(refusal.line, 3);
    }
    // A ';' in a string or a comment, and a label before a directive, are fine.
    const char* accepted[] = {
        "\t.string\t\"a;b\"",
        "\tret\t# back; done",
        "table:\t.long\t0",
        "\taddr32 xlat",
    };
    for (const char* line : accepted) {
        SCOPED_TRACE(line);
        EXPECT_NO_THROW(dos::add_addr32(std::string("\t.code16gcc\n") + line + "\n"));
    }
}

TEST(Addr32Rewrite, LeavesOtherAssemblyAlone) {
    const std::string source = "\t.text\n\trep stosl\n\tpushl\tfoo\n";
    EXPECT_EQ(dos::add_addr32(source), source);
}

// The wrapper writes its edited copy into TMPDIR and removes it however it ends: assembled, refused, or
// unable to write the copy whole (a file size limit of one 512-byte block, its signal ignored).
TEST(Addr32As, LeavesNoEditedCopyInTmpdir) {
    const fs::path dir = fs::temp_directory_path() / ("qelmorla_addr32_as_" + std::to_string(::getpid()));
    const fs::path temporary = dir / "temporary";
    fs::create_directories(temporary);
    std::string long_source = "\t.code16gcc\n";
    for (int i = 0; i < 200; ++i)
        long_source += "\tmovl\tvalue, %eax\n";
    const std::string limited = "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"";
    const struct {
        const char* what;
        std::string source;
        std::vector<std::string> command;
        int exit_code;
        const char* message;
    } cases[] = {
        {"assembled", "\t.code16gcc\n\tmovl\tvalue, %eax\nvalue:\t.long 0\n", {ADDR32_AS_PATH}, 0, ""},
        {"refused", "\t.code16gcc\n\txlat\n", {ADDR32_AS_PATH}, 1, "line 2 of the assembly"},
        {"not written", long_source, {"sh", "-c", limited, ADDR32_AS_PATH}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "probe.s") << c.source;
        std::vector<std::string> command = c.command;
        command.insert(command.end(), {"--32", "-o", "probe.o", "probe.s"});
        const auto run = support::run_child(command, dir.string(), {"TMPDIR=" + temporary.string()});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(temporary));
    }
    // A TMPDIR that is not there is the folder it names, not /tmp.
    const auto missing = support::run_child({ADDR32_AS_PATH, "--32", "-o", "probe.o", "probe.s"},
                                            dir.string(), {"TMPDIR=" + (dir / "missing").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("cannot make " + (dir / "missing").string()), std::string::npos)
        << missing.err;
    fs::remove_all(dir);
}

} // namespace

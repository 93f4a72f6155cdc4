// The assembler as the DOS build's compiler calls it (through g++ -B): it adds an `addr32` prefix where
// code16gcc output would otherwise be encoded with 16-bit addressing, then runs the real `as`.
//
// In code16gcc mode GNU as encodes a memory operand that is a bare displacement, and every string
// instruction, with 16-bit addressing. The program's data lies beyond 64 KiB of its segment base, so such
// an access would be refused or, worse, silently reach the wrong byte. With the prefix both use 32-bit
// offsets, like every access through a 32-bit register already does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dos/addr32_rewrite.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    args[0] = "as";
    std::string source_text;
    int source_index = -1;
    for (int i = 1; i < argc; ++i)
        if (args[i].size() > 2 && args[i].ends_with(".s")) source_index = i;
    if (source_index < 0) {
        std::ostringstream in;
        in << std::cin.rdbuf();
        source_text = in.str();
    } else {
        std::ifstream in(args[source_index], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "addr32_as: cannot read %s\n", args[source_index].c_str());
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        source_text = text.str();
    }

    // The edited copy, in TMPDIR (or /tmp), goes again on every way out of here.
    const char* temporary_folder = std::getenv("TMPDIR");
    std::string edited_name = std::string(temporary_folder && *temporary_folder ? temporary_folder : "/tmp") +
                              "/addr32_as_XXXXXX.s";
    const int fd = mkstemps(edited_name.data(), 2);
    if (fd < 0) {
        std::fprintf(stderr, "addr32_as: cannot make %s: %s\n", edited_name.c_str(), std::strerror(errno));
        return 1;
    }
    close(fd);
    const struct Removal {
        const std::string& name;
        ~Removal() { unlink(name.c_str()); }
    } removal{edited_name};
    {
        std::ofstream out(edited_name, std::ios::binary);
        try {
            out << dos::add_addr32(source_text);
        } catch (const dos::Addr32Refusal& refusal) {
            std::fprintf(stderr, "addr32_as: line %d of the assembly: %s\n", refusal.line, refusal.what());
            return 1;
        }
        out.close();
        if (!out) {
            std::fprintf(stderr, "addr32_as: cannot write %s\n", edited_name.c_str());
            return 1;
        }
    }
    if (source_index < 0)
        args.emplace_back(edited_name);
    else
        args[source_index] = edited_name;

    // Run the real assembler and take its result.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv_out;
        for (std::string& a : args)
            argv_out.push_back(a.data());
        argv_out.push_back(nullptr);
        execv(REAL_ASSEMBLER, argv_out.data());
        std::perror("addr32_as: " REAL_ASSEMBLER);
        _exit(127);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) < 0) status = 1 << 8;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

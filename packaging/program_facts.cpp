// program_facts: what the release's texts say about the real-DOS program, taken from the program itself
// (its executable header, its appended song and the demo's own constants), so that no figure in them is
// typed by hand. Prints one KEY=VALUE line each.
//
// usage: program_facts DOS_PROGRAM
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "formats/module_file.h"
#include "formats/mz_header.h"
#include "host/version.h"
#include "player/module_signature.h"
#include "player/player_context.h"
#include "show/data/messages.h"
#include "show/program.h"

namespace {

constexpr std::uint32_t paragraph_bytes = 16;
constexpr std::uint32_t prefix_paragraphs = 256 / paragraph_bytes;
// DOS keeps a one-paragraph header in front of every memory block it hands out.
constexpr std::uint32_t block_header_paragraphs = 1;

template <typename Layout> Layout read_layout(std::span<const std::uint8_t> bytes) {
    Layout layout;
    std::memcpy(&layout, bytes.data(), sizeof layout);
    return layout;
}

std::uint32_t paragraphs_for(std::uint32_t bytes) {
    return (bytes + paragraph_bytes - 1) / paragraph_bytes;
}

// The program's memory block as the program keeps it once it has shrunk it: its prefix, the load image
// the executable header gives, and the header's minimum allocation behind it (data and stack).
std::uint32_t program_block_paragraphs(const formats::MzHeader& exe) {
    return prefix_paragraphs + paragraphs_for(exe.file_bytes()) - exe.header_paragraphs.get() +
           exe.min_extra_paragraphs.get();
}

// The player's blocks while it loads the song: pattern memory and the staging buffer, each with its
// block header (the module header's own small block is given back before either is taken).
std::uint32_t player_paragraphs(const formats::ModuleHeader31& module) {
    const auto* signature = player::find_module_signature(module.signature);
    const std::uint8_t highest_pattern =
        *std::max_element(std::begin(module.order_table), std::end(module.order_table));
    const int channels = signature ? signature->channel_count : 4;
    const auto pattern_bytes =
        static_cast<std::uint32_t>((highest_pattern + 1u) * formats::module_pattern_bytes(channels));
    return block_header_paragraphs + paragraphs_for(pattern_bytes) + block_header_paragraphs +
           player::staging_paragraphs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: program_facts DOS_PROGRAM\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> exe((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    const auto module_bytes = static_cast<std::size_t>(show::data::module_distance);
    const bool long_enough = exe.size() >= sizeof(formats::MzHeader) + module_bytes;
    const auto header = long_enough ? read_layout<formats::MzHeader>(exe) : formats::MzHeader{};
    if (!long_enough || !header.is_executable()) {
        std::fprintf(stderr, "program_facts: %s is not the DOS program with its song\n", argv[1]);
        return 1;
    }
    static_assert(show::data::module_distance >= sizeof(formats::ModuleHeader31));
    const auto module = read_layout<formats::ModuleHeader31>(std::span(exe).last(module_bytes));

    const std::uint32_t free_paragraphs = program_block_paragraphs(header) + player_paragraphs(module);
    const std::uint32_t free_kib = (free_paragraphs * paragraph_bytes + 1023) / 1024;
    std::printf("VERSION=%s\n", std::string(host::version).c_str());
    std::printf("PROGRAM=%s\n", std::string(show::data::own_file_name).c_str());
    std::printf("CREDIT=%s\n", std::string(show::data::credit_notice).c_str());
    std::printf("GUS_DRAM_KIB=%u\n", static_cast<unsigned>(show::minimum_dram_bytes / 1024));
    std::printf("FREE_KIB=%u\n", static_cast<unsigned>(free_kib));
    std::printf("PROGRAM_BYTES=%zu\n", exe.size());
    return 0;
}

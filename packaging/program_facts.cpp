// program_facts: what the release's texts say about the real-DOS program, taken from the program itself
// (its executable header, its appended song and the demo's own constants), so that no figure in them is
// typed by hand. Prints one KEY=VALUE line each.
//
// usage: program_facts DOS_PROGRAM
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "host/version.h"
#include "player/module_signature.h"
#include "player/player_context.h"
#include "player/player_state.h"
#include "show/data/messages.h"
#include "show/program.h"

namespace {

constexpr std::uint32_t paragraph_bytes = 16;
constexpr std::uint32_t prefix_paragraphs = 256 / paragraph_bytes;
// DOS keeps a one-paragraph header in front of every memory block it hands out.
constexpr std::uint32_t block_header_paragraphs = 1;
constexpr std::size_t order_table_offset = 952; // in a module header of 31 samples
constexpr std::uint32_t pattern_rows = 64;
constexpr std::uint32_t cell_bytes = 4;

std::uint16_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t paragraphs_for(std::uint32_t bytes) {
    return (bytes + paragraph_bytes - 1) / paragraph_bytes;
}

// The program's memory block as the program keeps it once it has shrunk it: its prefix, the load image
// the executable header gives, and the header's minimum allocation behind it (data and stack).
std::uint32_t program_block_paragraphs(const std::vector<std::uint8_t>& exe) {
    const std::uint32_t last_page_bytes = word_at(exe, 2);
    const std::uint32_t pages = word_at(exe, 4);
    const std::uint32_t header_paragraphs = word_at(exe, 8);
    const std::uint32_t minimum_extra_paragraphs = word_at(exe, 10);
    const std::uint32_t file_bytes = pages * 512 - (last_page_bytes ? 512 - last_page_bytes : 0);
    return prefix_paragraphs + paragraphs_for(file_bytes) - header_paragraphs + minimum_extra_paragraphs;
}

// The player's blocks while it loads the song: pattern memory and the staging buffer, each with its
// block header (the module header's own small block is given back before either is taken).
std::uint32_t player_paragraphs(std::span<const std::uint8_t> module) {
    const auto* signature =
        player::find_module_signature(module.subspan<player::signature_offset, player::signature_size>());
    std::uint32_t highest_pattern = 0;
    for (std::size_t i = 0; i < player::order_table_size; ++i)
        highest_pattern = std::max<std::uint32_t>(highest_pattern, module[order_table_offset + i]);
    const std::uint32_t channels = signature ? signature->channel_count : 4;
    const std::uint32_t pattern_bytes = (highest_pattern + 1) * channels * pattern_rows * cell_bytes;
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
    if (exe.size() < 32 + module_bytes || exe[0] != 'M' || exe[1] != 'Z') {
        std::fprintf(stderr, "program_facts: %s is not the DOS program with its song\n", argv[1]);
        return 1;
    }
    const std::span<const std::uint8_t> module = std::span(exe).last(module_bytes);
    if (module.size() < player::module_header_size) return 1;

    const std::uint32_t free_paragraphs = program_block_paragraphs(exe) + player_paragraphs(module);
    const std::uint32_t free_kib = (free_paragraphs * paragraph_bytes + 1023) / 1024;
    std::printf("VERSION=%s\n", std::string(host::version).c_str());
    std::printf("PROGRAM=%s\n", std::string(show::data::own_file_name).c_str());
    std::printf("CREDIT=%s\n", std::string(show::data::credit_notice).c_str());
    std::printf("GUS_DRAM_KIB=%u\n", static_cast<unsigned>(show::minimum_dram_bytes / 1024));
    std::printf("FREE_KIB=%u\n", static_cast<unsigned>(free_kib));
    std::printf("PROGRAM_BYTES=%zu\n", exe.size());
    return 0;
}

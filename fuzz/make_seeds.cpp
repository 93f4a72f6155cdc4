// Writes the fuzz targets' seed corpora: a few small, well-formed inputs each, so the fuzzer starts from
// modules that play, records that draw and command lines that parse. The player's targets also start
// from the build's own song. Usage: fuzz_seed_writer FOLDER SONG
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/module_image.h"
#include "fuzz/harness/pc_watch.h"
#include "fuzz/harness/show_run.h"

namespace {

using hardening::ModuleImage;
namespace fs = std::filesystem;

std::vector<std::vector<std::uint8_t>> modules() {
    std::vector<std::vector<std::uint8_t>> out;

    // Four channels, two samples (one looped), notes and the common effects over three patterns.
    ModuleImage plain("M.K.", 4);
    plain.title("seed one")
        .sample(1, {.length_words = 64, .volume = 48, .loop_start = 16, .loop_length = 32})
        .sample(2, {.length_words = 40, .finetune = 3, .volume = 64})
        .song({0, 1, 2, 1});
    const int notes[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int row = 0; row < 64; row += 2) {
        plain.cell(0, row, row % 4, {.sample = 1 + row % 2, .period = notes[row % 8]});
        plain.cell(1, row, (row + 1) % 4,
                   {.sample = 2, .period = notes[(row + 3) % 8], .effect = 0xA, .param = 0x02});
    }
    plain.cell(0, 8, 1, {.effect = 0x0, .param = 0x37})
        .cell(0, 10, 2, {.period = 214, .effect = 0x3, .param = 0x08})
        .cell(0, 12, 3, {.effect = 0x4, .param = 0x4F})
        .cell(0, 14, 0, {.effect = 0x1, .param = 0x10})
        .cell(0, 16, 0, {.effect = 0x2, .param = 0x10})
        .cell(1, 20, 1, {.sample = 1, .period = 428, .effect = 0x9, .param = 0x01})
        .cell(1, 30, 2, {.effect = 0xC, .param = 0x20})
        .cell(2, 0, 0, {.effect = 0xF, .param = 0x03})
        .cell(2, 4, 1, {.effect = 0xF, .param = 0x96})
        .cell(2, 32, 3, {.effect = 0xD, .param = 0x16})
        .cell(1, 40, 0, {.effect = 0xB, .param = 0x03});
    out.push_back(plain.bytes());

    // Fifteen samples, loops in bytes.
    ModuleImage old("", 4);
    old.sample(1, {.length_words = 50, .volume = 40, .loop_start = 20, .loop_length = 40}).song({0});
    for (int row = 0; row < 64; row += 4)
        old.cell(0, row, row / 4 % 4,
                 {.sample = 1, .period = notes[row / 4 % 8], .effect = 0x5, .param = 0x21});
    out.push_back(old.bytes());

    // Six and eight channels, with jumps and breaks.
    ModuleImage six("6CHN", 6);
    six.sample(3, {.length_words = 30, .finetune = 8, .volume = 30}).song({0, 0});
    for (int channel = 0; channel < 6; ++channel)
        six.cell(0, channel * 3, channel,
                 {.sample = 3, .period = 856 - channel * 100, .effect = 0x6, .param = 0x12});
    six.cell(0, 20, 5, {.effect = 0xD, .param = 0x05});
    out.push_back(six.bytes());

    ModuleImage eight("8CHN", 8);
    eight.sample(31, {.length_words = 20, .finetune = 15, .volume = 64, .loop_start = 0, .loop_length = 20})
        .song({1, 0});
    for (int channel = 0; channel < 8; ++channel)
        eight.cell(1, channel, channel, {.sample = 31, .period = 113 + channel * 90});
    eight.cell(1, 16, 7, {.effect = 0xB, .param = 0x00}).cell(0, 2, 0, {.effect = 0xF, .param = 0x01});
    out.push_back(eight.bytes());

    ModuleImage flt("FLT4", 4);
    flt.sample(5, {.length_words = 16})
        .song({0})
        .every_cell({.sample = 5, .period = 400, .effect = 0xE, .param = 0xC5});
    out.push_back(flt.bytes());
    return out;
}

std::vector<std::vector<std::uint8_t>> show_inputs() {
    using hardening::frame_record;
    using hardening::ShowInput;
    const std::vector<std::uint8_t> small_stream = {0x81, 0x42, 0, 0x18, 200, 0,   0xFF,
                                                    255,  0x3C, 0, 0,    7,   0x99};
    const std::vector<std::uint8_t> long_stream = {1, 0xAA, 255, 1, 0x55, 255, 1, 0, 255, 1, 0xF0, 255, 2, 3};
    const std::vector<std::uint8_t> small = frame_record(0, small_stream);
    const std::vector<std::uint8_t> long_runs = frame_record(1, long_stream);
    return {
        ShowInput{.record = small}.bytes(),
        ShowInput{.draw_offset = 8000, .frame = 17, .map_mask = 4, .record = long_runs}.bytes(),
        ShowInput{.draw_offset = 0xFF00,
                  .frame = 155,
                  .map_mask = 2,
                  .record_offset = 0x10,
                  .record_segment = 0x8FFF,
                  .record = long_runs}
            .bytes(),
        ShowInput{.step = true, .entry = {0, 3, 0xFF, 0, 0, 200, 9, 0}, .record = small}.bytes(),
        ShowInput{.step = true,
                  .hidden_page_0 = true,
                  .frame = 42,
                  .script_offset = 8,
                  .entry = {42, 1, 42, 2, 200, 3, 4, 0},
                  .record = long_runs}
            .bytes(),
        ShowInput{.step = true, .script_offset = 26616, .record = small}.bytes(),
    };
}

std::vector<std::string> command_lines() {
    using namespace std::string_literals;
    return {
        "--headless\0--wav\0show.wav"s,
        "--headless\0--frames\0f\0--trace=t.jsonl"s,
        "--gus-port\0240\0--gus-dram=512\0--no-vga"s,
        "--keys\0"
        "4c@12.5,cc@12.6"s,
        "--cpu\0"
        "286\0--free-kib\0"
        "100\0--scale=4\0--fullscreen"s,
        "song.mod\0--max-seconds\0"
        "1.5\0--gus-dram\0"
        "256"s,
        "--help"s,
        "--version"s,
    };
}

void write(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder);
    hardening::write_file(folder / name, bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seed_writer FOLDER SONG\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::ifstream song_file(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> song{std::istreambuf_iterator<char>(song_file), {}};
    if (song.empty()) {
        std::fprintf(stderr, "fuzz_seed_writer: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<std::vector<std::uint8_t>> player_seeds = modules();
    player_seeds.push_back(song);
    int n = 0;
    for (const auto& module : player_seeds) {
        const std::string name = "module" + std::to_string(n++);
        for (const char* target : {"player_fuzz", "song_fuzz", "modplay_fuzz"})
            write(root / target, name, module);
    }
    n = 0;
    for (const auto& input : show_inputs())
        write(root / "show_fuzz", "draw" + std::to_string(n++), input);
    n = 0;
    for (const std::string& line : command_lines())
        write(root / "options_fuzz", "line" + std::to_string(n++),
              std::vector<std::uint8_t>(line.begin(), line.end()));
    return 0;
}

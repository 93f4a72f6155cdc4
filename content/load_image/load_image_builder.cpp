// Builds the program's load image as DOS loads it: an executable header with its relocation table, then
// the image: the code area, the frame records, and the data group (messages, own file name, video
// segment, colour tables, show script with its closing entry, frame table). Also writes a C++ header with
// the place of every item, which the show is compiled with.
//
// usage: load_image_builder CONTENT_DIR
//   reads  CONTENT_DIR/colour_tables.bin, show_script.bin, frame_records.bin
//   writes CONTENT_DIR/load_image.exe, load_image_layout.h, load_image_layout.inc (the header's and the
//   code area's sizes for the assembler)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/show/script_entry.h"
#include "formats/mz_header.h"
#include "show/data/messages.h"

namespace {

constexpr std::size_t frame_count = show_content::frame_count;
constexpr std::size_t script_entries = show_content::show_script_entries;
constexpr std::size_t script_entry_size = sizeof(show_content::ScriptEntry);
// The routines' nominal room at the start of the image; the player's interrupt handler answers at an
// offset inside it.
constexpr std::size_t code_size = 0x8000;

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

struct Item {
    const char* name;
    std::size_t offset; // within the data group
};

} // namespace

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_image_builder CONTENT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto colours = read_file(dir + "/colour_tables.bin");
    const auto script = read_file(dir + "/show_script.bin");
    const auto records = read_file(dir + "/frame_records.bin");
    if (colours.size() != 768) throw std::runtime_error("colour tables must be 768 bytes");
    if (script.size() != script_entries * script_entry_size)
        throw std::runtime_error("script must have " + std::to_string(script_entries) + " entries");

    std::vector<std::uint8_t> image(code_size, 0);

    // Frame records, each found through its far reference; a record never crosses a 64 KiB boundary of
    // the reference because the reference is normalised (offset below 16).
    std::vector<std::size_t> record_at;
    for (std::size_t pos = 0; pos < records.size() && record_at.size() < frame_count;) {
        const std::size_t length = records[pos] | records[pos + 1] << 8;
        if (length < 6 || pos + length > records.size())
            throw std::runtime_error("malformed frame_records.bin");
        record_at.push_back(image.size());
        image.insert(image.end(), records.begin() + static_cast<std::ptrdiff_t>(pos),
                     records.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
    }
    if (record_at.size() != frame_count)
        throw std::runtime_error("frame_records.bin must hold " + std::to_string(frame_count) + " records");
    while (image.size() % 16)
        image.push_back(0);

    const std::size_t group_base = image.size();
    std::vector<std::uint8_t> group;
    std::vector<Item> items;
    auto place = [&](const char* name, const void* data, std::size_t size) {
        items.push_back({name, group.size()});
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        group.insert(group.end(), bytes, bytes + size);
    };
    using namespace show::data;
    place("out_of_memory_message", out_of_memory_message.data(), out_of_memory_message.size());
    place("need_386_message", need_386_message.data(), need_386_message.size());
    place("need_gus_message", need_gus_message.data(), need_gus_message.size());
    place("file_error_message", file_error_message.data(), file_error_message.size());
    place("need_vga_message", need_vga_message.data(), need_vga_message.size());
    place("need_dram_message", need_dram_message.data(), need_dram_message.size());
    place("title_banner", title_banner.data(), title_banner.size());
    place("closing_line", closing_line.data(), closing_line.size());
    place("own_file_name", own_file_name.data(), own_file_name.size() + 1);
    const std::uint8_t video[2] = {static_cast<std::uint8_t>(video_segment),
                                   static_cast<std::uint8_t>(video_segment >> 8)};
    place("video_segment", video, 2);
    place("colour_tables", colours.data(), colours.size());
    place("show_script", script.data(), script.size());
    const std::uint8_t closing_entry[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    place("closing_entry", closing_entry, 8);
    while (group.size() % 2)
        group.push_back(0);
    const std::size_t frame_table = group.size();
    items.push_back({"frame_table", frame_table});
    std::vector<std::uint32_t> relocations;
    for (std::size_t n = 0; n < frame_count; ++n) {
        const std::size_t linear = record_at[n];
        const std::uint8_t reference[4] = {static_cast<std::uint8_t>(linear & 15), 0,
                                           static_cast<std::uint8_t>(linear >> 4),
                                           static_cast<std::uint8_t>(linear >> 12)};
        group.insert(group.end(), reference, reference + 4);
        relocations.push_back(static_cast<std::uint32_t>(group_base + frame_table + n * 4 + 2));
    }
    if (group.size() > 0xFFFF) throw std::runtime_error("data group exceeds 64 KiB");
    image.insert(image.end(), group.begin(), group.end());
    while (image.size() % 16)
        image.push_back(0);

    // The executable header: its size fields cover the header and the load image only, so DOS loads the
    // image and leaves whatever follows in the file alone.
    const std::size_t header_size =
        (formats::mz_relocation_table + relocations.size() * sizeof(formats::MzRelocation) + 15) / 16 * 16;
    formats::MzHeader mz{};
    mz.set_executable();
    mz.set_file_bytes(static_cast<std::uint32_t>(header_size + image.size()));
    mz.relocation_count.set(static_cast<std::uint16_t>(relocations.size()));
    mz.header_paragraphs.set(static_cast<std::uint16_t>(header_size / 16));
    // No minimum beyond the image: the stack is not counted, so a machine with room for the image alone
    // starts the program, which then meets its own memory check.
    mz.min_extra_paragraphs.set(0);
    mz.max_extra_paragraphs.set(0xFFFF);                                 // all memory
    mz.stack_segment.set(static_cast<std::uint16_t>(image.size() / 16)); // right behind the data
    mz.stack_pointer.set(formats::program_stack_paragraphs * 16);        // top of the 256-byte stack
    mz.relocation_table.set(formats::mz_relocation_table);
    std::vector<std::uint8_t> exe(header_size, 0);
    std::memcpy(exe.data(), &mz, sizeof mz);
    for (std::size_t i = 0; i < relocations.size(); ++i) {
        formats::MzRelocation relocation{};
        relocation.offset.set(static_cast<std::uint16_t>(relocations[i] & 15));
        relocation.segment.set(static_cast<std::uint16_t>(relocations[i] >> 4));
        std::memcpy(exe.data() + formats::mz_relocation_table + i * sizeof relocation, &relocation,
                    sizeof relocation);
    }
    exe.insert(exe.end(), image.begin(), image.end());
    write_file(dir + "/load_image.exe", std::string(exe.begin(), exe.end()));

    std::ostringstream header;
    header
        << "#pragma once\n// Generated by load_image_builder: where each built-in item lies in the load "
           "image.\n"
        << "#include <cstdint>\n\nnamespace show::data::layout {\n\n"
        << "// The data group's segment, in paragraphs from the start of the load image.\n"
        << "inline constexpr std::uint16_t data_group_segment = " << group_base / 16 << ";\n"
        << "// What the show counts on: its pictures, and its script's entries (one per row of the song).\n"
        << "inline constexpr std::uint16_t frame_count = " << frame_count << ";\n"
        << "inline constexpr std::uint16_t script_entries = " << script_entries << ";\n"
        << "inline constexpr std::uint16_t script_entry_size = " << script_entry_size << ";\n"
        << "// Offsets within the data group.\n";
    for (const Item& item : items)
        header << "inline constexpr std::uint16_t " << item.name << " = " << item.offset << ";\n";
    header << "inline constexpr std::uint32_t image_bytes = " << image.size() << ";\n"
           << "inline constexpr std::uint32_t frame_records_bytes = " << records.size() << ";\n"
           << "\n} // namespace show::data::layout\n";
    write_file(dir + "/load_image_layout.h", header.str());
    std::ostringstream parts;
    parts << "/* Generated by load_image_builder: the parts of load_image.exe. */\n"
          << ".set load_image_header_bytes, " << header_size << "\n"
          << ".set load_image_code_area_bytes, " << code_size << "\n";
    write_file(dir + "/load_image_layout.inc", parts.str());
    std::printf("load image: %zu bytes (frame records %zu, data group %zu)\n", image.size(), records.size(),
                group.size());
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "load_image_builder: %s\n", e.what());
    return 1;
}

#pragma once
// The smallest program a test hands the emulated DOS: 512 bytes of image that ask DOS for nothing beyond
// the image and the usual 256-byte stack right behind it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/mz_header.h"

namespace support {

inline std::vector<std::uint8_t> tiny_program() {
    constexpr std::uint16_t header_paragraphs = 2;
    constexpr std::uint16_t image_bytes = 512;
    formats::MzHeader mz{};
    mz.set_executable();
    mz.set_file_bytes(header_paragraphs * 16u + image_bytes);
    mz.header_paragraphs.set(header_paragraphs);
    mz.min_extra_paragraphs.set(formats::program_stack_paragraphs);
    mz.max_extra_paragraphs.set(formats::program_stack_paragraphs);
    mz.stack_segment.set(image_bytes / 16);
    mz.stack_pointer.set(formats::program_stack_paragraphs * 16);
    mz.relocation_table.set(formats::mz_relocation_table);
    std::vector<std::uint8_t> exe(header_paragraphs * 16u + image_bytes, 0x90); // nop
    std::memset(exe.data(), 0, header_paragraphs * 16u);
    std::memcpy(exe.data(), &mz, sizeof mz);
    return exe;
}

} // namespace support

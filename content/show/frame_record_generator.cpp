// Build step: compresses the 156 pictures into frame records, back to back in frame order.
#include "binary_file.h"
#include "frame_record_encoder.h"
#include "layer_composer.h"
#include "script_entry.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    using namespace show_content;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <pictures.bin> <frame_records.bin>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<std::uint8_t> pictures = read_binary_file(argv[1]);
        if (pictures.size() != static_cast<std::size_t>(frame_count) * plane_page_size)
            throw std::runtime_error("pictures file holds " + std::to_string(pictures.size()) +
                                     " bytes, expected " + std::to_string(frame_count * plane_page_size));
        std::vector<std::uint8_t> records;
        std::size_t shortest = frame_record_max_size, longest = 0;
        for (int frame = 0; frame < frame_count; ++frame) {
            const auto page = std::span(pictures).subspan(static_cast<std::size_t>(frame) * plane_page_size,
                                                          plane_page_size);
            const std::vector<std::uint8_t> record = encode_frame_record(page);
            shortest = std::min(shortest, record.size());
            longest = std::max(longest, record.size());
            records.insert(records.end(), record.begin(), record.end());
        }
        write_binary_file(argv[2], records);
        std::printf("frame records: %d records, %zu bytes (%zu to %zu per record)\n", frame_count,
                    records.size(), shortest, longest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_record_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The DOS program's C++ entry: it finishes what DOS's loader would have done for the built-in data, then
// runs the demo, which ends the process through DOS.
//
// The program carries the demo's load image without its empty code area: the executable header (for its
// relocation table) and then the frame records and the data group. The demo finds its data from the
// image segment, so that segment is taken as where the code area would have begun, and the far references
// the relocation table names get it added, as DOS adds the load segment.
#include <cstdint>

#include "hw/hw_real.h"
#include "show/program.h"

extern "C" {
extern const std::uint8_t dos_load_image_header[];
extern std::uint8_t dos_load_image_data[];
extern const std::uint16_t dos_load_image_code_area_paragraphs;
extern const std::uint8_t dos_program_end[];
extern std::uint16_t dos_program_segment;
[[noreturn]] void qelmorla_dos_main(std::uint16_t prefix_segment);
}

namespace {

constexpr std::uint16_t stack_paragraphs = 16;

std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

std::uint16_t paragraph_of(const void* pointer) {
    return static_cast<std::uint16_t>(dos_program_segment + reinterpret_cast<std::uint32_t>(pointer) / 16);
}

// The image segment the demo counts its data from.
std::uint16_t relocate_built_in_data() {
    const auto image = static_cast<std::uint16_t>(paragraph_of(dos_load_image_data) - dos_load_image_code_area_paragraphs);
    const std::uint32_t code_area_bytes = static_cast<std::uint32_t>(dos_load_image_code_area_paragraphs) * 16;
    const std::uint16_t count = read16(dos_load_image_header + 0x06);
    const std::uint8_t* entry = dos_load_image_header + read16(dos_load_image_header + 0x18);
    for (std::uint16_t i = 0; i < count; ++i, entry += 4) {
        const std::uint32_t at = (static_cast<std::uint32_t>(read16(entry + 2)) << 4) + read16(entry) - code_area_bytes;
        std::uint8_t* word = dos_load_image_data + at;
        const auto fixed = static_cast<std::uint16_t>(read16(word) + image);
        word[0] = static_cast<std::uint8_t>(fixed);
        word[1] = static_cast<std::uint8_t>(fixed >> 8);
    }
    return image;
}

} // namespace

void qelmorla_dos_main(std::uint16_t prefix_segment) {
    const std::uint16_t image = relocate_built_in_data();
    const auto end = static_cast<std::uint16_t>(paragraph_of(dos_program_end + 15));
    hw::RealHw hw({prefix_segment, image, static_cast<std::uint16_t>(end - stack_paragraphs)});
    show::Program program(hw);
    program.main();
}

// The DOS program's C++ entry: it finishes what DOS's loader would have done for the built-in data, then
// runs the demo, which ends the process through DOS.
//
// The program carries the demo's load image without its empty code area: the executable header (for its
// relocation table) and then the frame records and the data group. The demo finds its data from the
// image segment, so that segment is taken as where the code area would have begun, and the far references
// the relocation table names get it added, as DOS adds the load segment.
#include <cstdint>

#include "formats/mz_header.h"
#include "hw/hw_real.h"
#include "realpc/dos_runtime.h"
#include "show/program.h"

extern "C" {
extern const formats::MzHeader dos_load_image_header;
extern std::uint8_t dos_load_image_data[];
extern const std::uint16_t dos_load_image_code_area_paragraphs;
extern const std::uint8_t dos_program_end[];
[[noreturn]] void qelmorla_dos_main(std::uint16_t prefix_segment);
}

namespace {

std::uint16_t paragraph_of(const void* pointer) {
    return static_cast<std::uint16_t>(realpc_program_segment + reinterpret_cast<std::uint32_t>(pointer) / 16);
}

// The image segment the demo counts its data from.
std::uint16_t relocate_built_in_data() {
    const auto image =
        static_cast<std::uint16_t>(paragraph_of(dos_load_image_data) - dos_load_image_code_area_paragraphs);
    const std::uint32_t code_area_bytes =
        static_cast<std::uint32_t>(dos_load_image_code_area_paragraphs) * 16;
    const auto* relocations = reinterpret_cast<const formats::MzRelocation*>(
        reinterpret_cast<const std::uint8_t*>(&dos_load_image_header) +
        dos_load_image_header.relocation_table.get());
    for (std::uint16_t i = 0; i < dos_load_image_header.relocation_count.get(); ++i) {
        const std::uint32_t at = (static_cast<std::uint32_t>(relocations[i].segment.get()) << 4) +
                                 relocations[i].offset.get() - code_area_bytes;
        auto* word = reinterpret_cast<formats::Le16*>(dos_load_image_data + at);
        word->set(static_cast<std::uint16_t>(word->get() + image));
    }
    return image;
}

} // namespace

void qelmorla_dos_main(std::uint16_t prefix_segment) {
    const std::uint16_t image = relocate_built_in_data();
    const auto end = static_cast<std::uint16_t>(paragraph_of(dos_program_end + 15));
    hw::RealHw hw({prefix_segment, image, end});
    show::Program program(hw);
    program.main();
}

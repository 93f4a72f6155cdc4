// The load image that the emulated PC's DOS loads; the real-DOS program carries its own copy instead.
#include "show/program.h"

#include "show/data/data_group.h"

extern "C" const std::uint8_t qelmorla_load_image_begin[];
extern "C" const std::uint8_t qelmorla_load_image_end[];

namespace show {

std::span<const std::uint8_t> load_image() {
    return {qelmorla_load_image_begin,
            static_cast<std::size_t>(qelmorla_load_image_end - qelmorla_load_image_begin)};
}

std::uint16_t script_step_count() {
    return data::script_size / data::script_entry_size;
}

} // namespace show

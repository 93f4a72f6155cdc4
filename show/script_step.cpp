// One entry of the show script: three layers drawn or cleared in the hidden page, and the palette image
// recomputed so that layer 1 shows in front, layer 3 at the back and the background behind all.
#include "show/show.h"

namespace show {

namespace {

constexpr std::uint8_t no_frame = 0xFF;
constexpr std::uint8_t background_byte = 6; // after the three layers' frame and colour bytes

struct Layer {
    std::uint8_t frame_byte; // offset of the frame number within an entry
    std::uint8_t map_mask;   // the layer's bit plane
    std::uint8_t entries[4]; // palette entries whose pixel values the layer decides
    std::uint8_t entry_count;
};

// A pixel shows the colour of the frontmost layer with a bit set there; each layer therefore owns the
// pixel values whose lowest set bit is its plane.
constexpr Layer layers[3] = {
    {0, 1, {1, 3, 5, 7}, 4},
    {2, 2, {2, 6, 0, 0}, 2},
    {4, 4, {4, 0, 0, 0}, 1},
};

} // namespace

void apply_script_step(Demo& demo) {
    data::ShowState& s = demo.state;
    hw::Hw& hw = demo.hw;
    const hw::FarAddress entry =
        demo.data.at(static_cast<std::uint16_t>(data::layout::show_script + s.script_offset));
    const auto colour_of = [&](std::uint16_t table, std::uint8_t colour) {
        return hw.peek8(demo.data.at(static_cast<std::uint16_t>(table + colour)));
    };
    for (const Layer& layer : layers) {
        const std::uint8_t frame =
            hw.peek8({static_cast<std::uint16_t>(entry.offset + layer.frame_byte), entry.segment});
        // differs: a frame number past the table draws nothing into its layer, as if it were none.
        if (frame == no_frame || frame >= data::frame_count) {
            clear_plane(demo, layer.map_mask);
            continue;
        }
        draw_frame(demo, layer.map_mask, frame);
        const std::uint8_t colour =
            hw.peek8({static_cast<std::uint16_t>(entry.offset + layer.frame_byte + 1), entry.segment});
        const std::uint8_t red = colour_of(data::colour_red, colour);
        const std::uint8_t green = colour_of(data::colour_green, colour);
        const std::uint8_t blue = colour_of(data::colour_blue, colour);
        for (int i = 0; i < layer.entry_count; ++i)
            s.palette_image[layer.entries[i]].red = red;
        for (int i = 0; i < layer.entry_count; ++i)
            s.palette_image[layer.entries[i]].green = green;
        for (int i = 0; i < layer.entry_count; ++i)
            s.palette_image[layer.entries[i]].blue = blue;
    }
    const std::uint8_t background =
        hw.peek8({static_cast<std::uint16_t>(entry.offset + background_byte), entry.segment});
    s.palette_image[0] = {colour_of(data::colour_red, background), colour_of(data::colour_green, background),
                          colour_of(data::colour_blue, background)};
    s.script_offset = static_cast<std::uint16_t>(s.script_offset + data::script_entry_size);
    if (s.script_offset >= data::script_size) {
        s.script_offset = 0;
        s.show_finished = 1;
    }
}

} // namespace show

#include "layer_composer.h"

#include <array>

namespace show_content {

bool PictureSet::pixel(int frame, int x, int y) const {
    if (frame < 0 || frame >= count() || x < 0 || x >= screen_width || y < 0 || y >= screen_height)
        return false;
    const std::uint8_t byte = bytes_[static_cast<std::size_t>(frame) * plane_page_size + y * 40 + x / 8];
    return (byte >> (7 - x % 8)) & 1;
}

std::vector<std::uint8_t> compose_entry(const ScriptEntry& entry, const PictureSet& pictures,
                                        const ColourTables& colours) {
    struct Layer {
        std::uint8_t frame, colour;
    };
    // Front first: the first layer with a bit decides the pixel, as the palette arrangement makes it on
    // screen.
    const std::array<Layer, 3> layers{{{entry.layer1_frame, entry.layer1_colour},
                                       {entry.layer2_frame, entry.layer2_colour},
                                       {entry.layer3_frame, entry.layer3_colour}}};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(screen_width) * screen_height * 3);
    const auto scale = [](std::uint8_t six_bit) {
        return static_cast<std::uint8_t>((six_bit & 63) * 255 / 63);
    };
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            std::uint8_t colour = entry.background_colour;
            for (const Layer& layer : layers)
                if (layer.frame != no_frame && pictures.pixel(layer.frame, x, y)) {
                    colour = layer.colour;
                    break;
                }
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * screen_width + x) * 3];
            out[0] = scale(colours.red[colour]);
            out[1] = scale(colours.green[colour]);
            out[2] = scale(colours.blue[colour]);
        }
    return rgb;
}

} // namespace show_content

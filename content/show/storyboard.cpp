// Build step: the storyboard, a sheet of half-size pictures of the composed show, one every 16 rows (a
// phrase), 16 to a line (so a line is four orders of the song); and a sheet of full-size key scenes.
#include "binary_file.h"
#include "colour_tables.h"
#include "host/files/png_writer.h"
#include "layer_composer.h"
#include "script_entry.h"

#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

using namespace show_content;

constexpr int entries_per_thumbnail = 16;
constexpr int thumbnails_per_line = 16;
constexpr int gap = 2;
constexpr std::uint8_t sheet_grey = 40;

class Sheet {
  public:
    Sheet(int columns, int rows, int cell_width, int cell_height)
        : cell_width_(cell_width), cell_height_(cell_height), width_(columns * (cell_width + gap) + gap),
          height_(rows * (cell_height + gap) + gap),
          rgb_(static_cast<std::size_t>(width_) * height_ * 3, sheet_grey) {}

    // Box-filters the screen down by `shrink` so that dithered shading reads as the tone it stands for.
    void place(int cell, int columns, const std::vector<std::uint8_t>& screen, int shrink) {
        const int left = gap + (cell % columns) * (cell_width_ + gap);
        const int top = gap + (cell / columns) * (cell_height_ + gap);
        for (int y = 0; y < cell_height_; ++y)
            for (int x = 0; x < cell_width_; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < shrink; ++dy)
                        for (int dx = 0; dx < shrink; ++dx)
                            sum += screen[((static_cast<std::size_t>(y) * shrink + dy) * screen_width +
                                           x * shrink + dx) *
                                              3 +
                                          c];
                    rgb_[((static_cast<std::size_t>(top) + y) * width_ + left + x) * 3 + c] =
                        static_cast<std::uint8_t>(sum / (shrink * shrink));
                }
    }

    void write(const std::string& path) const {
        if (std::string error; !host::write_png_rgb(path, width_, height_, rgb_, error))
            throw std::runtime_error(error);
    }

  private:
    int cell_width_, cell_height_, width_, height_;
    std::vector<std::uint8_t> rgb_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s <pictures.bin> <colour_tables.bin> <show_script.bin> <storyboard.png> "
                     "<key_scenes.png> [<copy of storyboard.png>...]\n",
                     argv[0]);
        return 2;
    }
    try {
        const PictureSet pictures(read_binary_file(argv[1]));
        const ColourTables colours = parse_colour_tables(read_binary_file(argv[2]));
        const std::vector<ScriptEntry> script = parse_show_script(read_binary_file(argv[3]));
        if (script.empty()) throw std::runtime_error("the show script is empty");

        const int thumbnails =
            static_cast<int>((script.size() + entries_per_thumbnail - 1) / entries_per_thumbnail);
        Sheet board(thumbnails_per_line, (thumbnails + thumbnails_per_line - 1) / thumbnails_per_line,
                    screen_width / 2, screen_height / 2);
        for (int t = 0; t < thumbnails; ++t)
            board.place(t, thumbnails_per_line,
                        compose_entry(script[t * entries_per_thumbnail], pictures, colours), 2);
        board.write(argv[4]);
        for (int i = 6; i < argc; ++i)
            board.write(argv[i]);

        // One moment from the middle of each part of the show, a few rows after a phrase start so that
        // arrivals have settled.
        static constexpr std::array<int, 12> key_entries{150,  300,  600,  860,  1130, 1340,
                                                         1500, 1900, 2200, 2440, 2700, 3200};
        Sheet scenes(3, 4, screen_width, screen_height);
        for (std::size_t i = 0; i < key_entries.size(); ++i)
            if (key_entries[i] < static_cast<int>(script.size()))
                scenes.place(static_cast<int>(i), 3, compose_entry(script[key_entries[i]], pictures, colours),
                             1);
        scenes.write(argv[5]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "storyboard: %s\n", e.what());
        return 1;
    }
    return 0;
}

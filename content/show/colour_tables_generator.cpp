// Build step: writes the colour tables as the program carries them (768 bytes).
#include "binary_file.h"
#include "colour_tables.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <colour_tables.bin>\n", argv[0]);
        return 2;
    }
    try {
        show_content::write_binary_file(argv[1], show_content::serialise(show_content::make_colour_tables()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "colour_tables_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}

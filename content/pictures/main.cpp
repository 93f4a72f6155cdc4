// Build-time tool: draws the show's pictures and writes them as one file of plane pages, plus a contact
// sheet. Usage: picture_generator <content dir> [<more dirs for the contact sheet>...]
#include "content/pictures/picture_set.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <content dir> [<contact sheet dir>...]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> sheet_dirs(argv + 2, argv + argc);
    const std::string failure =
        pictures::write_picture_files(pictures::render_all_pictures(), argv[1], sheet_dirs);
    if (!failure.empty()) {
        std::fprintf(stderr, "picture_generator: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

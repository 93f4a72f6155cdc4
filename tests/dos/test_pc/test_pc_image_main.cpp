// test_pc_image: writes the test PC's disk image holding one program.
// usage: test_pc_image LOADER PROGRAM DOS_NAME IMAGE
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/dos/test_pc/test_pc_image.h"

namespace {
std::vector<std::uint8_t> slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: test_pc_image LOADER PROGRAM DOS_NAME IMAGE\n");
        return 2;
    }
    const std::vector<std::uint8_t> image = testpc::disk_image(slurp(argv[1]), slurp(argv[2]), argv[3]);
    if (image.empty()) {
        std::fprintf(stderr, "test_pc_image: %s is no test PC loader, or %s no DOS name\n", argv[1], argv[3]);
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return out ? 0 : 1;
}

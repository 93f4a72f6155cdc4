// test_pc_image: writes the test PC's disk image holding one program.
// usage: test_pc_image LOADER PROGRAM DOS_NAME IMAGE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "tests/dos/test_pc/test_pc_image.h"

namespace {
// The whole file, or nothing when there is no file to read (missing, a folder, no permission).
std::optional<std::vector<std::uint8_t>> slurp(const char* path) {
    std::error_code error;
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::filesystem::is_regular_file(path, error)) {
        std::fprintf(stderr, "test_pc_image: cannot read %s\n", path);
        return std::nullopt;
    }
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: test_pc_image LOADER PROGRAM DOS_NAME IMAGE\n");
        return 2;
    }
    const auto loader = slurp(argv[1]);
    const auto program = slurp(argv[2]);
    if (!loader || !program) return 1;
    const std::vector<std::uint8_t> image = testpc::disk_image(*loader, *program, argv[3]);
    if (image.empty()) {
        std::fprintf(stderr, "test_pc_image: %s is no test PC loader, or %s no 8.3 DOS name\n", argv[1],
                     argv[3]);
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "test_pc_image: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}

#include "tests/dos/test_pc/test_pc_image.h"

#include <cctype>
#include <cstring>

namespace testpc {

namespace {
constexpr std::size_t sector_bytes = 512;
constexpr std::size_t cylinder_bytes = 16 * 63 * sector_bytes;
// Where the boot sector keeps the file's name (16 bytes, NUL-ended) and size: see boot_sector.S.
constexpr std::size_t file_name_at = 0x1B0;
constexpr std::size_t file_bytes_at = 0x1C0;
} // namespace

std::vector<std::uint8_t> disk_image(const std::vector<std::uint8_t>& loader,
                                     const std::vector<std::uint8_t>& file, const std::string& dos_name) {
    if (loader.size() <= sector_bytes || loader[510] != 0x55 || loader[511] != 0xAA) return {};
    if (dos_name.empty() || dos_name.size() > 12) return {};
    std::vector<std::uint8_t> image = loader;
    for (std::size_t i = 0; i < dos_name.size(); ++i)
        image[file_name_at + i] =
            static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(dos_name[i])));
    const auto size = static_cast<std::uint32_t>(file.size());
    std::memcpy(image.data() + file_bytes_at, &size, sizeof size);
    image.resize((image.size() + sector_bytes - 1) / sector_bytes * sector_bytes);
    image.insert(image.end(), file.begin(), file.end());
    image.resize((image.size() + cylinder_bytes - 1) / cylinder_bytes * cylinder_bytes);
    return image;
}

} // namespace testpc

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

// A bare 8.3 name: 1 to 8 characters, then optionally a dot and 1 to 3 more, each a letter, a digit or one
// of the marks DOS allows in a name (not those above 127, whose upper case depends on the code page).
bool is_bare_8_3_name(const std::string& name) {
    const auto dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    const auto allowed = [](const std::string& part) {
        for (const char c : part)
            if (c == '\0' ||
                (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("!#$%&'()-@^_`{}~", c)))
                return false;
        return true;
    };
    return !base.empty() && base.size() <= 8 && allowed(base) &&
           (dot == std::string::npos || (!extension.empty() && extension.size() <= 3 && allowed(extension)));
}
} // namespace

std::vector<std::uint8_t> disk_image(const std::vector<std::uint8_t>& loader,
                                     const std::vector<std::uint8_t>& file, const std::string& dos_name) {
    if (loader.size() <= sector_bytes || loader[510] != 0x55 || loader[511] != 0xAA) return {};
    if (!is_bare_8_3_name(dos_name)) return {};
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

#pragma once
// The test PC's disk image: its boot sector and loader, then one file, padded to whole cylinders of 16
// heads and 63 sectors (the geometry Bochs assumes for a flat hard-disk image).
#include <cstdint>
#include <string>
#include <vector>

namespace testpc {

// The image, or an empty vector when the loader is not one or the name is no bare 8.3 name.
std::vector<std::uint8_t> disk_image(const std::vector<std::uint8_t>& loader,
                                     const std::vector<std::uint8_t>& file, const std::string& dos_name);

} // namespace testpc

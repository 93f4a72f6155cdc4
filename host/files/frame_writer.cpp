#include "host/files/frame_writer.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "host/files/png_writer.h"

namespace host {

std::string frame_file_name(std::uint64_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "%06" PRIu64 ".png", number);
    return name;
}

bool PngFrameWriter::open(const std::string& directory) {
    directory_ = directory;
    error_.clear();
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure || !std::filesystem::is_directory(directory, failure)) {
        error_ = "cannot make the folder " + directory + (failure ? ": " + failure.message() : "");
        return false;
    }
    return true;
}

void PngFrameWriter::write(const machine::VideoFrame& frame) {
    write(frame.number, frame.width, frame.height, frame.rgb);
}

void PngFrameWriter::write(std::uint64_t number, int width, int height, std::span<const std::uint8_t> rgb) {
    if (!error_.empty() || width <= 0 || height <= 0) return;
    const std::string path = (std::filesystem::path(directory_) / frame_file_name(number)).string();
    if (!write_png_rgb(path, width, height, rgb, error_)) return;
    ++written_;
}

} // namespace host

#pragma once
// Pictures of a recording: every frame that changed, as a PNG named by its video frame number, so that a
// frame's file sorts by time and its name says when it was shown (number / refresh rate).
#include <cstdint>
#include <string>

#include "machine/sinks.h"

namespace host {

// "000123.png": six digits at least, more once the count needs them.
std::string frame_file_name(std::uint64_t number);

class PngFrameWriter {
  public:
    // Makes the folder if it is missing. False (with error()) when it cannot.
    bool open(const std::string& directory);
    // Writes the frame's pixels; a frame without pixels is skipped. After a failure nothing more is
    // written and error() says why.
    void write(const machine::VideoFrame& frame);
    // The same for a picture of the frame numbered `number`.
    void write(std::uint64_t number, int width, int height, std::span<const std::uint8_t> rgb);

    const std::string& error() const { return error_; }
    std::uint64_t written() const { return written_; }

  private:
    std::string directory_;
    std::string error_;
    std::uint64_t written_ = 0;
};

} // namespace host

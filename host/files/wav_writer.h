#pragma once
// A 16-bit stereo 44,100 Hz WAV file, written as the samples come. It is written under a temporary name
// and renamed when finished, so no half-written file is ever left under the name the user gave; the
// header's sizes are filled in at the end.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "sound/audio_timeline.h"

namespace host {

inline constexpr std::size_t wav_header_bytes = 44;

class WavWriter : public sound::AudioTimeline::Output {
  public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() override; // an unfinished file is removed

    // False (with error()) when the temporary file cannot be created.
    bool open(const std::string& path);
    void write(std::span<const std::int16_t> stereo) override;
    // Completes the header and moves the file to its name. False (with error()) on any write failure.
    bool finish();

    const std::string& error() const { return error_; }
    std::uint64_t frames() const { return data_bytes_ / 4; }

  private:
    void fail(const std::string& what);
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temporary_;
    std::uint64_t data_bytes_ = 0;
    std::vector<char> buffer_;
    std::vector<std::int16_t> swapped_;
    std::string error_;
};

} // namespace host

#include "host/files/wav_writer.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr std::uint32_t channels = 2;
constexpr std::uint32_t bits_per_sample = 16;
constexpr std::uint32_t block_align = channels * bits_per_sample / 8;
constexpr std::size_t file_buffer_bytes = 1 << 20;
// RIFF sizes are 32 bits: the whole file less 8 bytes must fit.
constexpr std::uint64_t max_data_bytes = 0xFFFFFFFFull - (wav_header_bytes - 8);

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::array<std::uint8_t, wav_header_bytes> header(std::uint32_t data_bytes) {
    std::array<std::uint8_t, wav_header_bytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, static_cast<std::uint32_t>(wav_header_bytes - 8 + data_bytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1); // PCM
    put16(h.data() + 22, channels);
    put32(h.data() + 24, machine::audio_hz);
    put32(h.data() + 28, machine::audio_hz * block_align);
    put16(h.data() + 32, block_align);
    put16(h.data() + 34, bits_per_sample);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data_bytes);
    return h;
}

} // namespace

WavWriter::~WavWriter() {
    discard();
}

void WavWriter::discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temporary_.c_str());
}

void WavWriter::fail(const std::string& what) {
    if (error_.empty()) error_ = what;
}

bool WavWriter::open(const std::string& path) {
    discard();
    path_ = path;
    temporary_ = path + ".part";
    data_bytes_ = 0;
    error_.clear();
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) {
        fail("cannot create " + temporary_ + ": " + std::strerror(errno));
        return false;
    }
    buffer_.resize(file_buffer_bytes);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    const auto placeholder = header(0);
    if (std::fwrite(placeholder.data(), 1, placeholder.size(), file_) != placeholder.size())
        fail("cannot write " + temporary_ + ": " + std::strerror(errno));
    return true;
}

void WavWriter::write(std::span<const std::int16_t> stereo) {
    if (!file_ || !error_.empty() || stereo.empty()) return;
    const std::uint64_t bytes = stereo.size_bytes();
    if (data_bytes_ + bytes > max_data_bytes) {
        fail("the recording is too long for a WAV file (4 GiB)");
        return;
    }
    const std::int16_t* data = stereo.data();
    if constexpr (std::endian::native == std::endian::big) {
        swapped_.resize(stereo.size());
        for (std::size_t i = 0; i < stereo.size(); ++i) {
            const auto v = static_cast<std::uint16_t>(stereo[i]);
            swapped_[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v >> 8 | v << 8));
        }
        data = swapped_.data();
    }
    if (std::fwrite(data, sizeof(std::int16_t), stereo.size(), file_) != stereo.size()) {
        fail("cannot write " + temporary_ + ": " + std::strerror(errno));
        return;
    }
    data_bytes_ += bytes;
}

bool WavWriter::finish() {
    if (!file_) return false;
    const auto final_header = header(static_cast<std::uint32_t>(data_bytes_));
    if (error_.empty() &&
        (std::fseek(file_, 0, SEEK_SET) != 0 ||
         std::fwrite(final_header.data(), 1, final_header.size(), file_) != final_header.size()))
        fail("cannot write " + temporary_ + ": " + std::strerror(errno));
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) fail("cannot write " + temporary_ + ": " + std::strerror(errno));
    if (error_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0)
        fail("cannot rename " + temporary_ + " to " + path_ + ": " + std::strerror(errno));
    if (!error_.empty()) {
        std::remove(temporary_.c_str());
        return false;
    }
    return true;
}

} // namespace host

#include "fuzz/harness/module_image.h"

#include <algorithm>

namespace hardening {

namespace {

constexpr int max_patterns = 256;

void put_big_endian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

std::uint16_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

ModuleImage::ModuleImage(std::string_view tag, int channels)
    : channels_(std::clamp(channels, 1, 8)), sample_count_(tag.empty() ? 15 : 31),
      header_(tag.empty() ? 600 : 1084, 0),
      patterns_(static_cast<std::size_t>(max_patterns) * channels_ * 256, 0) {
    for (std::size_t i = 0; i < tag.size() && i < 4 && sample_count_ == 31; ++i)
        header_[1080 + i] = static_cast<std::uint8_t>(tag[i]);
    // An untouched sample header says what trackers store for an unused slot: no data, a one-word loop.
    for (int number = 1; number <= sample_count_; ++number)
        put_big_endian(header_, sample_header_at(number) + 28, 1);
    header_[song_length_at() + 1] = 0x7F;
}

ModuleImage& ModuleImage::title(std::string_view text) {
    std::fill(header_.begin(), header_.begin() + 20, 0);
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 20), header_.begin());
    return *this;
}

ModuleImage& ModuleImage::sample(int number, SampleHeaderFields fields) {
    if (number < 1 || number > sample_count_) return *this;
    const std::size_t at = sample_header_at(number);
    put_big_endian(header_, at + 22, fields.length_words);
    header_[at + 24] = fields.finetune;
    header_[at + 25] = fields.volume;
    put_big_endian(header_, at + 26, fields.loop_start);
    put_big_endian(header_, at + 28, fields.loop_length);
    return *this;
}

ModuleImage& ModuleImage::song(std::initializer_list<std::uint8_t> orders) {
    int index = 0;
    for (const std::uint8_t pattern : orders)
        if (index < 128) order(index++, pattern);
    return song_length(static_cast<std::uint8_t>(orders.size()));
}

ModuleImage& ModuleImage::song_length(std::uint8_t length) {
    header_[song_length_at()] = length;
    return *this;
}

ModuleImage& ModuleImage::order(int index, std::uint8_t pattern) {
    if (index >= 0 && index < 128) header_[song_length_at() + 2 + static_cast<std::size_t>(index)] = pattern;
    return *this;
}

void ModuleImage::put_cell(std::size_t at, CellFields fields) {
    patterns_[at] = static_cast<std::uint8_t>((fields.sample & 0xF0) | ((fields.period >> 8) & 0x0F));
    patterns_[at + 1] = static_cast<std::uint8_t>(fields.period);
    patterns_[at + 2] = static_cast<std::uint8_t>((fields.sample & 0x0F) << 4 | (fields.effect & 0x0F));
    patterns_[at + 3] = static_cast<std::uint8_t>(fields.param);
}

ModuleImage& ModuleImage::cell(int pattern, int row, int channel, CellFields fields) {
    if (pattern < 0 || pattern >= max_patterns || row < 0 || row >= 64 || channel < 0 || channel >= channels_)
        return *this;
    put_cell((static_cast<std::size_t>(pattern) * 64 + static_cast<std::size_t>(row)) * channels_ * 4 +
                 static_cast<std::size_t>(channel) * 4,
             fields);
    return *this;
}

ModuleImage& ModuleImage::every_cell(CellFields fields) {
    for (std::size_t at = 0; at < patterns_.size(); at += 4)
        put_cell(at, fields);
    return *this;
}

int ModuleImage::pattern_count() const {
    const auto orders = header_.begin() + static_cast<std::ptrdiff_t>(song_length_at() + 2);
    return *std::max_element(orders, orders + 128) + 1;
}

std::vector<std::uint8_t> ModuleImage::sample_data(int number) const {
    if (number < 1 || number > sample_count_) return {};
    const std::size_t length = big_endian(header_, sample_header_at(number) + 22) * std::size_t{2};
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(number * 37 + i * 11 + (i >> 8));
    return data;
}

std::vector<std::uint8_t> ModuleImage::bytes() const {
    std::vector<std::uint8_t> out = header_;
    out.insert(out.end(), patterns_.begin(),
               patterns_.begin() + static_cast<std::ptrdiff_t>(pattern_bytes()));
    for (int number = 1; number <= sample_count_; ++number) {
        const std::vector<std::uint8_t> data = sample_data(number);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

ModuleImage playing_song(std::string_view tag, int channels) {
    ModuleImage module(tag, channels);
    module.sample(1, {.length_words = 64, .volume = 64, .loop_start = 8, .loop_length = 32})
        .sample(2, {.length_words = 100, .volume = 40})
        .song({0});
    for (int row = 0; row < 64; row += 4)
        for (int channel = 0; channel < channels; ++channel)
            module.cell(0, row, channel,
                        {.sample = 1 + (row / 4 + channel) % 2, .period = 428 - 20 * channel});
    return module;
}

} // namespace hardening

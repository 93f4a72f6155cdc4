#include "fuzz/harness/module_image.h"

#include <algorithm>
#include <cstring>

namespace hardening {

namespace {

constexpr int max_patterns = 256;
constexpr std::size_t title_size = sizeof(formats::ModuleHeader31::title);

} // namespace

ModuleImage::ModuleImage(std::string_view tag, int channels)
    : channels_(std::clamp(channels, 1, 8)), layout_(formats::module_header_layout(!tag.empty())),
      sample_count_(layout_.sample_count), header_(layout_.bytes, 0),
      patterns_(static_cast<std::size_t>(max_patterns) * formats::module_pattern_bytes(channels_), 0) {
    if (sample_count_ == 31)
        std::copy_n(tag.begin(), std::min(tag.size(), formats::module_signature_size),
                    header_.begin() + formats::module_signature_offset);
    // An untouched sample header says what trackers store for an unused slot: no data, no volume, a
    // one-word loop.
    for (int number = 1; number <= sample_count_; ++number)
        sample(number, {.volume = 0});
    header_[layout_.song_length_at + 1] = 0x7F; // the restart byte
}

ModuleImage& ModuleImage::title(std::string_view text) {
    std::fill_n(header_.begin(), title_size, 0);
    std::copy_n(text.begin(), std::min(text.size(), title_size), header_.begin());
    return *this;
}

formats::ModuleSampleHeader ModuleImage::stored_sample(int number) const {
    formats::ModuleSampleHeader stored;
    std::memcpy(&stored, &header_[formats::ModuleHeaderLayout::sample_header_at(number)], sizeof stored);
    return stored;
}

ModuleImage& ModuleImage::sample(int number, SampleHeaderFields fields) {
    if (number < 1 || number > sample_count_) return *this;
    formats::ModuleSampleHeader stored = stored_sample(number);
    stored.length_words.set(fields.length_words);
    stored.finetune = fields.finetune;
    stored.volume = fields.volume;
    stored.loop_start.set(fields.loop_start);
    stored.loop_length.set(fields.loop_length);
    std::memcpy(&header_[formats::ModuleHeaderLayout::sample_header_at(number)], &stored, sizeof stored);
    return *this;
}

ModuleImage& ModuleImage::song(std::initializer_list<std::uint8_t> orders) {
    int index = 0;
    for (const std::uint8_t pattern : orders)
        order(index++, pattern);
    return song_length(static_cast<std::uint8_t>(orders.size()));
}

ModuleImage& ModuleImage::song_length(std::uint8_t length) {
    header_[layout_.song_length_at] = length;
    return *this;
}

ModuleImage& ModuleImage::order(int index, std::uint8_t pattern) {
    if (index >= 0 && static_cast<std::size_t>(index) < formats::module_order_table_size)
        header_[layout_.order_table_at + static_cast<std::size_t>(index)] = pattern;
    return *this;
}

void ModuleImage::put_cell(std::size_t at, CellFields fields) {
    const auto cell = formats::PatternCell::of(fields.sample, fields.period, fields.effect, fields.param);
    std::memcpy(&patterns_[at], &cell, sizeof cell);
}

ModuleImage& ModuleImage::cell(int pattern, int row, int channel, CellFields fields) {
    if (pattern < 0 || pattern >= max_patterns || row < 0 || row >= formats::module_rows_per_pattern ||
        channel < 0 || channel >= channels_)
        return *this;
    put_cell(static_cast<std::size_t>(pattern) * formats::module_pattern_bytes(channels_) +
                 (static_cast<std::size_t>(row) * channels_ + static_cast<std::size_t>(channel)) *
                     sizeof(formats::PatternCell),
             fields);
    return *this;
}

ModuleImage& ModuleImage::every_cell(CellFields fields) {
    for (std::size_t at = 0; at < patterns_.size(); at += sizeof(formats::PatternCell))
        put_cell(at, fields);
    return *this;
}

int ModuleImage::pattern_count() const {
    const auto orders = header_.begin() + static_cast<std::ptrdiff_t>(layout_.order_table_at);
    return *std::max_element(orders, orders + formats::module_order_table_size) + 1;
}

std::vector<std::uint8_t> ModuleImage::sample_data(int number) const {
    if (number < 1 || number > sample_count_) return {};
    const std::size_t length = stored_sample(number).length_words.get() * std::size_t{2};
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

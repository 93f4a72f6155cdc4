#pragma once
// Reads the generated module back from its bytes through the file's layout (formats/), independently of the
// writer's code, so the tests check the file a player sees rather than the generator's own idea of it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/module_file.h"

namespace song_test {

inline constexpr int song_channels = 4; // the generated song's
inline constexpr std::size_t song_pattern_bytes = formats::module_pattern_bytes(song_channels);

struct SampleView {
    std::string name;
    std::size_t length = 0; // bytes
    int finetune = 0;
    int volume = 0;
    std::size_t loop_start = 0;  // bytes
    std::size_t loop_length = 0; // bytes
    std::vector<std::int8_t> data;
};

struct CellView {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

struct ModuleView {
    std::string signature;
    int song_length = 0;
    std::array<int, 128> orders{};
    int pattern_count = 0;
    std::array<SampleView, 31> samples;
    std::vector<std::uint8_t> pattern_bytes;
    std::size_t sample_bytes = 0;

    CellView cell(int pattern, int row, int channel) const {
        formats::PatternCell c;
        const std::size_t row_at = static_cast<std::size_t>(pattern) * song_pattern_bytes +
                                   static_cast<std::size_t>(row) * song_channels * sizeof c;
        std::memcpy(&c, &pattern_bytes.at(row_at + static_cast<std::size_t>(channel) * sizeof c), sizeof c);
        return {c.sample_number(), c.period(), c.effect(), c.param()};
    }
};

inline ModuleView view_module(const std::vector<std::uint8_t>& bytes) {
    formats::ModuleHeader31 header;
    if (bytes.size() < sizeof header) throw std::runtime_error("shorter than a module header");
    std::memcpy(&header, bytes.data(), sizeof header);
    ModuleView m;
    m.signature.assign(std::begin(header.signature), std::end(header.signature));
    m.song_length = header.song_length;
    int highest = 0;
    for (int i = 0; i < 128; ++i) {
        m.orders[i] = header.order_table[i];
        highest = std::max(highest, m.orders[i]);
    }
    m.pattern_count = highest + 1;
    for (int s = 0; s < 31; ++s) {
        const formats::ModuleSampleHeader& stored = header.samples[s];
        SampleView& v = m.samples[s];
        v.name.assign(std::begin(stored.name), std::end(stored.name));
        v.name = v.name.substr(0, v.name.find('\0'));
        v.length = stored.length_words.get() * std::size_t{2};
        v.finetune = stored.finetune;
        v.volume = stored.volume;
        v.loop_start = stored.loop_start.get() * std::size_t{2};
        v.loop_length = stored.loop_length.get() * std::size_t{2};
        m.sample_bytes += v.length;
    }
    const std::size_t patterns_end =
        sizeof header + static_cast<std::size_t>(m.pattern_count) * song_pattern_bytes;
    m.pattern_bytes.assign(bytes.begin() + sizeof header,
                           bytes.begin() + std::min(patterns_end, bytes.size()));
    std::size_t at = patterns_end;
    for (SampleView& v : m.samples) {
        for (std::size_t i = 0; i < v.length && at < bytes.size(); ++i, ++at)
            v.data.push_back(static_cast<std::int8_t>(bytes[at]));
    }
    return m;
}

} // namespace song_test

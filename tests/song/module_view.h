#pragma once
// Reads the generated module back from its bytes, independently of the writer, so the tests check the file
// a player sees rather than the generator's own idea of it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace song_test {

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
        const std::size_t at = (static_cast<std::size_t>(pattern) * 64 + row) * 16 + channel * 4;
        const auto* b = &pattern_bytes.at(at);
        return {(b[0] & 0xF0) | (b[2] >> 4), ((b[0] & 0x0F) << 8) | b[1], b[2] & 0x0F, b[3]};
    }
};

inline ModuleView view_module(const std::vector<std::uint8_t>& bytes) {
    auto be16 = [&](std::size_t at) {
        return static_cast<std::size_t>(bytes.at(at) << 8 | bytes.at(at + 1));
    };
    ModuleView m;
    m.signature.assign(bytes.begin() + 1080, bytes.begin() + 1084);
    m.song_length = bytes.at(950);
    int highest = 0;
    for (int i = 0; i < 128; ++i) {
        m.orders[i] = bytes.at(952 + i);
        highest = std::max(highest, m.orders[i]);
    }
    m.pattern_count = highest + 1;
    for (int s = 0; s < 31; ++s) {
        const std::size_t at = 20 + 30 * s;
        SampleView& v = m.samples[s];
        v.name.assign(bytes.begin() + at, bytes.begin() + at + 22);
        v.name = v.name.substr(0, v.name.find('\0'));
        v.length = be16(at + 22) * 2;
        v.finetune = bytes.at(at + 24);
        v.volume = bytes.at(at + 25);
        v.loop_start = be16(at + 26) * 2;
        v.loop_length = be16(at + 28) * 2;
        m.sample_bytes += v.length;
    }
    const std::size_t patterns_end = 1084 + static_cast<std::size_t>(m.pattern_count) * 1024;
    m.pattern_bytes.assign(bytes.begin() + 1084, bytes.begin() + std::min(patterns_end, bytes.size()));
    std::size_t at = patterns_end;
    for (SampleView& v : m.samples) {
        for (std::size_t i = 0; i < v.length && at < bytes.size(); ++i, ++at)
            v.data.push_back(static_cast<std::int8_t>(bytes[at]));
    }
    return m;
}

} // namespace song_test

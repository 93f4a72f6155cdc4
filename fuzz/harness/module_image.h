#pragma once
// Tracker modules written byte by byte, including the ones no tracker would save: any song length, any
// order entry, any sample header, any cell. The fuzz seeds and the hostile-input tests build theirs here.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "formats/module_file.h"

namespace hardening {

struct SampleHeaderFields {
    std::uint16_t length_words = 0;
    std::uint8_t finetune = 0;
    std::uint8_t volume = 64;
    std::uint16_t loop_start = 0;  // as stored: words with 31 samples, bytes with 15
    std::uint16_t loop_length = 1; // as stored
};

struct CellFields {
    int sample = 0; // 0..255
    int period = 0; // 0..4095
    int effect = 0; // 0..15
    int param = 0;  // 0..255
};

class ModuleImage {
  public:
    // A 31-sample module with this tag and this many channels in its patterns; an empty tag makes the
    // untagged 15-sample kind.
    explicit ModuleImage(std::string_view tag = "M.K.", int channels = 4);

    ModuleImage& title(std::string_view text);
    ModuleImage& sample(int number, SampleHeaderFields fields);
    // Sets these order entries from 0 on and the song length to their count.
    ModuleImage& song(std::initializer_list<std::uint8_t> orders);
    ModuleImage& song_length(std::uint8_t length);
    ModuleImage& order(int index, std::uint8_t pattern);
    ModuleImage& cell(int pattern, int row, int channel, CellFields fields);
    // The same cell in every row and channel of every pattern.
    ModuleImage& every_cell(CellFields fields);

    int sample_count() const { return sample_count_; }
    int channels() const { return channels_; }
    // Patterns the file holds: the highest of all 128 order entries plus one, as a loader counts them.
    int pattern_count() const;
    std::size_t header_bytes() const { return layout_.bytes; }
    std::size_t pattern_bytes() const {
        return static_cast<std::size_t>(pattern_count()) * formats::module_pattern_bytes(channels_);
    }
    // The stored bytes of one sample: a fixed pattern of its number, as long as its header says.
    std::vector<std::uint8_t> sample_data(int number) const;

    // The file: header, patterns, then every sample's stored bytes.
    std::vector<std::uint8_t> bytes() const;

  private:
    formats::ModuleSampleHeader stored_sample(int number) const;
    void put_cell(std::size_t at, CellFields fields);

    int channels_;
    formats::ModuleHeaderLayout layout_;
    int sample_count_;
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> patterns_; // 256 patterns' worth, cut to pattern_count() on output
};

// A song of one pattern in which every channel starts a note of a looped sample on every fourth row. Longer
// songs play that pattern again: song_length(n) on the result.
ModuleImage playing_song(std::string_view tag = "M.K.", int channels = 4);

} // namespace hardening

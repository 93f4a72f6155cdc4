#include "module_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "formats/module_file.h"

namespace song {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("module: " + what);
}

void check_sample(const Sample& sample, int number) {
    const std::string who = "sample " + std::to_string(number) + " (" + sample.name + ")";
    const std::size_t length = sample.data.size();
    if (length % 2 != 0) fail(who + " has an odd length");
    if (length >= 65'536) fail(who + " is longer than 65,534 bytes");
    if (length != 0 && length <= 4) fail(who + " is too short to be loaded");
    if (sample.name.size() > 22) fail(who + " has a name longer than 22 bytes");
    if (sample.finetune > 15) fail(who + " has finetune above 15");
    if (sample.volume > 64) fail(who + " has volume above 64");
    if (sample.loops()) {
        if (sample.loop_start % 2 != 0 || sample.loop_length % 2 != 0) fail(who + " has an odd loop point");
        if (sample.loop_length <= 2) fail(who + " has a loop too short to play");
        if (sample.loop_start + sample.loop_length > length) fail(who + " loops past its end");
    } else if (sample.loop_start != 0) {
        fail(who + " has a loop start but no loop");
    }
}

// Effects the show's module may carry. No pattern break or position jump (every order plays 64 rows), no
// tempo (the show counts rows at the speeds it expects), nothing the player treats as a no-op.
void check_cell(const Cell& cell, int pattern, int row, int channel) {
    const std::string where = "pattern " + std::to_string(pattern) + " row " + std::to_string(row) +
                              " channel " + std::to_string(channel);
    if (cell.sample > sample_slot_count) fail(where + ": sample number out of range");
    if (cell.has_note() && cell.note >= note_count) fail(where + ": note out of range");
    if (cell.effect > 0xF) fail(where + ": effect out of range");
    switch (cell.effect) {
    case effect::arpeggio:
    case effect::slide_up:
    case effect::slide_down:
    case effect::tone_portamento:
    case effect::vibrato:
    case effect::portamento_volume_slide:
    case effect::vibrato_volume_slide:
    case effect::sample_offset:
    case effect::volume_slide:
        break;
    case effect::set_volume:
        if (cell.param > 64) fail(where + ": volume above 64");
        break;
    case effect::set_speed:
        if (cell.param < 6 || cell.param > 15) fail(where + ": speed outside 6..15");
        break;
    default:
        fail(where + ": effect " + std::to_string(cell.effect) + " is not used by this song");
    }
    if (cell.effect == effect::volume_slide && (cell.param >> 4) != 0 && (cell.param & 0xF) != 0)
        fail(where + ": volume slide moves both ways");
}

} // namespace

std::vector<std::uint8_t> write_module(const Song& song) {
    if (song.orders.size() != song_length_orders) fail("song length is not 52 orders");
    if (song.patterns.size() != pattern_count) fail("pattern count is not 42");
    const auto highest = *std::max_element(song.orders.begin(), song.orders.end());
    if (highest != pattern_count - 1) fail("highest order entry does not name the last pattern");

    std::size_t data_bytes = 0;
    for (int s = 0; s < sample_slot_count; ++s) {
        check_sample(song.samples[s], s + 1);
        data_bytes += song.samples[s].data.size();
    }
    if (data_bytes != sample_data_bytes) fail("sample data is " + std::to_string(data_bytes) + " bytes");

    // Lengths and loop points count 16-bit words in a module of 31 samples.
    formats::ModuleHeader31 header{};
    std::copy_n(song.title.begin(), std::min(song.title.size(), sizeof header.title), header.title);
    for (int s = 0; s < sample_slot_count; ++s) {
        const Sample& sample = song.samples[s];
        formats::ModuleSampleHeader& out = header.samples[s];
        std::copy(sample.name.begin(), sample.name.end(), out.name);
        out.length_words.set(static_cast<std::uint16_t>(sample.data.size() / 2));
        out.finetune = sample.finetune;
        out.volume = sample.volume;
        // A sample that plays once still carries the customary one-word loop.
        out.loop_start.set(static_cast<std::uint16_t>(sample.loops() ? sample.loop_start / 2 : 0));
        out.loop_length.set(static_cast<std::uint16_t>(sample.loops() ? sample.loop_length / 2 : 1));
    }
    header.song_length = song_length_orders;
    header.restart_position = 0x7F; // read by no player of ours
    std::copy(song.orders.begin(), song.orders.end(), header.order_table);
    std::memcpy(header.signature, "M.K.", sizeof header.signature);

    std::vector<std::uint8_t> out(module_bytes, 0);
    std::memcpy(out.data(), &header, sizeof header);
    std::size_t at = sizeof header;
    for (int p = 0; p < pattern_count; ++p) {
        for (int row = 0; row < rows_per_pattern; ++row) {
            for (int ch = 0; ch < channel_count; ++ch) {
                const Cell& cell = song.patterns[p].cells[row][ch];
                check_cell(cell, p, row, ch);
                const int period = cell.has_note() ? note_periods[cell.note] : 0;
                const auto stored = formats::PatternCell::of(cell.sample, period, cell.effect, cell.param);
                std::memcpy(&out[at], &stored, sizeof stored);
                at += sizeof stored;
            }
        }
    }

    for (const Sample& sample : song.samples) {
        for (const std::int8_t value : sample.data)
            out[at++] = static_cast<std::uint8_t>(value);
    }
    if (at != module_bytes) fail("internal size mismatch");
    return out;
}

} // namespace song

// Reading a module: header, order list and patterns into memory, samples one after another into the
// card's DRAM from address 0, pan positions onto the voices.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/module_file.h"
#include "hw/gf1_access.h"
#include "player/module_signature.h"
#include "player/player_context.h"
#include "player/tables/pan_table.h"

namespace player {

namespace {

using namespace hw;

using formats::ModuleHeaderLayout;
using formats::ModuleSampleHeader;

// differs: a sample of 32,768 words or more keeps only what the 16-bit length and the 64 KiB staging
// buffer hold; the rest of its stored bytes is passed over so the next sample starts where it should.
constexpr std::uint32_t longest_sample = 65'534;
constexpr std::uint32_t card_address_space = 0x100000; // hw: the GF1 addresses 20 bits of DRAM
constexpr std::uint16_t read_chunk = 32'768;
constexpr std::uint16_t paragraphs_per_read_chunk = read_chunk / 16;
constexpr std::uint8_t dos_seek_from_current = 1;

ModuleSampleHeader sample_header(const PlayerState& state, int sample) {
    ModuleSampleHeader header;
    std::memcpy(&header, &state.module_header[ModuleHeaderLayout::sample_header_at(sample)], sizeof header);
    return header;
}

// intended: reads and seeks are not checked. A short module loads with whatever the buffers held, as
// the card's DRAM and the pattern block are in bounds whatever they contain; a failed seek (only a bad
// handle can make one here) leaves reads that fail the same way.
void read_patterns(Hw& hw, PlayerState& state, std::uint32_t size) {
    std::uint16_t segment = state.pattern_memory;
    for (std::uint32_t whole = size >> 16; whole > 0; --whole)
        for (int half = 0; half < 2; ++half) {
            hw.dos_read(state.file_handle, {0, segment}, read_chunk);
            segment = static_cast<std::uint16_t>(segment + paragraphs_per_read_chunk);
        }
    hw.dos_read(state.file_handle, {0, segment}, static_cast<std::uint16_t>(size));
}

void upload_sample(const PlayerContext& player, std::uint32_t dram_address, FarAddress source,
                   std::uint16_t length) {
    if (player.sample_upload) {
        player.sample_upload(player.sample_upload_context, dram_address, source, length);
        return;
    }
    for (std::uint16_t i = 0; i < length; ++i)
        gf1_dram_poke(player.hw, player.state.ports, dram_address + i,
                      player.hw.peek8({static_cast<std::uint16_t>(source.offset + i), source.segment}));
}

void load_sample(const PlayerContext& player, int sample, bool loop_in_words) {
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    SampleInfo& info = state.samples;
    const ModuleSampleHeader header = sample_header(state, sample);
    info.length[sample] = 0;
    const std::uint32_t stored_bytes = static_cast<std::uint32_t>(header.length_words.get()) * 2;

    std::uint32_t fitting = stored_bytes > longest_sample ? longest_sample : stored_bytes;
    const std::uint32_t next = info.dram_start[next_dram_address];
    const std::uint32_t room = next < card_address_space ? card_address_space - next : 0;
    // differs: past the card's 20-bit address space an upload would wrap over the first samples.
    if (fitting > room) fitting = room;

    if (stored_bytes <= 4 || fitting == 0) {
        hw.dos_seek(state.file_handle, dos_seek_from_current, static_cast<std::int32_t>(stored_bytes));
    } else {
        const std::uint16_t length = static_cast<std::uint16_t>(fitting);
        info.length[sample] = length;
        hw.dos_read(state.file_handle, {0, state.staging_buffer}, length);
        if (stored_bytes > length)
            hw.dos_seek(state.file_handle, dos_seek_from_current,
                        static_cast<std::int32_t>(stored_bytes - length));
        info.dram_start[sample] = info.dram_start[next_dram_address];
        upload_sample(player, info.dram_start[sample], {0, state.staging_buffer}, length);
        info.dram_start[next_dram_address] += length;
    }

    info.finetune[sample] = header.finetune;
    info.default_volume[sample] = header.volume;

    const std::uint32_t scale = loop_in_words ? 2 : 1;
    const std::uint32_t length = info.length[sample];
    std::uint32_t start = header.loop_start.get() * scale;
    std::uint32_t loop_length = header.loop_length.get() * scale;
    // differs: computed without 16-bit wrap-around and clamped into the sample, so a loop never points
    // past its end: a start beyond the end becomes the end with no loop.
    if (start > length) start = length;
    if (start + loop_length > length) loop_length = length - start;
    info.loop_start[sample] = static_cast<std::uint16_t>(start);
    info.loop_length[sample] = static_cast<std::uint16_t>(loop_length);
}

// differs: the header is read through a small DOS block of its own, given back at once, because this
// data area is not in the PC's memory where DOS could read into it.
bool read_module_header(Hw& hw, PlayerState& state) {
    constexpr std::uint16_t header_paragraphs = (module_header_size + 15) / 16;
    const DosResult block = hw.dos_allocate(header_paragraphs);
    if (block.carry) return false;
    hw.dos_read(state.file_handle, {0, block.ax}, module_header_size);
    for (std::uint16_t i = 0; i < module_header_size; ++i)
        state.module_header[i] = hw.peek8({i, block.ax});
    hw.dos_free(block.ax);
    return true;
}

void identify_module(PlayerState& state) {
    const ModuleSignature* signature =
        find_module_signature(std::span(state.module_header).subspan<signature_offset, signature_size>());
    state.channel_count = signature ? signature->channel_count : 4;
    state.sample_count = signature ? 31 : 15;
}

} // namespace

PlayerResult player_load(PlayerContext& player, std::uint16_t handle) {
    Hw& hw = player.hw;
    PlayerState& state = player.state;
    state.file_handle = handle;
    if (!read_module_header(hw, state)) return {true, load_error_header_block};

    identify_module(state);
    const bool has_31_samples = state.sample_count == 31;
    std::size_t song_length_at = formats::module_header_31.song_length_at;
    std::size_t order_table_at = formats::module_header_31.order_table_at;
    if (!has_31_samples) {
        song_length_at = formats::module_header_15.song_length_at;
        order_table_at = formats::module_header_15.order_table_at;
        hw.dos_seek(handle, dos_seek_from_current,
                    static_cast<std::int32_t>(formats::module_header_15.bytes) - module_header_size);
    }
    // differs: a song length above 128 plays the 128 entries there are.
    const std::uint8_t song_length = state.module_header[song_length_at];
    state.song_length = song_length > order_table_size ? order_table_size : song_length;
    std::uint16_t highest_pattern = 0;
    for (int i = 0; i < order_table_size; ++i) {
        state.order_table[i] = state.module_header[order_table_at + i];
        if (state.order_table[i] > highest_pattern) highest_pattern = state.order_table[i];
    }

    // differs: counted in 16 bits, so an entry of 255 gives 256 patterns rather than none.
    state.pattern_count = static_cast<std::uint16_t>(highest_pattern + 1);
    const std::uint32_t pattern_bytes =
        static_cast<std::uint32_t>(state.pattern_count) * state.channel_count * 256;
    // intended: a refused block leaves the file open and the pattern block taken; the caller ends the
    // program at once, and DOS gives both back with it.
    const DosResult patterns = hw.dos_allocate(static_cast<std::uint16_t>(pattern_bytes / 16));
    if (patterns.carry) return {true, load_error_pattern_memory};
    state.pattern_memory = patterns.ax;
    read_patterns(hw, state, pattern_bytes);

    const DosResult staging = hw.dos_allocate(staging_paragraphs);
    if (staging.carry) return {true, load_error_staging_buffer};
    state.staging_buffer = staging.ax;

    state.samples.dram_start[next_dram_address] = 0;
    for (int sample = 1; sample <= state.sample_count; ++sample)
        load_sample(player, sample, has_31_samples);

    hw.dos_free(state.staging_buffer);
    state.staging_buffer = no_memory_block;
    hw.dos_close(handle);

    const PanRow& pans = pan_table[pan_row_for(state.channel_count)];
    for (std::uint16_t channel = 0; channel < state.channel_count; ++channel) {
        gf1_select_voice(hw, state.ports, static_cast<std::uint8_t>(channel));
        gf1_write_byte(hw, state.ports, gf1_register::pan_position, pans[channel]);
    }
    return {};
}

} // namespace player

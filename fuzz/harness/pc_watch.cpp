#include "fuzz/harness/pc_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include "formats/module_file.h"
#include "hw/gf1_access.h"

namespace hardening {

namespace {

constexpr std::uint32_t vector_table_bytes = 0x400;
constexpr std::uint32_t bios_data_area_end = 0x500;
constexpr std::uint32_t timer_vector = 8;
constexpr std::uint16_t command_tail_offset = 0x80;
constexpr std::uint32_t max_compared_bytes = 8; // at each end of a sample

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Whole blocks are compared with memcmp first: the watch looks at a mebibyte after every run, and a
// byte-by-byte loop would spend the fuzzer's time there.
constexpr std::size_t compared_block = 4096;

// The first byte at which two runs differ, or `size`.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    for (std::size_t at = 0; at < size; at += compared_block) {
        const std::size_t length = std::min(compared_block, size - at);
        if (std::memcmp(a + at, b + at, length) == 0) continue;
        while (a[at] == b[at])
            ++at;
        return at;
    }
    return size;
}

// The first byte of a run that is not the free-memory mark, or `size`.
std::size_t first_unmarked(const std::uint8_t* bytes, std::size_t size) {
    static const std::vector<std::uint8_t> marks(compared_block, free_memory_mark);
    for (std::size_t at = 0; at < size; at += compared_block) {
        const std::size_t length = std::min(compared_block, size - at);
        if (std::memcmp(bytes + at, marks.data(), length) == 0) continue;
        while (bytes[at] == free_memory_mark)
            ++at;
        return at;
    }
    return size;
}

// Snapshots of memory that ended watches gave back. A fuzzer watches run after run, and a mebibyte of
// new memory for each costs it more than the run (the watches of one thread come one at a time).
std::vector<std::vector<std::uint8_t>>& spare_snapshots() {
    static thread_local std::vector<std::vector<std::uint8_t>> spare;
    return spare;
}
constexpr std::size_t max_spare_snapshots = 2;

// The stored length in bytes of sample `number` (from 1), from the header the loader read.
std::size_t stored_sample_bytes(const player::PlayerState& state, int number) {
    formats::ModuleSampleHeader stored;
    std::memcpy(&stored, &state.module_header[formats::ModuleHeaderLayout::sample_header_at(number)],
                sizeof stored);
    return stored.length_words.get() * std::size_t{2};
}

} // namespace

const std::filesystem::path& scratch_folder() {
    // Made on first use and taken away when the process ends normally. In memory where the system has
    // a folder for that: a fuzzer rewrites its file thousands of times a second, and a disk's file
    // system flushes a file rewritten in place on every close.
    static const struct Folder {
        std::filesystem::path path =
            (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path()) /
            ("qelmorla_hardening_" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

hw::DosResult open_by_name(hw::Hw& hw, std::string_view name) {
    const hw::FarAddress text{command_tail_offset, hw.program_segments().psp};
    for (std::size_t i = 0; i <= name.size(); ++i)
        hw.poke8({static_cast<std::uint16_t>(text.offset + i), text.segment},
                 i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    return hw.dos_open_read_only(text);
}

void DiscardingAudio::samples(machine::Ticks, machine::Rate, std::span<const std::int16_t> stereo) {
    for (const std::int16_t value : stereo)
        sum += value;
}

std::string check_player_state(const player::PlayerState& s) {
    const auto fail = [](const std::string& what, std::uint32_t value) { return what + " is " + hex(value); };
    if (s.channel_count != 4 && s.channel_count != 6 && s.channel_count != 8)
        return fail("channel_count", s.channel_count);
    if (s.song_length > player::order_table_size) return fail("song_length", s.song_length);
    if (s.order_position > 0xFF) return fail("order_position", s.order_position);
    if (s.pattern_row > player::rows_per_pattern) return fail("pattern_row", s.pattern_row);
    if (s.break_row >= player::rows_per_pattern) return fail("break_row", s.break_row);
    if (s.speed < 1 || s.speed > 31) return fail("speed", s.speed);
    if (s.tick_countdown < 1 || s.tick_countdown > 31) return fail("tick_countdown", s.tick_countdown);
    if (s.master_volume > 64) return fail("master_volume", s.master_volume);
    if (s.pattern_row < player::rows_per_pattern) {
        const std::uint32_t first = static_cast<std::uint32_t>(s.pattern_memory) << 4;
        const std::uint32_t size = static_cast<std::uint32_t>(s.pattern_count) * s.channel_count * 256;
        const std::uint32_t row = s.row_pointer.linear();
        if (row < first || row - first + s.channel_count * 4u > size) return fail("row_pointer", row);
    }
    for (int c = 0; c < s.channel_count; ++c) {
        const player::ChannelState& ch = s.channels[static_cast<std::size_t>(c)];
        // Checked after every tick of the fast runs: the message is put together only for a fault.
        const auto channel_fail = [c, &fail](const char* what, std::uint32_t value) {
            return fail("channel " + std::to_string(c) + " " + what, value);
        };
        if (ch.volume > 63) return channel_fail("volume", ch.volume);
        if (ch.previous_volume > 63) return channel_fail("previous_volume", ch.previous_volume);
        if (ch.sample_number > player::max_samples) return channel_fail("sample_number", ch.sample_number);
        if (ch.previous_sample > player::max_samples)
            return channel_fail("previous_sample", ch.previous_sample);
        if (ch.trigger > player::trigger_note) return channel_fail("trigger", ch.trigger);
        if (ch.finetune_row > 15) return channel_fail("finetune_row", ch.finetune_row);
        if (ch.effect_command > 15) return channel_fail("effect_command", ch.effect_command);
        if (ch.arpeggio_step > 2) return channel_fail("arpeggio_step", ch.arpeggio_step);
        if (ch.vibrato_depth > 15) return channel_fail("vibrato_depth", ch.vibrato_depth);
        if ((ch.vibrato_speed & 0x0F) != 0) return channel_fail("vibrato_speed", ch.vibrato_speed);
    }
    return {};
}

std::string check_samples_on_card(hw::Hw& hw, const player::PlayerState& state,
                                  std::span<const std::uint8_t> module, std::uint32_t fitted_dram_bytes) {
    // A file shorter than the header read leaves the later reads where a short read put them.
    if (module.size() < player::module_header_size) return {};
    std::size_t file_offset = formats::module_header_layout(state.sample_count == 31).bytes +
                              state.pattern_count * formats::module_pattern_bytes(state.channel_count);
    for (int s = 1; s <= state.sample_count; ++s) {
        const std::size_t stored = stored_sample_bytes(state, s);
        const std::uint32_t length = state.samples.length[static_cast<std::size_t>(s)];
        const std::uint32_t start = state.samples.dram_start[static_cast<std::size_t>(s)];
        for (std::uint32_t i = 0; i < length && file_offset + length <= module.size(); ++i) {
            if (i == max_compared_bytes && length > 2 * max_compared_bytes) i = length - max_compared_bytes;
            if (start + i >= fitted_dram_bytes) break;
            const std::uint8_t on_card = hw::gf1_dram_peek(hw, state.ports, start + i);
            if (on_card != module[file_offset + i])
                return "sample " + std::to_string(s) + " byte " + std::to_string(i) + " at DRAM " +
                       hex(start + i) + " reads " + hex(on_card) + ", the file has " +
                       hex(module[file_offset + i]);
        }
        file_offset += stored;
    }
    return {};
}

PcWatch::PcWatch(machine::Pc& pc, bool program_writes_itself) : pc_(pc), blocks_(pc.dos().blocks()) {
    std::vector<Range> writable;
    for (const machine::Dos::Block& block : blocks_) {
        const std::uint32_t start = machine::linear_address(block.segment, 0);
        const Range range{start, start + block.paragraphs * 16u};
        if (block.used) {
            if (program_writes_itself) writable.push_back(range);
            continue;
        }
        free_.push_back(range);
        writable.push_back(range);
        std::memset(pc.memory().span(range.start, range.end - range.start), free_memory_mark,
                    range.end - range.start);
    }
    std::sort(free_.begin(), free_.end());
    std::sort(writable.begin(), writable.end());
    // Everything else the program may not change: the rest of conventional memory and the upper memory
    // above the display window, less the BIOS data area.
    std::uint32_t from = bios_data_area_end;
    for (const Range& range : writable) {
        if (range.start > from) kept_.push_back({from, range.start});
        from = std::max(from, range.end);
    }
    if (from < machine::display_window_start) kept_.push_back({from, machine::display_window_start});
    kept_.push_back({machine::display_window_end, machine::memory_size});
    const std::uint8_t* bytes = pc.memory().span(0, machine::memory_size);
    if (!spare_snapshots().empty()) {
        memory_ = std::move(spare_snapshots().back());
        spare_snapshots().pop_back();
    }
    // memcpy, not assign: the sanitizers' memmove copies a byte at a time.
    memory_.resize(machine::memory_size);
    std::memcpy(memory_.data(), bytes, machine::memory_size);
}

PcWatch::~PcWatch() {
    if (spare_snapshots().size() < max_spare_snapshots) spare_snapshots().push_back(std::move(memory_));
}

std::optional<std::uint32_t> PcWatch::first_change(Range range) const {
    const std::uint8_t* bytes = pc_.memory().span(0, machine::memory_size);
    const std::size_t size = range.end - range.start;
    const std::size_t at = first_difference(bytes + range.start, memory_.data() + range.start, size);
    if (at == size) return std::nullopt;
    return static_cast<std::uint32_t>(range.start + at);
}

std::string PcWatch::check_after_load(std::uint32_t paragraphs) const {
    if (free_.empty()) return {};
    const std::uint32_t reach = free_.front().start + paragraphs * 16;
    const std::uint8_t* bytes = pc_.memory().span(0, machine::memory_size);
    for (const Range& range : free_) {
        const std::uint32_t from = std::max(range.start, reach);
        if (from >= range.end) continue;
        if (const std::size_t at = first_unmarked(bytes + from, range.end - from); at != range.end - from)
            return "the loader wrote free memory at " + hex(static_cast<std::uint32_t>(from + at)) +
                   ", past the " + std::to_string(paragraphs) + " paragraphs it may take";
    }
    return {};
}

std::string PcWatch::check_vectors_while_playing() const {
    for (const Range range : {Range{0, timer_vector * 4}, Range{timer_vector * 4 + 4, vector_table_bytes}})
        if (const auto at = first_change(range)) return "interrupt vector " + hex(*at / 4) + " changed";
    return {};
}

std::string PcWatch::check_unchanged(bool blocks) const {
    if (const auto at = first_change({0, vector_table_bytes}))
        return "interrupt vector table not restored (byte " + hex(*at) + ")";
    for (const Range& range : kept_)
        if (const auto at = first_change(range))
            return "memory at " + hex(*at) + " outside what DOS had free changed";
    if (!blocks) return {};
    const auto& now = pc_.dos().blocks();
    const auto same = [](const machine::Dos::Block& a, const machine::Dos::Block& b) {
        return a.segment == b.segment && a.paragraphs == b.paragraphs && a.used == b.used;
    };
    if (now.size() != blocks_.size() || !std::equal(now.begin(), now.end(), blocks_.begin(), same))
        return "the memory blocks differ from what they were (" + std::to_string(now.size()) +
               " blocks, were " + std::to_string(blocks_.size()) + ")";
    return {};
}

} // namespace hardening

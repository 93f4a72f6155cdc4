#include "host/modplay/modplay_program.h"

#include <algorithm>
#include <cstring>

#include "formats/mz_header.h"
#include "player/module_signature.h"

namespace modplay {

namespace {

// The end is checked every half millisecond of song: shorter than the player's timer period (divisor
// 1,193, just under a millisecond), so between two checks at most one song tick can have happened.
constexpr Ticks poll_interval = machine::microseconds(500);
constexpr Ticks player_timer_period = player::pit_divisor_1000_hz * machine::units_per_pit_clock;
constexpr std::uint16_t name_offset = 0; // where the program keeps the ASCIIZ module name
constexpr std::size_t max_name = 126;    // a command tail holds at most 126 characters
constexpr unsigned rows_per_pattern = player::rows_per_pattern;

constexpr std::size_t title_bytes = 20;

constexpr std::uint16_t header_paragraphs = 2;

} // namespace

std::vector<std::uint8_t> program_file() {
    const std::uint32_t file_size = header_paragraphs * 16u + image_bytes;
    formats::MzHeader mz{};
    mz.set_executable();
    mz.set_file_bytes(file_size);
    mz.header_paragraphs.set(header_paragraphs);
    // Minimum and maximum extra memory: the stack alone, right behind the image.
    mz.min_extra_paragraphs.set(formats::program_stack_paragraphs);
    mz.max_extra_paragraphs.set(formats::program_stack_paragraphs);
    mz.stack_segment.set(static_cast<std::uint16_t>(image_bytes / 16));
    mz.stack_pointer.set(formats::program_stack_paragraphs * 16);
    mz.relocation_table.set(formats::mz_relocation_table); // no relocations
    std::vector<std::uint8_t> file(file_size, 0);
    std::memcpy(file.data(), &mz, sizeof mz);
    return file;
}

void give_module(machine::Pc& pc, const std::filesystem::path& module_file) {
    pc.dos().present(module_dos_name, module_file);
    const std::uint32_t tail = machine::linear_address(pc.program().psp, command_tail_offset);
    const std::string line = std::string(" ") + module_dos_name;
    pc.memory().write8(tail, static_cast<std::uint8_t>(line.size()));
    for (std::size_t i = 0; i < line.size(); ++i)
        pc.memory().write8(tail + 1 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(line[i]));
    pc.memory().write8(tail + 1 + static_cast<std::uint32_t>(line.size()), '\r');
}

ModplayProgram::ModplayProgram(hw::EmulatedHw& hw, Ticks max_length)
    : hw_(hw), player_(hw), max_length_(max_length) {}

Ticks ModplayProgram::now() const {
    return hw_.pc().now();
}

void ModplayProgram::fail(const char* message) {
    report_.failure = message;
    hw_.dos_terminate(1);
}

// DOS hands a program its command line in the prefix: a length byte at 80h, the text, a carriage return.
hw::FarAddress ModplayProgram::copy_name_from_command_tail() {
    const hw::ProgramSegments segments = hw_.program_segments();
    const std::uint8_t length =
        std::min<std::uint8_t>(hw_.peek8({command_tail_offset, segments.psp}), max_name);
    const hw::FarAddress name{name_offset, segments.image};
    std::uint16_t out = 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        const std::uint8_t c =
            hw_.peek8({static_cast<std::uint16_t>(command_tail_offset + 1 + i), segments.psp});
        if (c == '\r') break;
        if (c == ' ' || c == '\t') {
            if (out > 0) break;
            continue;
        }
        hw_.poke8({static_cast<std::uint16_t>(name_offset + out++), segments.image}, c);
    }
    hw_.poke8({static_cast<std::uint16_t>(name_offset + out), segments.image}, 0);
    return name;
}

void ModplayProgram::describe_module() {
    const player::PlayerState& state = player_.state();
    std::string title;
    for (std::size_t i = 0; i < title_bytes && state.module_header[i] != 0; ++i) {
        const std::uint8_t c = state.module_header[i];
        title.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    title.erase(title.find_last_not_of(' ') + 1);
    report_.title = title;
    if (state.sample_count == 15) {
        report_.signature = "none";
    } else {
        report_.signature.clear();
        for (std::size_t i = 0; i < player::signature_size; ++i) {
            const std::uint8_t c = state.module_header[player::signature_offset + i];
            report_.signature.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
        }
    }
    report_.channels = state.channel_count;
    report_.orders = state.song_length;
}

// The (order entry, row) that the next row tick will read: the next row of the current pattern, or, when
// a fetch is due, the row `break_row` of the entry at `order_position`.
ModplayProgram::Pair ModplayProgram::next_pair(const player::PlayerState& state) {
    if (state.pattern_row < rows_per_pattern)
        return {static_cast<unsigned>(state.order_position - 1) & 0xFF, state.pattern_row};
    return {static_cast<unsigned>(state.order_position) & 0xFF,
            static_cast<unsigned>(state.break_row) % rows_per_pattern};
}

void ModplayProgram::on_row(void* context, const player::PlayerState& state) {
    auto& self = *static_cast<ModplayProgram*>(context);
    if (self.looped_) return;
    const Ticks time = self.now();
    const Pair read = self.expected_;
    const std::size_t index = read.order * rows_per_pattern + read.row;
    self.expected_ = next_pair(state);
    // Other players stop a song whose jumps bring it back to a row it has played; so do we.
    if (self.visited_.test(index)) {
        self.looped_ = true;
        self.loop_time_ = time;
        return;
    }
    self.visited_.set(index);
    self.row_seen_ = true;
    self.last_row_time_ = time;
    if (self.row_listener_) self.row_listener_(time, state);
}

void ModplayProgram::play() {
    player_.player_call(player::player_set_volume_function, 63);
    player_.set_row_observer(&ModplayProgram::on_row, this);
    player_.player_call(player::player_start_function);
    const Ticks start = now();
    expected_ = next_pair(player_.state());
    if (start_hook_) start_hook_(start);

    for (;;) {
        const Ticks elapsed = now() - start;
        if (looped_) {
            report_.end = SongEnd::loop;
            report_.length = loop_time_ - start;
            break;
        }
        if (player_.state().paused) {
            // The tick that ended the song came on the last timer interrupt before this check; song ticks
            // fall on the same interrupt grid as the last row read.
            Ticks end = now();
            if (row_seen_)
                end = last_row_time_ + (end - last_row_time_) / player_timer_period * player_timer_period;
            report_.end = SongEnd::song;
            report_.length = end - start;
            break;
        }
        if (elapsed >= max_length_) {
            report_.end = SongEnd::limit;
            report_.length = elapsed;
            break;
        }
        const Ticks step = std::min(poll_interval, max_length_ - elapsed);
        hw_.busy_loop(static_cast<std::uint32_t>((step + machine::busy_iteration_cost - 1) /
                                                 machine::busy_iteration_cost));
        player_.player_call(player::player_get_position_function);
        if (poll_hook_) poll_hook_();
    }
    player_.player_call(player::player_stop_function);
}

void ModplayProgram::main() {
    const hw::FarAddress name = copy_name_from_command_tail();
    const hw::DosResult opened = hw_.dos_open_read_only(name);
    if (opened.carry) fail("DOS cannot open the module");
    if (player_.player_call(player::player_detect_function).carry) {
        hw_.dos_close(opened.ax);
        fail("no Gravis Ultrasound found");
    }
    const player::PlayerResult loaded = player_.player_call(player::player_load_function, opened.ax);
    if (loaded.carry) {
        fail(loaded.value == player::load_error_pattern_memory   ? "not enough memory for the patterns"
             : loaded.value == player::load_error_staging_buffer ? "not enough memory to load the samples"
                                                                 : "not enough memory to read the module");
    }
    describe_module();
    play();
    hw_.dos_terminate(0);
}

} // namespace modplay

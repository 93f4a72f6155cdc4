#include "player_test_support.h"

#include "formats/module_file.h"
#include "support/tiny_program.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace player_test {

namespace {

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// --- modules ----------------------------------------------------------------------------------------------

ModuleBuilder::ModuleBuilder(std::string signature, int channels)
    : signature_(std::move(signature)), channels_(channels) {}

ModuleBuilder ModuleBuilder::fifteen_samples() {
    ModuleBuilder module("", 4);
    module.sample_count_ = 15;
    return module;
}

ModuleBuilder& ModuleBuilder::sample(int number, SampleSpec spec) {
    samples_[number] = std::move(spec);
    return *this;
}

ModuleBuilder& ModuleBuilder::orders(std::vector<std::uint8_t> entries) {
    for (std::size_t i = 0; i < entries.size() && i < 128; ++i)
        orders_[i] = entries[i];
    song_length_ = static_cast<std::uint8_t>(entries.size());
    return *this;
}

ModuleBuilder& ModuleBuilder::order_entry(int index, std::uint8_t pattern) {
    orders_[index] = pattern;
    return *this;
}

ModuleBuilder& ModuleBuilder::song_length(std::uint8_t length) {
    song_length_ = length;
    return *this;
}

ModuleBuilder& ModuleBuilder::cell(int pattern, int row, int channel, Cell cell) {
    cells_[pattern][row][channel] = cell;
    return *this;
}

int ModuleBuilder::pattern_count() const {
    int highest = 0;
    for (std::uint8_t entry : orders_)
        highest = std::max<int>(highest, entry);
    return highest + 1;
}

std::vector<std::uint8_t> ramp_bytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

std::vector<std::uint8_t> ModuleBuilder::sample_data(int number) const {
    const auto found = samples_.find(number);
    if (found == samples_.end()) return {};
    const SampleSpec& spec = found->second;
    std::vector<std::uint8_t> data = spec.data;
    if (data.empty()) data = ramp_bytes(spec.length_words * 2u, static_cast<std::uint8_t>(number * 16));
    data.resize(spec.length_words * 2u);
    return data;
}

std::vector<std::uint8_t> ModuleBuilder::bytes() const {
    // Built as the longer header; the shorter one is the same up to its order table.
    formats::ModuleHeader31 header{};
    std::memcpy(header.title, "test module", 11);
    for (const auto& [number, spec] : samples_) {
        if (number < 1 || number > sample_count_) continue;
        formats::ModuleSampleHeader& stored = header.samples[number - 1];
        stored.length_words.set(spec.length_words);
        stored.finetune = spec.finetune;
        stored.volume = spec.volume;
        stored.loop_start.set(spec.loop_start);
        stored.loop_length.set(spec.loop_length);
    }
    const formats::ModuleHeaderLayout layout = formats::module_header_layout(sample_count_ == 31);
    std::vector<std::uint8_t> out(layout.bytes, 0);
    std::memcpy(out.data(), &header, layout.song_length_at);
    out[layout.song_length_at] = song_length_;
    out[layout.song_length_at + 1] = 0x7F;
    std::copy(std::begin(orders_), std::end(orders_),
              out.begin() + static_cast<std::ptrdiff_t>(layout.order_table_at));
    if (sample_count_ == 31)
        std::copy_n(signature_.begin(), std::min(signature_.size(), formats::module_signature_size),
                    out.begin() + formats::module_signature_offset);

    const std::size_t pattern_bytes = formats::module_pattern_bytes(channels_);
    const std::size_t patterns_at = out.size();
    out.resize(patterns_at + pattern_bytes * static_cast<std::size_t>(pattern_count()), 0);
    for (const auto& [pattern, rows] : cells_)
        for (const auto& [row, channels] : rows)
            for (const auto& [channel, cell] : channels) {
                if (pattern >= pattern_count()) continue;
                const auto stored =
                    formats::PatternCell::of(cell.sample, cell.period, cell.effect, cell.param);
                std::memcpy(
                    &out[patterns_at + pattern * pattern_bytes + (row * channels_ + channel) * sizeof stored],
                    &stored, sizeof stored);
            }
    for (int number = 1; number <= sample_count_; ++number) {
        const std::vector<std::uint8_t> data = sample_data(number);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// --- a recording card -----------------------------------------------------------------------------------

FakeGf1::FakeGf1(std::uint16_t base_port, std::uint32_t dram_kib)
    : base_(base_port), dram_(dram_kib * 1024u, 0) {}

std::uint8_t* FakeGf1::dram_cell(std::uint32_t address) {
    constexpr std::uint32_t bank_0 = 256 * 1024;
    if (address < dram_.size()) return &dram_[address];
    if (beyond == Beyond::mirror_bank_0 && !dram_.empty()) return &dram_[address % bank_0];
    return nullptr;
}

void FakeGf1::attach(machine::PortBus& bus) {
    bus.claim(base_, this);
    bus.claim(static_cast<std::uint16_t>(base_ + 0x6), this);
    bus.claim_range(static_cast<std::uint16_t>(base_ + 0x102), 6, this);
}

std::uint8_t FakeGf1::read8(std::uint16_t port) {
    if (on_access) on_access();
    switch (port - base_) {
    case 0x0:
        note("rd0");
        return 0xFF;
    case 0x6:
        note("irq?");
        return 0;
    case 0x105: {
        note("r8 " + hex(select_, 2));
        if (select_ == 0x8D)
            return static_cast<std::uint8_t>((voices_[voice_][0x0D] >> 8 & ~1) | (ramp_ended ? 1 : 0));
        if (select_ >= 0x80 && select_ < 0x90)
            return static_cast<std::uint8_t>(voices_[voice_][select_ & 0x0F] >> 8);
        return 0;
    }
    case 0x107: {
        note("dram?");
        if (const std::uint8_t* cell = dram_cell(dram_address())) return *cell;
        if (beyond == Beyond::echo_dram_write) return last_dram_write_;
        if (beyond == Beyond::echo_last_written) return last_written_;
        return 0;
    }
    default:
        note("r? " + hex(port, 3));
        return 0xFF;
    }
}

std::uint16_t FakeGf1::read16(std::uint16_t port) {
    if (port - base_ != 0x104)
        return static_cast<std::uint16_t>(read8(port) | read8(static_cast<std::uint16_t>(port + 1)) << 8);
    if (on_access) on_access();
    note("r16 " + hex(select_, 2));
    return select_ >= 0x80 && select_ < 0x90 ? voices_[voice_][select_ & 0x0F] : 0;
}

void FakeGf1::write8(std::uint16_t port, std::uint8_t value) {
    if (on_access) on_access();
    last_written_ = value;
    switch (port - base_) {
    case 0x0:
        mix_ = value;
        note("mix=" + hex(value, 2));
        return;
    case 0x102:
        voice_ = value & 31;
        note("v " + std::to_string(value));
        return;
    case 0x103:
        select_ = value;
        return;
    case 0x104:
        note("wlo " + hex(select_, 2) + "=" + hex(value, 2));
        if (is_voice_register())
            voices_[voice_][select_] =
                static_cast<std::uint16_t>((voices_[voice_][select_] & 0xFF00) | value);
        else
            globals_[select_] = static_cast<std::uint16_t>((globals_[select_] & 0xFF00) | value);
        return;
    case 0x105:
        note("w8 " + hex(select_, 2) + "=" + hex(value, 2));
        if (is_voice_register())
            voices_[voice_][select_] =
                static_cast<std::uint16_t>((voices_[voice_][select_] & 0x00FF) | value << 8);
        else if (select_ == 0x44)
            globals_[select_] = value;
        else
            globals_[select_] = static_cast<std::uint16_t>(value << 8);
        return;
    case 0x107: {
        note("dram=" + hex(value, 2));
        last_dram_write_ = value;
        if (std::uint8_t* cell = dram_cell(dram_address())) *cell = value;
        return;
    }
    default:
        note("w? " + hex(port, 3) + "=" + hex(value, 2));
        return;
    }
}

void FakeGf1::write16(std::uint16_t port, std::uint16_t value) {
    if (port - base_ != 0x104) {
        write8(port, static_cast<std::uint8_t>(value));
        write8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
        return;
    }
    if (on_access) on_access();
    last_written_ = static_cast<std::uint8_t>(value >> 8);
    note("w16 " + hex(select_, 2) + "=" + hex(value, 4));
    if (is_voice_register())
        voices_[voice_][select_] = value;
    else
        globals_[select_] = value;
}

std::vector<std::string> FakeGf1::ops() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < log_.size(); ++i) {
        std::size_t run = 0;
        while (i + run < log_.size() && log_[i + run] == "rd0" && run < 6)
            ++run;
        if (run == 6) {
            out.push_back("delay");
            i += 5;
        } else {
            out.push_back(log_[i]);
        }
    }
    return out;
}

std::vector<std::string> only(const std::vector<std::string>& ops, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& op : ops)
        if (op.rfind(prefix, 0) == 0) out.push_back(op);
    return out;
}

// --- a PC for the player ----------------------------------------------------------------------------------

PlayerRig::PlayerRig(RigOptions options) {
    static int serial = 0;
    directory_ = std::filesystem::temp_directory_path() /
                 ("player_tests_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(directory_);
    machine::PcConfig config;
    config.gus = options.real_card;
    config.gus_config.base_port = options.card_base;
    config.gus_config.dram_kib = options.dram_kib;
    config.free_kib = options.free_kib;
    config.directory = directory_;
    pc_ = std::make_unique<machine::Pc>(config);
    if (!options.real_card && options.fake_card) {
        card_ = std::make_unique<FakeGf1>(options.card_base, options.dram_kib);
        card_->attach(pc_->bus());
    }
    EXPECT_TRUE(pc_->load_program(support::tiny_program()));
    hw_ = std::make_unique<hw::EmulatedHw>(*pc_);
    player_ = std::make_unique<player::Player>(*hw_);
}

PlayerRig::~PlayerRig() {
    player_.reset();
    hw_.reset();
    pc_.reset();
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
}

void PlayerRig::write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(directory_ / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint16_t PlayerRig::open(const std::string& name, std::int32_t skip) {
    // The file name goes into the command-tail area of the program's prefix.
    const hw::FarAddress text{0x80, hw_->program_segments().psp};
    for (std::size_t i = 0; i <= name.size(); ++i)
        hw_->poke8({static_cast<std::uint16_t>(text.offset + i), text.segment},
                   i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    const hw::DosResult opened = hw_->dos_open_read_only(text);
    EXPECT_FALSE(opened.carry) << name;
    if (skip != 0) hw_->dos_seek(opened.ax, 0, skip);
    return opened.ax;
}

void PlayerRig::detect_and_load(const ModuleBuilder& module) {
    write_file("SONG.MOD", module.bytes());
    ASSERT_FALSE(call(player::player_detect_function).carry);
    const player::PlayerResult loaded = call(player::player_load_function, open("SONG.MOD"));
    ASSERT_FALSE(loaded.carry) << "load error " << loaded.value;
}

void PlayerRig::next_interrupt() {
    const std::uint64_t before = pc_->pit().interrupts_raised();
    while (pc_->pit().interrupts_raised() == before)
        pc_->advance_to(pc_->pit().next_event());
}

RoutineRig::RoutineRig(RigOptions options) : rig(options) {}

void RoutineRig::load(const ModuleBuilder& module) {
    rig.write_file("SONG.MOD", module.bytes());
    ASSERT_FALSE(player::player_detect(context, 0).carry);
    const player::PlayerResult loaded = player::player_load(context, rig.open("SONG.MOD"));
    ASSERT_FALSE(loaded.carry) << "load error " << loaded.value;
}

} // namespace player_test

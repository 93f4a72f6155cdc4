#pragma once
// Test helpers for the player: a module made in a few lines, a recording stand-in for the card on the
// port bus, and a small PC with a program loaded so the player has DOS memory, files and a timer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "player/player.h"
#include "player/player_context.h"

namespace player_test {

// --- modules ----------------------------------------------------------------------------------------------

struct Cell {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

struct SampleSpec {
    std::uint16_t length_words = 0;
    std::uint8_t finetune = 0;
    std::uint8_t volume = 64;
    std::uint16_t loop_start = 0;   // as stored: words with 31 samples, bytes with 15
    std::uint16_t loop_length = 1;  // as stored
    std::vector<std::uint8_t> data; // empty: a recognisable ramp of length_words * 2 bytes
};

class ModuleBuilder {
  public:
    // A 31-sample module with this signature and channel count; fifteen_samples() makes the untagged kind.
    explicit ModuleBuilder(std::string signature = "M.K.", int channels = 4);
    static ModuleBuilder fifteen_samples();

    ModuleBuilder& sample(int number, SampleSpec spec);
    // The song: these entries are played; the rest of the 128 stay 0 unless set by order_entry.
    ModuleBuilder& orders(std::vector<std::uint8_t> entries);
    ModuleBuilder& order_entry(int index, std::uint8_t pattern);
    ModuleBuilder& song_length(std::uint8_t length);
    ModuleBuilder& cell(int pattern, int row, int channel, Cell cell);

    int channels() const { return channels_; }
    int sample_count() const { return sample_count_; }
    int pattern_count() const;
    std::vector<std::uint8_t> bytes() const;
    // The bytes a sample's header stores, as the file will hold them.
    std::vector<std::uint8_t> sample_data(int number) const;

  private:
    std::string signature_;
    int channels_ = 4;
    int sample_count_ = 31;
    std::map<int, SampleSpec> samples_;
    std::uint8_t orders_[128] = {};
    std::uint8_t song_length_ = 0;
    std::map<int, std::map<int, std::map<int, Cell>>> cells_;
};

// The bytes a header of `length_words` stores when no data is given.
std::vector<std::uint8_t> ramp_bytes(std::size_t count, std::uint8_t seed);

// --- a recording card -----------------------------------------------------------------------------------

// Logs every access to a GF1's ports as one readable line ("v 2", "w8 0D=03", "w16 09=6D60", "wlo 09=00",
// "r8 89", "r16 8A", "mix=01", "delay", "dram=AA", "dram?", "irq?"), keeps the registers written and
// answers reads from them, and keeps a DRAM of the given size.
class FakeGf1 : public machine::PortDevice {
  public:
    // What the DRAM port does at an address past the fitted memory.
    enum class Beyond {
        zeros,             // reads 0, writes vanish
        mirror_bank_0,     // the address wraps onto the first 256 KiB
        echo_dram_write,   // reads give the last byte written to the DRAM port
        echo_last_written, // reads give the last byte written to any of the card's ports
    };
    Beyond beyond = Beyond::zeros;

    FakeGf1(std::uint16_t base_port, std::uint32_t dram_kib);
    void attach(machine::PortBus& bus);

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t read16(std::uint16_t port) override;
    void write16(std::uint16_t port, std::uint16_t value) override;

    // The log with every six reads of the mix port folded into one "delay".
    std::vector<std::string> ops() const;
    void clear_log() { log_.clear(); }

    std::uint16_t voice_register(int voice, int reg) const { return voices_[voice][reg]; }
    void set_voice_register(int voice, int reg, std::uint16_t value) { voices_[voice][reg] = value; }
    std::uint16_t global_register(int reg) const { return globals_[reg]; }
    std::uint8_t dram(std::uint32_t address) const { return address < dram_.size() ? dram_[address] : 0; }
    std::uint8_t mix_control() const { return mix_; }
    bool ramp_ended = true;
    // Called on every access, before it takes effect (tests use it to raise interrupts mid-phase).
    std::function<void()> on_access;

  private:
    bool is_voice_register() const { return select_ < 0x0E; }
    std::uint32_t dram_address() const { return (globals_[0x44] & 0xFF) << 16 | globals_[0x43]; }
    std::uint8_t* dram_cell(std::uint32_t address);
    void note(std::string line) { log_.push_back(std::move(line)); }

    std::uint16_t base_;
    std::vector<std::uint8_t> dram_;
    std::uint16_t voices_[32][16] = {};
    std::uint16_t globals_[256] = {};
    std::uint8_t voice_ = 0;
    std::uint8_t select_ = 0;
    std::uint8_t mix_ = 0;
    std::uint8_t last_dram_write_ = 0;
    std::uint8_t last_written_ = 0;
    std::vector<std::string> log_;
};

// Keeps only the lines of `ops` for which `keep` holds.
std::vector<std::string> only(const std::vector<std::string>& ops, const std::string& prefix);

// --- a PC for the player ----------------------------------------------------------------------------------

struct RigOptions {
    bool real_card = false; // the machine's own card model; otherwise a FakeGf1 (or none)
    bool fake_card = true;
    std::uint16_t card_base = 0x220;
    std::uint32_t dram_kib = 1024;
    std::uint32_t free_kib = 600;
};

class PlayerRig {
  public:
    explicit PlayerRig(RigOptions options = {});
    ~PlayerRig();

    machine::Pc& pc() { return *pc_; }
    hw::Hw& hw() { return *hw_; }
    player::Player& player() { return *player_; }
    const player::PlayerState& state() const { return player_->state(); }
    FakeGf1& card() { return *card_; }
    const std::filesystem::path& directory() const { return directory_; }

    void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // Opens a file of the rig's folder through DOS; positions it `skip` bytes in.
    std::uint16_t open(const std::string& name, std::int32_t skip = 0);
    // detect, load (asserting success), set volume 63 unless told otherwise.
    void detect_and_load(const ModuleBuilder& module);
    player::PlayerResult call(std::uint32_t function, std::uint16_t argument = 0) {
        return player_->player_call(function, argument);
    }
    // Runs the machine up to and including the next timer interrupt.
    void next_interrupt();
    void interrupts(int count) {
        for (int i = 0; i < count; ++i)
            next_interrupt();
    }

  private:
    std::filesystem::path directory_;
    std::unique_ptr<machine::Pc> pc_;
    std::unique_ptr<FakeGf1> card_;
    std::unique_ptr<hw::EmulatedHw> hw_;
    std::unique_ptr<player::Player> player_;
};

// A flat-routine view for tests that drive the routines themselves: its own state on a rig's machine.
struct RoutineRig {
    explicit RoutineRig(RigOptions options = {});
    PlayerRig rig;
    player::PlayerState state;
    player::PlayerContext context{rig.hw(), state};
    // Loads `module` through the routines (detection first, so uploads reach the card).
    void load(const ModuleBuilder& module);
};

} // namespace player_test

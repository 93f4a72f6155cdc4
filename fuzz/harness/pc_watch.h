#pragma once
// What the hardening runs share: a scratch folder for the files DOS opens, a minimal program for DOS to
// load, and a watch over the PC's conventional memory that tells what changed where.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hw/hw.h"
#include "machine/pc.h"
#include "player/player_state.h"

namespace hardening {

// A folder of this process's own, in memory (/dev/shm) where there is one, else in the temporary folder.
const std::filesystem::path& scratch_folder();
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Opens a file of the DOS current folder by a bare name, which goes into the program's command tail area.
hw::DosResult open_by_name(hw::Hw& hw, std::string_view name);

// Takes the card's output and keeps only a running sum, so the mixing cannot be left out.
struct DiscardingAudio : machine::AudioSink {
    std::int64_t sum = 0;
    void samples(machine::Ticks, machine::Rate, std::span<const std::int16_t> stereo) override;
};

// The player's records against the ranges its routines promise; empty when all hold.
std::string check_player_state(const player::PlayerState& state);

// Bytes of every uploaded sample read back from the card against the module file, wherever the file is
// long enough to say what they should be and the card has memory there; empty when all match.
std::string check_samples_on_card(hw::Hw& hw, const player::PlayerState& state,
                                  std::span<const std::uint8_t> module, std::uint32_t fitted_dram_bytes);

// Made once the program is loaded: marks the memory DOS has free with a known byte and remembers the
// interrupt vectors, the memory blocks and every byte of conventional memory.
class PcWatch {
  public:
    // With `program_writes_itself`, the program's own block (its prefix, image and stack) may change too.
    explicit PcWatch(machine::Pc& pc, bool program_writes_itself = false);
    ~PcWatch();
    PcWatch(const PcWatch&) = delete;
    PcWatch& operator=(const PcWatch&) = delete;

    // After a load: the memory DOS had free is marked as it was beyond the first `paragraphs` of it.
    std::string check_after_load(std::uint32_t paragraphs) const;
    // While the player plays: every interrupt vector but the timer's as it was.
    std::string check_vectors_while_playing() const;
    // At the end: the vectors as they were, no byte changed outside the memory DOS had free (the BIOS data
    // area aside, whose tick count runs on), and with `blocks` the memory blocks as they were.
    std::string check_unchanged(bool blocks) const;

  private:
    struct Range {
        std::uint32_t start = 0, end = 0; // linear addresses, end excluded
        friend bool operator<(Range a, Range b) { return a.start < b.start; }
    };
    // The address of the first byte in `range` that differs from the snapshot, if any.
    std::optional<std::uint32_t> first_change(Range range) const;

    machine::Pc& pc_;
    std::vector<std::uint8_t> memory_;
    std::vector<machine::Dos::Block> blocks_;
    std::vector<Range> free_; // what DOS had free, lowest first
    std::vector<Range> kept_; // what nobody may change
};

// Not zero, so that writes of zeros show; and small, so that a module header read short, which keeps what
// the memory held, describes a small module (two patterns, 257-word samples) rather than a megabyte.
inline constexpr std::uint8_t free_memory_mark = 0x01;

} // namespace hardening

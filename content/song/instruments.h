#pragma once
// The song's instruments: what each sample slot holds, at which pitch or note it is meant to be played, and
// the synthesis that makes its bytes.
#include "module_format.h"

#include <array>
#include <cstdint>

namespace song {

// Sample numbers, in the order the samples lie in the module (and in card memory).
enum class Instrument : std::uint8_t {
    kick = 1,
    snare,
    hat,
    openhat,
    crash, // a crash cymbal layered on a kick: it only ever lands on a downbeat
    tom,
    perc,  // four short hits, one every 4,096 bytes, picked with the sample-offset command
    riser, // reversed cymbal, one bar long at speed 6
    bass,
    arp,
    pad_minor, // chord samples: root, fifth, octave and tenth in one loop
    pad_major,
    lead,
    lead_high,
    bell,
    strings,
    ending, // the closing A minor chord, decaying to silence by itself
};
inline constexpr int instrument_count = 17;

constexpr std::uint8_t sample_number(Instrument instrument) {
    return static_cast<std::uint8_t>(instrument);
}

// Pitched instruments have their fundamental at a C for the C-2 rate of 8,363 Hz, so every note sounds a
// whole number of octaves away from its name. This gives the MIDI pitch heard at note 0 (C-1).
bool is_pitched(Instrument instrument);
int midi_at_note0(Instrument instrument);

// Unpitched instruments were made for the playback rate of one note and are played there.
int drum_note(Instrument instrument);

enum class KitHit : std::uint8_t { rim, clap, shaker, blip };
std::uint8_t kit_offset(KitHit hit);   // sample-offset parameter; 0 for the rim, which needs no command
inline constexpr int kit_hit_rows = 2; // a hit and its trailing silence last two rows at speed 6

// Sample-offset parameters that turn the kick and the snare into their softer variants (the attack skipped).
inline constexpr std::uint8_t soft_kick_offset = 0x03;
inline constexpr std::uint8_t ghost_snare_offset = 0x09;

// All 31 slots; the used ones add up to exactly sample_data_bytes.
std::array<Sample, sample_slot_count> make_samples();

} // namespace song

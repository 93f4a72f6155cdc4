#pragma once
// The Gravis Ultrasound's GF1 synthesizer: 32 voices of registers, on-board DRAM, volume ramps, pan,
// and the board's mix control. It renders lazily: before any port access takes effect it renders every
// output sample that has elapsed in virtual time, so each register write lands on the exact sample it
// would on the card.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/gf1/gf1_voice.h"
#include "machine/port_bus.h"
#include "machine/sinks.h"
#include "machine/timed_device.h"

namespace machine {

struct Gf1Config {
    std::uint16_t base_port = 0x220; // 0x210..0x260
    std::uint32_t dram_kib = 1024;   // 256, 512, 768 or 1024
};

class Gf1Card : public PortDevice {
  public:
    Gf1Card(const Clock& clock, Gf1Config config);

    void attach(PortBus& bus); // claims base+0x0, +0x6, +0x8..+0xF and +0x100..+0x107
    void attach_sink(AudioSink* sink) { sink_ = sink; }

    // Renders every output sample due before `now` and hands it to the sink.
    void render_until(Ticks now);

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t read16(std::uint16_t port) override;
    void write16(std::uint16_t port, std::uint16_t value) override;

    // Observation for front ends and tests.
    Rate output_rate() const { return rate_; }
    std::uint32_t active_voices() const { return active_voices_; }
    std::uint32_t dram_bytes() const { return dram_bytes_; }
    // Bytes into DRAM as the data port would write them one by one (nothing lands past the fitted
    // memory), for test benches that skip the port traffic of an upload.
    void fill_dram(std::uint32_t address, std::span<const std::uint8_t> bytes);

    // Output samples go to the sink in chunks of at most this many.
    static constexpr std::uint32_t block_frames = 1024;

  private:
    void reset();
    void render_block(std::uint32_t frames, std::int16_t* out);
    void flush();
    void set_active_voices(std::uint8_t value);
    void write_reset(std::uint8_t value);
    void write_register(std::uint16_t word);
    std::uint16_t read_register();
    std::uint8_t irq_status() const;
    std::uint8_t take_irq_source();
    std::uint32_t dram_address() const;

    const Clock& clock_;
    Gf1Config config_;
    AudioSink* sink_ = nullptr;
    std::uint32_t dram_bytes_ = 0;   // fitted; the rest of the address space reads 0
    std::vector<std::uint8_t> dram_; // the whole 1 MiB address space and a mirror of byte 0 past its top

    std::array<gf1::Voice, gf1::voice_count> voices_{};
    std::uint8_t voice_select_ = 0;
    std::uint8_t register_select_ = 0;
    std::uint16_t data_latch_ = 0;
    std::uint8_t mix_control_ = 0;
    std::uint8_t reset_ = 0;
    std::uint8_t active_voices_register_ = 0;
    std::uint32_t active_voices_ = gf1::min_active_voices;
    std::array<std::uint16_t, gf1::reg::last_global - gf1::reg::first_global + 1> globals_{};

    // Output sample n since the origin covers [origin_ + rate_.time_of(n), origin_ + rate_.time_of(n + 1)).
    Rate rate_;
    Ticks origin_ = 0;
    std::uint64_t samples_done_ = 0;
    Ticks next_due_ = 0; // when the next sample's period ends

    std::array<std::int32_t, 2 * block_frames> mix_{}; // the voices' sum; all zero between blocks
    std::array<std::int16_t, 2 * block_frames> out_{};
    std::uint32_t buffered_ = 0;
};

} // namespace machine

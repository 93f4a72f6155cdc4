#pragma once
// The Gravis Ultrasound's GF1 synthesizer: 32 voices of registers, on-board DRAM, volume ramps, pan,
// and the board's mix control. It renders lazily: before any port access takes effect it renders every
// output sample that has elapsed in virtual time, so each register write lands on the exact sample it
// would on the card.
#include <cstdint>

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

private:
    const Clock& clock_;
    Gf1Config config_;
    AudioSink* sink_ = nullptr;
};

} // namespace machine

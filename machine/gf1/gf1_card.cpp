#include "machine/gf1/gf1_card.h"

#include <algorithm>
#include <span>

#include "machine/gf1/gf1_registers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace machine {

using namespace gf1;

namespace {

constexpr std::uint32_t bank_bytes = 256 * 1024;
constexpr std::uint32_t max_banks = dram_max_bytes / bank_bytes;

// hw: DRAM is fitted in whole 256 KiB banks, one to four.
std::uint32_t fitted_bytes(std::uint32_t dram_kib) {
    return std::clamp<std::uint32_t>(dram_kib * 1024 / bank_bytes, 1, max_banks) * bank_bytes;
}

Rate rate_for(std::uint32_t voices) {
    return Rate{voice_loop_hz, voices};
}

constexpr std::uint16_t high_byte(std::uint32_t value) {
    return static_cast<std::uint16_t>((value & 0xFF) << 8);
}

// hw: the card hard-clips its sum to 16 bits. Reading the sum clears it for the next block. Where SSE2 is
// there, eight values at a time: the saturating pack is exactly the clip.
void take_sum(std::int32_t* sum, std::int16_t* out, std::uint32_t values) {
    constexpr std::int32_t half = 1 << (mix_fraction_bits - 1);
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(half);
    for (; i + 8 <= values; i += 8) {
        auto* low = reinterpret_cast<__m128i*>(sum + i);
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_loadu_si128(low), round), mix_fraction_bits);
        const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_loadu_si128(low + 1), round), mix_fraction_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
        _mm_storeu_si128(low, _mm_setzero_si128());
        _mm_storeu_si128(low + 1, _mm_setzero_si128());
    }
#endif
    for (; i < values; ++i) {
        out[i] = static_cast<std::int16_t>(std::clamp((sum[i] + half) >> mix_fraction_bits, -32768, 32767));
        sum[i] = 0;
    }
}

constexpr std::uint16_t dma_irq_pending = 0x40 << 8; // bit 6 of DMA control and of sampling control, read

} // namespace

Gf1Card::Gf1Card(const Clock& clock, Gf1Config config)
    : clock_(clock), config_(config), dram_bytes_(fitted_bytes(config.dram_kib)) {
    reset();
}

// Power-on: the chip held in reset, every voice and ramp stopped, line out cut, 14 voices.
void Gf1Card::reset() {
    dram_.assign(dram_max_bytes + 1, 0);
    voices_ = {};
    for (Voice& voice : voices_)
        voice.set_volume(0);
    voice_select_ = 0;
    register_select_ = 0;
    data_latch_ = 0;
    mix_control_ = MixControl::power_on;
    reset_ = 0;
    globals_ = {};
    active_voices_register_ = 0xC0 | (min_active_voices - 1);
    active_voices_ = min_active_voices;
    rate_ = rate_for(active_voices_);
    origin_ = clock_.now();
    samples_done_ = 0;
    next_due_ = origin_ + rate_.time_of(1);
    buffered_ = 0;
}

void Gf1Card::attach(PortBus& bus) {
    const std::uint16_t base = config_.base_port;
    bus.claim(base + port::mix_control, this);
    bus.claim(base + port::irq_status, this);
    bus.claim_range(base + port::adlib_first, port::adlib_last - port::adlib_first + 1, this);
    bus.claim_range(base + port::midi_control, port::dram_data - port::midi_control + 1, this);
}

// Output sample n is finished once its whole period lies before `now`, so a write at time t first shows in
// the sample whose period holds t. Whatever was rendered goes to the sink before this returns.
void Gf1Card::render_until(Ticks now) {
    if (now < next_due_) return;
    const std::uint64_t target = rate_.count_before(now - origin_ + 1) - 1;
    while (samples_done_ < target) {
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(target - samples_done_, block_frames - buffered_));
        render_block(frames, out_.data() + 2 * buffered_);
        buffered_ += frames;
        samples_done_ += frames;
        if (buffered_ == block_frames) flush();
    }
    flush();
    next_due_ = origin_ + rate_.time_of(samples_done_ + 1);
}

void Gf1Card::flush() {
    if (buffered_ == 0) return;
    if (sink_) {
        const Ticks first = origin_ + rate_.time_of(samples_done_ - buffered_);
        sink_->samples(first, rate_, std::span<const std::int16_t>(out_.data(), 2 * buffered_));
    }
    buffered_ = 0;
}

void Gf1Card::render_block(std::uint32_t frames, std::int16_t* out) {
    const std::uint32_t values = 2 * frames;
    if (!(reset_ & ResetControl::run)) { // held in reset: nothing moves
        std::fill_n(out, values, 0);
        return;
    }
    const bool audible =
        sink_ && (reset_ & ResetControl::dac_enable) && !(mix_control_ & MixControl::line_out_off);
    std::int32_t* mix = audible ? mix_.data() : nullptr;
    // hw: only voices 0..N-1 are serviced; the others stand still.
    bool mixed = false;
    for (std::uint32_t v = 0; v < active_voices_; ++v)
        if (voices_[v].render(frames, dram_.data(), mix)) mixed = true;
    if (!mixed) {
        std::fill_n(out, values, 0);
        return;
    }
    take_sum(mix_.data(), out, values);
}

std::uint8_t Gf1Card::read8(std::uint16_t port) {
    render_until(clock_.now());
    switch (static_cast<std::uint16_t>(port - config_.base_port)) {
    case port::irq_status:
        return irq_status();
    case port::voice_select:
        return voice_select_;
    case port::register_select:
        return register_select_;
    case port::data_low:
        return static_cast<std::uint8_t>(read_register());
    case port::data_high:
        return static_cast<std::uint8_t>(read_register() >> 8);
    case port::dram_data:
        return dram_[dram_address()];
    default:
        // Mix control is write-only (programs read it only to wait a bus cycle); nothing else answers.
        return 0xFF;
    }
}

void Gf1Card::write8(std::uint16_t port, std::uint8_t value) {
    render_until(clock_.now());
    switch (static_cast<std::uint16_t>(port - config_.base_port)) {
    case port::mix_control:
        mix_control_ = value;
        break;
    case port::voice_select:
        voice_select_ = value & voice_number_mask;
        break;
    case port::register_select:
        register_select_ = value;
        break;
    // The two data ports are one data word. A byte at data low waits there; the register takes the whole
    // word when its high byte arrives, or when a 16-bit write fills both at once.
    case port::data_low:
        data_latch_ = static_cast<std::uint16_t>((data_latch_ & 0xFF00) | value);
        break;
    case port::data_high:
        data_latch_ = static_cast<std::uint16_t>((data_latch_ & 0x00FF) | value << 8);
        write_register(data_latch_);
        break;
    case port::dram_data:
        if (const std::uint32_t address = dram_address(); address < dram_bytes_) {
            dram_[address] = value;
            if (address == 0) dram_[dram_max_bytes] = value;
        }
        break;
    default:
        break;
    }
}

std::uint16_t Gf1Card::read16(std::uint16_t port) {
    if (port != config_.base_port + port::data_low) return PortDevice::read16(port);
    render_until(clock_.now());
    return read_register();
}

void Gf1Card::write16(std::uint16_t port, std::uint16_t value) {
    if (port != config_.base_port + port::data_low) return PortDevice::write16(port, value);
    render_until(clock_.now());
    data_latch_ = value;
    write_register(value);
}

void Gf1Card::fill_dram(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (address >= dram_bytes_ || bytes.empty()) return;
    const std::size_t fitting = std::min<std::size_t>(bytes.size(), dram_bytes_ - address);
    std::copy_n(bytes.begin(), fitting, dram_.begin() + address);
    if (address == 0) dram_[dram_max_bytes] = bytes[0];
}

std::uint32_t Gf1Card::dram_address() const {
    const std::uint32_t high = globals_[reg::dram_address_high - reg::first_global] >> 8;
    return (high & 0x0F) << 16 | globals_[reg::dram_address_low - reg::first_global];
}

// 8-bit registers take the high byte of the data word.
void Gf1Card::write_register(std::uint16_t word) {
    const auto byte = static_cast<std::uint8_t>(word >> 8);
    Voice& voice = voices_[voice_select_];
    switch (register_select_) {
    case reg::voice_control:
        voice.control = byte;
        break;
    case reg::frequency_control:
        voice.frequency = word;
        break;
    case reg::loop_start_high:
        voice.loop_start = with_high_half(voice.loop_start, word);
        break;
    case reg::loop_start_low:
        voice.loop_start = with_low_half(voice.loop_start, word & bound_low_mask);
        break;
    case reg::end_high:
        voice.end = with_high_half(voice.end, word);
        break;
    case reg::end_low:
        voice.end = with_low_half(voice.end, word & bound_low_mask);
        break;
    case reg::ramp_rate:
        voice.ramp_rate = byte;
        break;
    case reg::ramp_start:
        voice.ramp_start = byte;
        break;
    case reg::ramp_end:
        voice.ramp_end = byte;
        break;
    case reg::current_volume:
        voice.set_volume(word);
        break;
    case reg::position_high:
        voice.position = with_high_half(voice.position, word);
        break;
    case reg::position_low:
        voice.position = with_low_half(voice.position, word);
        break;
    case reg::pan_position:
        voice.set_pan(byte);
        break;
    case reg::ramp_control:
        voice.start_ramp_control(byte);
        break;
    case reg::active_voices:
        set_active_voices(byte);
        break;
    case reg::reset:
        write_reset(byte);
        break;
    case reg::dma_address:
    case reg::dram_address_low:
        globals_[register_select_ - reg::first_global] = word;
        break;
    default:
        // DMA, timers, sampling: kept for reading back, not modelled (the program never starts them).
        if (register_select_ >= reg::first_global && register_select_ <= reg::last_global)
            globals_[register_select_ - reg::first_global] = high_byte(byte);
        break;
    }
}

std::uint16_t Gf1Card::read_register() {
    const Voice& voice = voices_[voice_select_];
    switch (register_select_) {
    case reg::read | reg::voice_control:
        return high_byte(voice.control);
    case reg::read | reg::frequency_control:
        return voice.frequency;
    case reg::read | reg::loop_start_high:
        return static_cast<std::uint16_t>(voice.loop_start >> 16);
    case reg::read | reg::loop_start_low:
        return static_cast<std::uint16_t>(voice.loop_start);
    case reg::read | reg::end_high:
        return static_cast<std::uint16_t>(voice.end >> 16);
    case reg::read | reg::end_low:
        return static_cast<std::uint16_t>(voice.end);
    case reg::read | reg::ramp_rate:
        return high_byte(voice.ramp_rate);
    case reg::read | reg::ramp_start:
        return high_byte(voice.ramp_start);
    case reg::read | reg::ramp_end:
        return high_byte(voice.ramp_end);
    case reg::read | reg::current_volume:
        return voice.volume;
    case reg::read | reg::position_high:
        return static_cast<std::uint16_t>(voice.position >> 16);
    case reg::read | reg::position_low:
        return static_cast<std::uint16_t>(voice.position);
    case reg::read | reg::pan_position:
        return high_byte(voice.pan);
    case reg::read | reg::ramp_control:
        return high_byte(voice.ramp_control);
    case reg::read | reg::active_voices:
        return high_byte(active_voices_register_);
    case reg::irq_source:
        return high_byte(take_irq_source());
    case reg::reset:
        return high_byte(reset_);
    // hw: reading DMA control or sampling control acknowledges their IRQ; this card never raises one.
    case reg::dma_control:
    case reg::sampling_control:
        return globals_[register_select_ - reg::first_global] & ~dma_irq_pending;
    default:
        if (register_select_ >= reg::first_global && register_select_ <= reg::last_global)
            return globals_[register_select_ - reg::first_global];
        return 0;
    }
}

// hw: the low five bits give N - 1; the SDK never runs fewer than 14 voices. A new N changes the rate of
// every voice at once: the sample in progress keeps its start and the new rate counts from there.
void Gf1Card::set_active_voices(std::uint8_t value) {
    active_voices_register_ = value | 0xC0;
    const std::uint32_t voices = std::max<std::uint32_t>((value & 0x1F) + 1u, min_active_voices);
    if (voices == active_voices_) return;
    flush();
    origin_ += rate_.time_of(samples_done_);
    samples_done_ = 0;
    active_voices_ = voices;
    rate_ = rate_for(voices);
    next_due_ = origin_ + rate_.time_of(1);
}

// hw: entering reset drops the DAC and IRQ enables, and so does leaving it, which is why software writes 1
// and then 7.
void Gf1Card::write_reset(std::uint8_t value) {
    if (!(value & ResetControl::run))
        reset_ = 0;
    else if (!(reset_ & ResetControl::run))
        reset_ = ResetControl::run;
    else
        reset_ = value & ResetControl::mask;
}

std::uint8_t Gf1Card::irq_status() const {
    std::uint8_t status = 0;
    for (const Voice& voice : voices_) {
        if (voice.control & VoiceControl::irq_pending) status |= IrqStatus::wave;
        if (voice.ramp_control & RampControl::irq_pending) status |= IrqStatus::ramp;
    }
    return status;
}

// The lowest voice with an IRQ pending answers, and the read acknowledges both of its flags.
std::uint8_t Gf1Card::take_irq_source() {
    for (std::uint8_t v = 0; v < voices_.size(); ++v) {
        Voice& voice = voices_[v];
        const bool wave = voice.control & VoiceControl::irq_pending;
        const bool ramp = voice.ramp_control & RampControl::irq_pending;
        if (!wave && !ramp) continue;
        voice.control &= static_cast<std::uint8_t>(~VoiceControl::irq_pending);
        voice.ramp_control &= static_cast<std::uint8_t>(~RampControl::irq_pending);
        return static_cast<std::uint8_t>(v | IrqSource::always | (wave ? 0 : IrqSource::no_wave_irq) |
                                         (ramp ? 0 : IrqSource::no_ramp_irq));
    }
    return IrqSource::always | IrqSource::no_wave_irq | IrqSource::no_ramp_irq;
}

} // namespace machine

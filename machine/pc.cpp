#include "machine/pc.h"

#include <algorithm>

namespace machine {

namespace {

// Where the BIOS keeps its own routines, and the data-area fields the program may look at.
constexpr std::uint16_t bios_segment = 0xF000;
constexpr std::uint16_t bios_timer_offset = 0xFEA5;
constexpr std::uint16_t bios_keyboard_offset = 0xE987;
constexpr std::uint16_t bios_iret_offset = 0xFF53;
constexpr std::uint32_t bda_timer_count = 0x46C;
constexpr std::uint32_t bda_midnight_flag = 0x470;
constexpr std::uint32_t ticks_per_day = 0x1800B0;

// Deeper nesting than this means a handler re-enables interrupts and never finishes in time; further
// requests wait instead of overflowing the host's stack.
constexpr int max_interrupt_depth = 64;

bool in_display_window(std::uint32_t linear) {
    return linear >= display_window_start && linear < display_window_end;
}

} // namespace

Pc::Pc(const PcConfig& config)
    : cpu_(config.cpu), pit_(*this, pic_), keyboard_(pic_), vga_(*this, config.vga),
      bios_video_(memory_, vga_), dos_(memory_, bios_video_, config.free_kib, config.directory),
      port_cost_(config.port_cost) {
    bus_.claim(Pic::command_port, &pic_);
    bus_.claim(Pic::mask_port, &pic_);
    bus_.claim(Pit::channel0_port, &pit_);
    bus_.claim(Pit::control_port, &pit_);
    bus_.claim(KeyboardController::data_port, &keyboard_);
    bus_.claim(KeyboardController::status_port, &keyboard_);
    vga_.attach(bus_);
    if (config.gus) {
        gus_ = std::make_unique<Gf1Card>(*this, config.gus_config);
        gus_->attach(bus_);
    }
    timed_ = {&pit_, &vga_, &keyboard_};
    for (TimedDevice* device : timed_)
        device->report_to(&earliest_event_);
    install_bios();
    bios_video_.power_on();
}

void Pc::attach(VideoSink* video, AudioSink* audio, ConsoleSink* console, TraceSink* trace) {
    vga_.attach_sink(video);
    if (gus_) gus_->attach_sink(audio);
    dos_.attach_console(console);
    trace_ = trace;
}

void Pc::install_bios() {
    for (int vector = 0; vector < 256; ++vector) {
        memory_.write16(vector * 4, bios_iret_offset);
        memory_.write16(vector * 4 + 2, bios_segment);
    }
    memory_.write16(8 * 4, bios_timer_offset);
    memory_.write16(9 * 4, bios_keyboard_offset);
    routines_.install(bios_segment, bios_timer_offset, &Pc::bios_timer_handler, this);
    routines_.install(bios_segment, bios_keyboard_offset, &Pc::bios_keyboard_handler, this);
    routines_.install(bios_segment, bios_iret_offset, &Pc::bios_return, this);
    memory_.write16(0x463, 0x3D4); // CRTC base port of a colour adapter
    pic_.reset();
    pit_.reset();
}

// hw: the BIOS's interrupt 8 counts the day's ticks at 0040:006C and rolls over at midnight.
void Pc::bios_timer_handler(void* context) {
    auto& pc = *static_cast<Pc*>(context);
    std::uint32_t count = pc.memory_.read32(bda_timer_count) + 1;
    if (count >= ticks_per_day) {
        count = 0;
        pc.memory_.write8(bda_midnight_flag, 1);
    }
    pc.memory_.write32(bda_timer_count, count);
    pc.out8(Pic::command_port, Pic::end_of_interrupt);
}

// The BIOS keyboard handler takes the code off the controller; nothing of ours reads its buffer.
void Pc::bios_keyboard_handler(void* context) {
    auto& pc = *static_cast<Pc*>(context);
    pc.in8(KeyboardController::data_port);
    pc.out8(Pic::command_port, Pic::end_of_interrupt);
}

void Pc::bios_return(void*) {}

int Pc::run(const std::function<void()>& program) {
    int exit_code = 0;
    try {
        program();
    } catch (const ProgramTerminated& terminated) {
        exit_code = terminated.exit_code;
    } catch (const PowerOff& off) {
        exit_code = off.exit_code;
    }
    interrupt_depth_ = 0;
    if (gus_) gus_->render_until(now_);
    TraceEvent exit_event{"exit", {"code"}, {exit_code}, 1};
    trace(exit_event);
    return exit_code;
}

void Pc::trace(const TraceEvent& event) {
    if (trace_) trace_->event(now_, event);
}

std::uint8_t Pc::in8(std::uint16_t port) {
    const std::uint8_t value = bus_.read8(port);
    Ticks duration = port_cost_;
    if (port == last_read_port_ && value == last_read_value_) {
        // The program is polling. Reads before the time the device names would all give this value, so
        // the machine moves on to the first poll that may see a change.
        if (const PortDevice* device = bus_.device_at(port)) {
            const Ticks stable = device->stable_until(port);
            if (stable > now_ + port_cost_)
                duration = (stable - now_ + port_cost_ - 1) / port_cost_ * port_cost_;
        }
    }
    last_read_port_ = port;
    last_read_value_ = value;
    advance(duration);
    return value;
}

std::uint16_t Pc::in16(std::uint16_t port) {
    const std::uint16_t value = bus_.read16(port);
    after_access();
    advance(port_cost_);
    return value;
}

void Pc::out8(std::uint16_t port, std::uint8_t value) {
    bus_.write8(port, value);
    after_access();
    advance(port_cost_);
    deliver_interrupts(); // an end-of-interrupt or a new mask may release a waiting request
}

void Pc::out16(std::uint16_t port, std::uint16_t value) {
    bus_.write16(port, value);
    after_access();
    advance(port_cost_);
    deliver_interrupts();
}

std::uint8_t Pc::read8(std::uint32_t linear) const {
    return in_display_window(linear) ? vga_.memory_read8(linear) : memory_.read8(linear);
}

void Pc::write8(std::uint32_t linear, std::uint8_t value) {
    if (in_display_window(linear))
        display_store8(linear, value);
    else
        memory_.write8(linear, value);
}

void Pc::display_store8(std::uint32_t linear, std::uint8_t value) {
    vga_.memory_write8(linear, value);
    after_access();
    advance(display_store_cost);
}

void Pc::display_store32(std::uint32_t linear, std::uint32_t value) {
    vga_.memory_write32(linear, value);
    after_access();
    advance(display_store_cost);
}

void Pc::display_fill(std::uint32_t linear, std::uint8_t value, std::uint32_t count) {
    vga_.memory_fill(linear, value, count);
    after_access();
    advance(display_store_cost * count);
}

// Exactly as `count` single stores in turn: the stores that end before the next event go as one run, and
// the event comes after the store that reaches its time, as it would between single stores.
void Pc::display_copy(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count) {
    while (count > 0) {
        std::uint32_t run = 1;
        if (earliest_event_ > now_)
            run = static_cast<std::uint32_t>(std::min<Ticks>(
                count, (earliest_event_ - now_ + display_store_cost - 1) / display_store_cost));
        vga_.memory_copy(linear, bytes, run);
        after_access();
        advance(display_store_cost * run);
        linear += run;
        bytes += run;
        count -= run;
    }
}

void Pc::sti() {
    cpu_.set_interrupt_flag(true);
    deliver_interrupts();
}

void Pc::load_flags(std::uint16_t value) {
    cpu_.load_flags(value);
    deliver_interrupts();
}

void Pc::set_video_mode(std::uint8_t mode) {
    bios_video_.set_mode(mode);
    after_access();
    advance(microseconds(50));
}

void Pc::run_events_until(Ticks target) {
    while (target >= earliest_event_) {
        TimedDevice* due = nullptr;
        Ticks when = never;
        for (TimedDevice* device : timed_) {
            const Ticks t = device->next_event();
            if (t < when) {
                due = device;
                when = t;
            }
        }
        earliest_event_ = when;
        if (!due || when > target) break;
        // An interrupt handler may have run past this event's time; the event still happens, late.
        now_ = std::max(now_, when);
        earliest_event_ = 0; // the event moves its own device's next one, and what runs now may move others
        due->run_event(when);
        // The card renders lazily; at every retrace it catches up, so a live front end gets sound at
        // least once a frame even while the program leaves the card alone.
        if (due == &vga_ && gus_) gus_->render_until(when);
        deliver_interrupts();
    }
    now_ = std::max(now_, target);
}

void Pc::deliver_interrupts() {
    while (cpu_.interrupts_enabled() && interrupt_depth_ < max_interrupt_depth) {
        const int line = pic_.deliverable_line();
        if (line < 0) return;
        pic_.acknowledge(line);
        call_interrupt(static_cast<std::uint8_t>(Pic::vector_base + line));
    }
}

void Pc::call_interrupt(std::uint8_t vector) {
    const std::uint16_t saved_flags = cpu_.flags();
    const std::uint16_t offset = memory_.read16(vector * 4u);
    const std::uint16_t segment = memory_.read16(vector * 4u + 2);
    cpu_.set_interrupt_flag(false);
    ++interrupt_depth_;
    struct Unwind {
        Pc& pc;
        std::uint16_t flags;
        ~Unwind() {
            --pc.interrupt_depth_;
            pc.cpu_.load_flags(flags); // iret
        }
    } unwind{*this, saved_flags};
    after_access();
    routines_.call(segment, offset); // a vector into nowhere returns at once
}

} // namespace machine

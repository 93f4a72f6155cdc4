#pragma once
// The emulated PC: one object that owns every device and the virtual clock. Everything runs on one
// thread. Time advances only when the program touches the machine (every port access and display store
// costs a fixed bus time); interrupts are delivered synchronously inside the access that crossed their
// time, like an interrupt between two instructions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "machine/bios_video.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/far_routines.h"
#include "machine/gf1/gf1_card.h"
#include "machine/keyboard_controller.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/port_bus.h"
#include "machine/sinks.h"
#include "machine/timed_device.h"
#include "machine/vga/vga_adapter.h"

namespace machine {

// Bus costs: an ISA I/O cycle takes about a microsecond whatever the processor; a display-memory store
// is cheaper. An empty loop iteration of the busy delay is about what a 386 at 33 MHz needs for it.
inline constexpr Ticks port_access_cost = microseconds(1); // the default of PcConfig::port_cost
inline constexpr Ticks display_store_cost = nanoseconds(250);
inline constexpr Ticks busy_iteration_cost = nanoseconds(100);

struct PcConfig {
    CpuModel cpu = CpuModel::i386;
    bool vga = true; // false: an adapter that cannot set mode 12h
    bool gus = true; // a Gravis Ultrasound is fitted
    Gf1Config gus_config;
    std::uint32_t free_kib = 600;          // conventional memory DOS leaves for programs
    std::filesystem::path directory = "."; // the DOS current directory
    // What every port access costs. A virtual machine on a host's processor (KVM) leaves the processor
    // for each one, some 20 µs; a larger cost plays such a host's port accesses (display-memory stores
    // keep their cost).
    Ticks port_cost = port_access_cost;
};

// Thrown through the running program when a front end switches the machine off (window closed).
struct PowerOff {
    int exit_code = 0;
};

class Pc : public Clock {
  public:
    explicit Pc(const PcConfig& config = {});
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    void attach(VideoSink* video, AudioSink* audio, ConsoleSink* console, TraceSink* trace);

    // Runs `program` (the foreground) until it terminates through DOS or returns; renders the sound up to
    // the end and returns the exit code.
    int run(const std::function<void()>& program);

    // --- CPU-side interface -------------------------------------------------------------------------
    std::uint8_t in8(std::uint16_t port);
    std::uint16_t in16(std::uint16_t port);
    void out8(std::uint16_t port, std::uint8_t value);
    void out16(std::uint16_t port, std::uint16_t value);

    // Conventional memory (the display window goes to the adapter).
    std::uint8_t read8(std::uint32_t linear) const;
    void write8(std::uint32_t linear, std::uint8_t value);
    // Display-memory stores: one store (8 or 32 bits), a block fill (rep stosb) or a block copy (rep movsb),
    // each store costing bus time.
    void display_store8(std::uint32_t linear, std::uint8_t value);
    void display_store32(std::uint32_t linear, std::uint32_t value);
    void display_fill(std::uint32_t linear, std::uint8_t value, std::uint32_t count);
    void display_copy(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count);

    void cli() { cpu_.set_interrupt_flag(false); }
    void sti();
    void load_flags(std::uint16_t value);
    std::uint16_t flags() const { return cpu_.flags(); }
    void busy_loop(std::uint64_t iterations) { advance(iterations * busy_iteration_cost); }

    void set_video_mode(std::uint8_t mode); // interrupt 10h, function 00h
    void install_routine(std::uint16_t segment, std::uint16_t offset, Routine routine, void* context) {
        routines_.install(segment, offset, routine, context);
    }
    void trace(const TraceEvent& event);

    // --- time ---------------------------------------------------------------------------------------
    void advance(Ticks duration) { advance_to(now_ + duration); }
    // Most advances (a display store, a port access) cross no event: they only move the time.
    void advance_to(Ticks target) {
        if (target >= earliest_event_)
            run_events_until(target);
        else
            now_ = std::max(now_, target);
    }

    // --- devices, for front ends and tests ----------------------------------------------------------
    Memory& memory() { return memory_; }
    PortBus& bus() { return bus_; }
    Cpu& cpu() { return cpu_; }
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    KeyboardController& keyboard() { return keyboard_; }
    VgaAdapter& vga() { return vga_; }
    BiosVideo& bios_video() { return bios_video_; }
    Dos& dos() { return dos_; }
    Gf1Card* gus() { return gus_.get(); }
    const ProgramSegments& program() const { return program_; }
    // Loads the program's image through DOS (see Dos::load_program).
    bool load_program(const std::vector<std::uint8_t>& image) { return dos_.load_program(image, program_); }

  private:
    void run_events_until(Ticks target);
    void install_bios();
    void deliver_interrupts();
    void call_interrupt(std::uint8_t vector);
    void after_access() { last_read_port_ = -1; }

    static void bios_timer_handler(void* pc);
    static void bios_keyboard_handler(void* pc);
    static void bios_return(void* pc);

    Memory memory_;
    PortBus bus_;
    Cpu cpu_;
    Pic pic_;
    Pit pit_;
    KeyboardController keyboard_;
    VgaAdapter vga_;
    BiosVideo bios_video_;
    Dos dos_;
    std::unique_ptr<Gf1Card> gus_;
    FarRoutines routines_;
    std::vector<TimedDevice*> timed_;
    Ticks earliest_event_ = 0; // of the timed devices' next events; 0: ask them
    ProgramSegments program_;
    TraceSink* trace_ = nullptr;
    int interrupt_depth_ = 0;
    int last_read_port_ = -1;
    std::uint8_t last_read_value_ = 0;
    Ticks port_cost_ = port_access_cost;
};

} // namespace machine

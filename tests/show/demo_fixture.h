#pragma once
// A fresh PC with the demo's load image in memory, and sinks that keep what the program prints and traces.
#include <filesystem>
#include <string>
#include <vector>

#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "show/program.h"
#include "show/show.h"

namespace show::testing {

struct Console : machine::ConsoleSink {
    std::string printed;
    void text(std::string_view bytes) override { printed += bytes; }
};

struct Trace : machine::TraceSink {
    struct Event {
        std::string name;
        std::int64_t first = 0;
        std::int64_t second = 0;
    };
    std::vector<Event> events;
    void event(machine::Ticks, const machine::TraceEvent& e) override {
        events.push_back({std::string(e.name), e.field_values[0], e.field_values[1]});
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& e : events)
            n += e.name == name;
        return n;
    }
};

// The folder that holds the built program file.
inline std::filesystem::path program_folder() {
    return QELMORLA_BUILD_DIR;
}

struct DemoMachine {
    explicit DemoMachine(machine::PcConfig config = {}) : pc(config), hw(pc) {
        pc.attach(nullptr, nullptr, &console, &trace);
        const auto image = show::load_image();
        loaded = pc.load_program(std::vector<std::uint8_t>(image.begin(), image.end()));
    }
    int run_program() {
        show::Program program(hw);
        return pc.run([&] { program.main(); });
    }
    machine::Pc pc;
    hw::EmulatedHw hw;
    Console console;
    Trace trace;
    bool loaded = false;
};

} // namespace show::testing

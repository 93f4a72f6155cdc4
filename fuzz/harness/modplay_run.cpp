#include "fuzz/harness/modplay_run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <memory>

#include "fuzz/harness/pc_watch.h"
#include "host/modplay/modplay_module_file.h"
#include "host/modplay/modplay_program.h"
#include "machine/pc.h"

namespace hardening {

namespace {

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

ModplayRun run_modplay(std::span<const std::uint8_t> file, std::uint32_t max_ms) {
    ModplayRun run;
    try {
        const std::filesystem::path path = scratch_folder() / "TUNE.MOD";
        write_file(path, file);
        std::string error;
        if (!host::check_module_file(path.string(), error)) {
            if (error.empty()) run.fault = "a refused file without a reason";
            return run;
        }
        run.accepted = true;

        auto pc = std::make_unique<machine::Pc>();
        DiscardingAudio audio;
        pc->attach(nullptr, &audio, nullptr, nullptr);
        if (!pc->load_program(modplay::program_file())) {
            run.fault = "modplay's program does not load";
            return run;
        }
        modplay::give_module(*pc, path);
        PcWatch watch(*pc, true);
        hw::EmulatedHw hw(*pc);
        const machine::Ticks limit = machine::microseconds(std::uint64_t{max_ms} * 1000);
        auto program = std::make_unique<modplay::ModplayProgram>(hw, limit);
        run.exit_code = pc->run([&] { program->main(); });

        const modplay::PlayReport& report = program->report();
        if (run.exit_code == 0) {
            if (report.failure) run.fault = "a failure reported with exit code 0";
            if (report.channels != 4 && report.channels != 6 && report.channels != 8)
                run.fault = "channels " + std::to_string(report.channels);
            if (report.orders > 128) run.fault = "orders " + std::to_string(report.orders);
            if (!printable(report.title) || report.title.size() > 20) run.fault = "title not printable";
            if (report.signature != "none" && (report.signature.size() != 4 || !printable(report.signature)))
                run.fault = "signature not printable";
            if (report.end == modplay::SongEnd::limit ? report.length < limit : report.length > limit)
                run.fault =
                    std::string("length does not fit the end '") + modplay::song_end_name(report.end) + "'";
            char text[256];
            std::snprintf(text, sizeof text, "title: %s\nsignature: %s\nchannels: %u\norders: %u\nend: %s\n",
                          report.title.c_str(), report.signature.c_str(), report.channels, report.orders,
                          modplay::song_end_name(report.end));
            run.printed = text;
        } else if (run.exit_code != 1 || !report.failure) {
            run.fault = "exit code " + std::to_string(run.exit_code) + " without its failure";
        }
        // DOS ends the program without taking its blocks back; the player must have given back its own.
        if (run.fault.empty()) run.fault = watch.check_unchanged(run.exit_code == 0);
    } catch (const std::exception& error) {
        run.fault = std::string("exception: ") + error.what();
    }
    return run;
}

} // namespace hardening

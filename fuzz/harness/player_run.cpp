#include "fuzz/harness/player_run.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "fuzz/harness/pc_watch.h"
#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "player/player_context.h"
#include "support/tiny_program.h"

namespace hardening {

namespace {

constexpr std::uint32_t check_interval_us = 10'000;
constexpr std::uint32_t ticks_between_vector_checks = 8;
constexpr std::uint16_t pic_mask_port = 0x21;
constexpr std::uint8_t timer_line = 0x01;
constexpr std::uint32_t header_block_paragraphs = 68; // the loader reads the header through a block this big
constexpr std::uint32_t staging_paragraphs = 4096;

// Rows are checked as the player reads them, inside the timer interrupt.
struct RowWatch {
    std::uint32_t rows = 0;
    std::string fault;
};

void on_row(void* context, const player::PlayerState& state) {
    auto& watch = *static_cast<RowWatch*>(context);
    ++watch.rows;
    if (watch.fault.empty()) watch.fault = check_player_state(state);
}

struct DirectUpload {
    hw::Hw& hw;
    machine::Gf1Card& card;
};

void upload_directly(void* context, std::uint32_t dram_address, hw::FarAddress source, std::uint16_t length) {
    auto& upload = *static_cast<DirectUpload*>(context);
    const std::uint8_t* bytes = upload.hw.bytes(source, length);
    if (bytes) upload.card.fill_dram(dram_address, {bytes, length});
}

// The fast runs keep their PC from one run to the next: a fresh one is megabytes of new memory, which
// under the sanitizers costs more than the run. A PC is kept only after a run that left it as it found
// it, which the watch checks anyway, so the next run meets the PC a fresh one would be.
struct KeptPc {
    std::unique_ptr<machine::Pc> pc;
    std::uint32_t dram_kib = 0, free_kib = 0;
};

KeptPc& kept_pc() {
    static KeptPc kept;
    return kept;
}

std::unique_ptr<machine::Pc> take_kept_pc(const PlayerRunOptions& options) {
    KeptPc& kept = kept_pc();
    if (kept.dram_kib != options.dram_kib || kept.free_kib != options.free_kib) kept.pc.reset();
    return std::move(kept.pc);
}

void keep_pc(std::unique_ptr<machine::Pc> pc, const PlayerRunOptions& options) {
    kept_pc() = {std::move(pc), options.dram_kib, options.free_kib};
}

} // namespace

PlayerRun run_player(std::span<const std::uint8_t> module, const PlayerRunOptions& options) {
    PlayerRun run;
    try {
        const std::filesystem::path folder = scratch_folder();
        write_file(folder / "SONG.MOD", module);

        // A PC that plays sound into this run's sink is never kept.
        const bool keep = options.keep_pc && !options.render_sound;
        std::unique_ptr<machine::Pc> pc = keep ? take_kept_pc(options) : nullptr;
        DiscardingAudio audio;
        if (!pc) {
            machine::PcConfig config;
            config.gus_config.dram_kib = options.dram_kib;
            config.free_kib = options.free_kib;
            config.directory = folder;
            pc = std::make_unique<machine::Pc>(config);
            pc->attach(nullptr, options.render_sound ? &audio : nullptr, nullptr, nullptr);
            if (!pc->load_program(support::tiny_program())) {
                run.fault = "the test program does not fit";
                return run;
            }
        }
        hw::EmulatedHw hw(*pc);
        const hw::DosResult opened = open_by_name(hw, "SONG.MOD");
        if (opened.carry) {
            run.fault = "DOS cannot open the module file";
            return run;
        }

        PcWatch watch(*pc);
        // The player's routines on a data area of the run's own, as the entry point would call them, so
        // that the tick work can be called on its own too.
        auto player_state = std::make_unique<player::PlayerState>();
        const player::PlayerState& state = *player_state;
        player::PlayerContext player{hw, *player_state};
        RowWatch rows;
        player.row_observer = &on_row;
        player.row_observer_context = &rows;
        DirectUpload direct{hw, *pc->gus()};
        if (options.direct_upload) {
            player.sample_upload = &upload_directly;
            player.sample_upload_context = &direct;
        }

        if (player::player_detect(player, 0).carry) {
            run.fault = "player_detect found no card";
            return run;
        }
        const player::PlayerResult loaded = player::player_load(player, opened.ax);
        run.channel_count = state.channel_count;
        run.sample_count = state.sample_count;
        run.next_dram_address = state.samples.dram_start[player::next_dram_address];

        // What the loader may have written: its header block, the pattern block and the staging buffer.
        const std::uint32_t pattern_paragraphs =
            static_cast<std::uint32_t>(state.pattern_count) * state.channel_count * 16;
        const std::uint32_t reach =
            header_block_paragraphs +
            (loaded.carry && loaded.value == 2 ? 0 : pattern_paragraphs + staging_paragraphs);
        if (std::string fault = watch.check_after_load(reach); !fault.empty()) {
            run.fault = fault;
            return run;
        }
        if (loaded.carry) {
            run.load_error = loaded.value;
            run.fault = watch.check_unchanged(false);
            return run;
        }
        run.loaded = true;
        if (!hw.dos_close(opened.ax).carry) {
            run.fault = "player_load left the module file open";
            return run;
        }
        if (std::string fault = options.direct_upload
                                    ? std::string()
                                    : check_samples_on_card(hw, state, module, pc->gus()->dram_bytes());
            !fault.empty()) {
            run.fault = fault;
            return run;
        }

        player::player_set_volume(player, 63);
        player::player_start(player, 0);
        if (options.called_ticks > 0) {
            const std::uint8_t mask = hw.in8(pic_mask_port);
            hw.out8(pic_mask_port, mask | timer_line);
            for (std::uint32_t tick = 0; tick < options.called_ticks && state.paused == 0; ++tick) {
                player::player_tick(player);
                player::voice_fade_phase(player);
                player::voice_start_phase(player);
                if (rows.fault.empty()) rows.fault = check_player_state(state);
                if (rows.fault.empty() && tick % ticks_between_vector_checks == 0)
                    rows.fault = watch.check_vectors_while_playing();
                if (!rows.fault.empty()) break;
            }
            hw.out8(pic_mask_port, mask);
        } else {
            for (std::uint32_t done = 0; done < options.play_ms * 1000u; done += check_interval_us) {
                pc->advance(
                    machine::microseconds(std::min(check_interval_us, options.play_ms * 1000u - done)));
                if (rows.fault.empty()) rows.fault = check_player_state(state);
                if (rows.fault.empty()) rows.fault = watch.check_vectors_while_playing();
                if (!rows.fault.empty()) break;
            }
        }
        run.rows = rows.rows;
        run.song_ended = state.paused != 0;
        player::player_stop(player, 0);
        pc->gus()->render_until(pc->now());
        if (!rows.fault.empty()) {
            run.fault = "while playing: " + rows.fault;
            return run;
        }
        if (state.pattern_memory != player::no_memory_block) {
            run.fault = "player_stop kept the pattern memory";
            return run;
        }
        run.fault = watch.check_unchanged(true);
        if (keep && run.fault.empty()) keep_pc(std::move(pc), options);
    } catch (const std::exception& error) {
        run.fault = std::string("exception: ") + error.what();
    }
    return run;
}

} // namespace hardening

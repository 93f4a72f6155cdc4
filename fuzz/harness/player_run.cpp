#include "fuzz/harness/player_run.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "fuzz/harness/pc_watch.h"
#include "hw/hw.h"
#include "machine/pc.h"
#include "player/player.h"

namespace hardening {

namespace {

constexpr std::uint32_t check_interval_us = 10'000;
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

} // namespace

PlayerRun run_player(std::span<const std::uint8_t> module, const PlayerRunOptions& options) {
    PlayerRun run;
    try {
        const std::filesystem::path folder = scratch_folder();
        write_file(folder / "SONG.MOD", module);

        machine::PcConfig config;
        config.gus_config.dram_kib = options.dram_kib;
        config.free_kib = options.free_kib;
        config.directory = folder;
        auto pc = std::make_unique<machine::Pc>(config);
        DiscardingAudio audio;
        pc->attach(nullptr, options.render_sound ? &audio : nullptr, nullptr, nullptr);
        if (!pc->load_program(tiny_program())) {
            run.fault = "the test program does not fit";
            return run;
        }
        hw::Hw hw(*pc);
        const hw::DosResult opened = open_by_name(hw, "SONG.MOD");
        if (opened.carry) {
            run.fault = "DOS cannot open the module file";
            return run;
        }

        PcWatch watch(*pc);
        auto player = std::make_unique<player::Player>(hw);
        RowWatch rows;
        player->set_row_observer(&on_row, &rows);
        DirectUpload direct{hw, *pc->gus()};
        if (options.direct_upload) player->set_sample_upload(&upload_directly, &direct);

        if (player->player_call(player::player_detect_function).carry) {
            run.fault = "player_detect found no card";
            return run;
        }
        const player::PlayerResult loaded = player->player_call(player::player_load_function, opened.ax);
        const player::PlayerState& state = player->state();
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

        player->player_call(player::player_set_volume_function, 63);
        player->player_call(player::player_start_function);
        for (std::uint32_t done = 0; done < options.play_ms * 1000u; done += check_interval_us) {
            pc->advance(machine::microseconds(std::min(check_interval_us, options.play_ms * 1000u - done)));
            if (rows.fault.empty()) rows.fault = check_player_state(state);
            if (rows.fault.empty()) rows.fault = watch.check_vectors_while_playing();
            if (!rows.fault.empty()) break;
        }
        run.rows = rows.rows;
        run.song_ended = state.paused != 0;
        player->player_call(player::player_stop_function);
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
    } catch (const std::exception& error) {
        run.fault = std::string("exception: ") + error.what();
    }
    return run;
}

} // namespace hardening

// A cross-check against an independent player: the same module rendered by openmpt123 has its notes at
// the same moments as ours, within one tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "player_test_support.h"
#include "support/missing_tool.h"

namespace player_test {
namespace {

using namespace player;

// A short decaying tone, so every note is a separate burst in the output.
std::vector<std::uint8_t> burst(int length) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const double envelope = 1.0 - static_cast<double>(i) / length;
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            static_cast<std::int8_t>(std::lround(110 * envelope * std::sin(i * 0.7))));
    }
    data.back() = 0;
    return data;
}

// Speed and tempo changes, a pattern break, a position jump and the song's end.
ModuleBuilder course_module() {
    ModuleBuilder module;
    module.sample(1,
                  {.length_words = 100, .volume = 64, .loop_start = 0, .loop_length = 1, .data = burst(200)});
    module.orders({0, 1, 2, 3});
    const Cell note{.sample = 1, .period = 428};
    for (int row : {0, 2, 4, 7, 8, 10})
        module.cell(0, row, 0, note);
    module.cell(0, 0, 1, {.effect = 0xF, .param = 4});
    module.cell(0, 8, 1, {.effect = 0xF, .param = 0x96});
    module.cell(0, 12, 1, {.effect = 0xD, .param = 0x04});
    for (int row : {4, 6, 8, 9, 11})
        module.cell(1, row, 0, note);
    module.cell(1, 8, 1, {.effect = 0xF, .param = 3});
    module.cell(1, 12, 1, {.effect = 0xB, .param = 3});
    for (int row : {0, 3, 5})
        module.cell(3, row, 0, note);
    module.cell(3, 1, 1, {.effect = 0xF, .param = 0x7D});
    module.cell(3, 7, 1, {.effect = 0xD, .param = 0});
    return module;
}

// Times (seconds) where a burst begins after at least 5 ms of silence.
std::vector<double> onsets(const std::vector<std::int16_t>& samples, double rate_hz) {
    std::vector<double> found;
    const std::size_t quiet_needed = static_cast<std::size_t>(rate_hz * 0.005);
    std::size_t quiet = 0;
    bool armed = true;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int level = std::abs(samples[i]);
        quiet = level < 30 ? quiet + 1 : 0;
        if (quiet >= quiet_needed) armed = true;
        if (level > 300 && armed) {
            found.push_back(static_cast<double>(i) / rate_hz);
            armed = false;
        }
    }
    return found;
}

TEST(ReferencePlayer, RowOnsetsMatchOpenmpt123WithinOneTick) {
    if (std::system("command -v openmpt123 > /dev/null 2>&1") != 0) QELMORLA_MISSING_TOOL("openmpt123");
    const ModuleBuilder module = course_module();

    // Ours: the moments of the row ticks that start a note on channel 0.
    PlayerRig rig;
    struct Rows {
        machine::Pc* pc;
        std::vector<double> note_times;
    } rows{&rig.pc(), {}};
    rig.player().set_row_observer(
        [](void* context, const PlayerState& state) {
            auto& r = *static_cast<Rows*>(context);
            if (state.channels[0].trigger == trigger_note)
                r.note_times.push_back(machine::to_seconds(r.pc->now()));
        },
        &rows);
    rig.detect_and_load(module);
    rig.call(player_start_function);
    while (rig.state().paused == 0 && machine::to_seconds(rig.pc().now()) < 20)
        rig.interrupts(100);
    rig.call(player_stop_function);

    // Theirs.
    const std::filesystem::path file = rig.directory() / "course.mod";
    rig.write_file("course.mod", module.bytes());
    const std::string command =
        "openmpt123 --quiet --render --output-type raw --samplerate 44100 --channels 1 "
        "--no-float --end-time 20 '" +
        file.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::int16_t> theirs;
    if (std::FILE* raw = std::fopen((file.string() + ".raw").c_str(), "rb")) {
        std::int16_t buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, sizeof buffer[0], 4096, raw)) > 0;)
            theirs.insert(theirs.end(), buffer, buffer + got);
        std::fclose(raw);
    }
    const std::vector<double> their_onsets = onsets(theirs, 44100.0);

    ASSERT_EQ(rows.note_times.size(), 14u);
    ASSERT_EQ(their_onsets.size(), rows.note_times.size());
    const double one_tick = 1.0 / 60; // at the fastest tempo of the song, 150
    for (std::size_t i = 1; i < rows.note_times.size(); ++i)
        EXPECT_NEAR(rows.note_times[i] - rows.note_times[0], their_onsets[i] - their_onsets[0], one_tick)
            << "note " << i;
}

} // namespace
} // namespace player_test

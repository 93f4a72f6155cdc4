#include "fuzz/harness/show_run.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "show/program.h"
#include "show/show.h"

namespace hardening {

namespace {

constexpr std::uint8_t planar_mode = 0x0D;
constexpr std::uint32_t bios_data_area = 0x400;
constexpr std::uint32_t bios_data_area_end = 0x500;
constexpr int plane_count = 4;
constexpr std::uint32_t plane_bytes = 0x10000;

struct Input {
    std::span<const std::uint8_t> bytes;
    std::uint8_t at(std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
    std::uint16_t word(std::size_t i) const { return static_cast<std::uint16_t>(at(i) | at(i + 1) << 8); }
};

using Planes = std::array<std::array<std::uint8_t, plane_bytes>, plane_count>;

std::string check_planes(const Planes& before, const machine::VgaAdapter& vga, std::uint8_t planes_written,
                         std::uint32_t first_written, std::uint32_t& changed) {
    changed = 0;
    for (int p = 0; p < plane_count; ++p) {
        const auto& now = vga.plane(p);
        for (std::uint32_t at = 0; at < plane_bytes; ++at) {
            if (now[at] == before[static_cast<std::size_t>(p)][at]) continue;
            ++changed;
            if (!(planes_written & (1u << p)))
                return "plane " + std::to_string(p) + " changed at " + std::to_string(at) +
                       " outside the map mask";
            if (at < first_written)
                return "plane " + std::to_string(p) + " changed at " + std::to_string(at) +
                       ", before the draw offset " + std::to_string(first_written);
        }
    }
    return {};
}

} // namespace

std::vector<std::uint8_t> ShowInput::bytes() const {
    const std::uint8_t head[] = {static_cast<std::uint8_t>((step ? 1 : 0) | (hidden_page_0 ? 2 : 0)),
                                 static_cast<std::uint8_t>(draw_offset),
                                 static_cast<std::uint8_t>(draw_offset >> 8),
                                 frame,
                                 map_mask,
                                 static_cast<std::uint8_t>(record_offset),
                                 static_cast<std::uint8_t>(record_offset >> 8),
                                 static_cast<std::uint8_t>(record_segment),
                                 static_cast<std::uint8_t>(record_segment >> 8),
                                 static_cast<std::uint8_t>(script_offset),
                                 static_cast<std::uint8_t>(script_offset >> 8)};
    std::vector<std::uint8_t> out(show_input_header_bytes + record.size());
    std::copy(std::begin(head), std::end(head), out.begin());
    std::copy(entry.begin(), entry.end(), out.begin() + sizeof head);
    std::copy(record.begin(), record.end(), out.begin() + show_input_header_bytes);
    return out;
}

std::vector<std::uint8_t> frame_record(std::uint8_t escape, std::span<const std::uint8_t> stream) {
    std::vector<std::uint8_t> record(6 + stream.size());
    record[0] = static_cast<std::uint8_t>(record.size());
    record[1] = static_cast<std::uint8_t>(record.size() >> 8);
    record[2] = 'q';
    record[3] = 'e';
    record[4] = 'l';
    record[5] = escape;
    std::copy(stream.begin(), stream.end(), record.begin() + 6);
    return record;
}

ShowRun run_show(std::span<const std::uint8_t> bytes) {
    ShowRun run;
    const Input input{bytes};
    try {
        auto pc = std::make_unique<machine::Pc>(machine::PcConfig{});
        const auto image = show::load_image();
        if (!pc->load_program(std::vector<std::uint8_t>(image.begin(), image.end()))) {
            run.fault = "the demo's image does not load";
            return run;
        }
        hw::EmulatedHw hw(*pc);
        auto demo = std::make_unique<show::Demo>(hw);
        hw.bios_set_mode(planar_mode);

        const hw::FarAddress record{input.word(5), input.word(7)};
        const std::uint8_t frame = input.at(3);
        const hw::FarAddress entry =
            demo->data.at(static_cast<std::uint16_t>(show::data::layout::frame_table + frame * 4));
        hw.poke16(entry, record.offset);
        hw.poke16({static_cast<std::uint16_t>(entry.offset + 2), entry.segment}, record.segment);
        for (std::size_t i = show_input_header_bytes; i < bytes.size(); ++i)
            pc->memory().write8(record.linear() + static_cast<std::uint32_t>(i - show_input_header_bytes),
                                bytes[i]);

        run.stepped = (input.at(0) & 1) != 0;
        const std::uint16_t script_offset = input.word(9);
        if (run.stepped) {
            const hw::FarAddress step =
                demo->data.at(static_cast<std::uint16_t>(show::data::layout::show_script + script_offset));
            for (std::uint16_t i = 0; i < show::data::script_entry_size; ++i)
                hw.poke8({static_cast<std::uint16_t>(step.offset + i), step.segment}, input.at(11 + i));
            demo->state.script_offset = script_offset;
            demo->state.draw_offset = (input.at(0) & 2) ? 0 : show::data::page_size;
        } else {
            demo->state.draw_offset = input.word(1);
        }

        Planes planes;
        for (int p = 0; p < plane_count; ++p)
            planes[static_cast<std::size_t>(p)] = pc->vga().plane(p);
        const std::uint8_t* memory = pc->memory().span(0, machine::memory_size);
        const std::vector<std::uint8_t> memory_before(memory, memory + machine::memory_size);
        const show::data::ShowState state_before = demo->state;

        std::uint8_t planes_written = 0;
        if (run.stepped) {
            show::apply_script_step(*demo);
            planes_written = 0x07;
        } else {
            show::draw_frame(*demo, input.at(4), frame);
            planes_written = input.at(4) & 0x0F;
            if (pc->vga().map_mask() != (input.at(4) & 0x0F))
                run.fault = "the map mask is not the one passed";
        }

        if (run.fault.empty())
            run.fault =
                check_planes(planes, pc->vga(), planes_written, state_before.draw_offset, run.bytes_drawn);
        for (std::uint32_t at = 0; at < machine::display_window_start && run.fault.empty(); ++at)
            if (memory[at] != memory_before[at] && (at < bios_data_area || at >= bios_data_area_end))
                run.fault = "conventional memory changed at " + std::to_string(at);
        if (run.fault.empty() && demo->state.draw_offset != state_before.draw_offset)
            run.fault = "the draw offset moved";
        if (run.fault.empty() && run.stepped) {
            const std::uint16_t next =
                static_cast<std::uint16_t>(script_offset + show::data::script_entry_size);
            const bool wrapped = next >= show::data::script_size;
            if (demo->state.script_offset != (wrapped ? 0 : next))
                run.fault = "the script offset is not the next entry's";
            if (wrapped != (demo->state.show_finished != 0))
                run.fault = "the end of the script is not marked as such";
            for (std::size_t i = 8; i < demo->state.palette_image.size(); ++i)
                if (demo->state.palette_image[i].red != state_before.palette_image[i].red ||
                    demo->state.palette_image[i].green != state_before.palette_image[i].green ||
                    demo->state.palette_image[i].blue != state_before.palette_image[i].blue)
                    run.fault = "palette entry " + std::to_string(i) + " changed";
        }
    } catch (const std::exception& error) {
        run.fault = std::string("exception: ") + error.what();
    }
    return run;
}

} // namespace hardening

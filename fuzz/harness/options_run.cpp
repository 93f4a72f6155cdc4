#include "fuzz/harness/options_run.h"

#include <string_view>
#include <variant>
#include <vector>

#include "host/command_line/options.h"

namespace hardening {

namespace {

constexpr std::size_t max_arguments = 64;
constexpr machine::Ticks longest_time = (100'000 + 1) * machine::units_per_second;

std::string check_keys(const std::vector<machine::ScheduledKey>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].time >= longest_time) return "a key later than 100,000 s";
        if (i > 0 && keys[i].time < keys[i - 1].time) return "keys out of order";
    }
    return {};
}

std::string check_machine(const machine::PcConfig& config) {
    const std::uint16_t port = config.gus_config.base_port;
    if (port < 0x210 || port > 0x260 || port % 0x10 != 0) return "card port out of range";
    const std::uint32_t kib = config.gus_config.dram_kib;
    if (kib != 256 && kib != 512 && kib != 768 && kib != 1024) return "card memory not a card's";
    if (config.free_kib < 64 || config.free_kib > 620) return "free memory out of range";
    if (config.port_cost < machine::nanoseconds(100) || config.port_cost > machine::nanoseconds(100'000))
        return "port cost out of range";
    return {};
}

} // namespace

std::string run_options(std::span<const std::uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    std::vector<std::string_view> args;
    for (std::size_t from = 0; from <= text.size() && args.size() < max_arguments;) {
        const std::size_t nul = text.find('\0', from);
        const std::size_t end = nul == std::string_view::npos ? text.size() : nul;
        args.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (text.empty()) args.clear();

    const auto options = host::parse_options(args);
    if (const auto* error = std::get_if<std::string>(&options)) {
        if (error->empty()) return "parse_options refused without a reason";
    } else {
        const host::Options& o = std::get<host::Options>(options);
        if (o.scale < 0 || o.scale > host::max_window_scale) return "window scale out of range";
        if (std::string fault = check_machine(o.machine); !fault.empty()) return fault;
        if (std::string fault = check_keys(o.keys); !fault.empty()) return fault;
    }

    const auto modplay = host::parse_modplay_options(args);
    if (const auto* error = std::get_if<std::string>(&modplay)) {
        if (error->empty()) return "parse_modplay_options refused without a reason";
    } else {
        const host::ModplayOptions& o = std::get<host::ModplayOptions>(modplay);
        // Only --help and --version need no module.
        if (!o.help && !o.version && o.module_path.empty()) return "modplay accepted no module";
        if (o.max_time == 0 || o.max_time >= longest_time) return "modplay time limit out of range";
        if (o.dram_kib != 256 && o.dram_kib != 512 && o.dram_kib != 768 && o.dram_kib != 1024)
            return "modplay card memory not a card's";
    }

    const auto keys = host::parse_keys(text);
    if (const auto* error = std::get_if<std::string>(&keys)) {
        if (error->empty()) return "parse_keys refused without a reason";
    } else if (std::string fault = check_keys(std::get<std::vector<machine::ScheduledKey>>(keys));
               !fault.empty()) {
        return fault;
    }

    machine::Ticks time = 0;
    if (host::parse_seconds(text, time)) {
        if (time >= longest_time) return "seconds past 100,000";
        // A whole number of seconds is exact.
        if (text.find('.') == std::string_view::npos && time % machine::units_per_second != 0)
            return "whole seconds not exact";
    }
    return {};
}

} // namespace hardening

// The figures that say whether the program is fast and small enough, each measured here against real
// time or against a peer measured in the same run, printed as one table:
//   - the whole show headless: with the trace only, with WAV, and recorded to H.264 video;
//   - the GF1 model's mixing at 4, 8 and 14 sounding voices (from gf1_mix_bench);
//   - modplay rendering the show's module to WAV beside openmpt123 and xmp rendering the same file;
//   - the peak memory of a headless show;
//   - the show in a window on a virtual display: CPU, underruns, audio/picture offset, beside how late
//     the host itself wakes a sleeping thread meanwhile;
//   - the WebAssembly core: the whole show under node, and the page in headless Chromium (core time per
//     animation frame, what a first visit downloads).
// Each speed is the best of a few runs, so that a busy moment of the host does not decide it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using support::ChildRun;
using support::run_child;
using support::VirtualDisplay;

struct Row {
    std::string what, result, target, verdict;
};

std::vector<Row> rows;

void add(std::string what, std::string result, std::string target = "",
         std::optional<bool> met = std::nullopt) {
    rows.push_back({std::move(what), std::move(result), std::move(target), met ? (*met ? "yes" : "NO") : ""});
    std::fprintf(stderr, "  %s: %s\n", rows.back().what.c_str(), rows.back().result.c_str());
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string times_real_time(double ratio) {
    return format(ratio >= 100 ? "%.0fx real time" : "%.1fx real time", ratio);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Seconds of sound in a PCM WAV file, from its own header (0 when it is not one).
double wav_seconds(const fs::path& path) {
    const std::string bytes = slurp(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return 0;
    const auto le = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    std::uint64_t bytes_per_second = 0, data = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint64_t size = le(at + 4, 4);
        if (id == "fmt " && at + 16 <= bytes.size()) bytes_per_second = le(at + 8 + 8, 4);
        if (id == "data") {
            data = std::min<std::uint64_t>(size, bytes.size() - at - 8);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return bytes_per_second > 0 ? static_cast<double>(data) / static_cast<double>(bytes_per_second) : 0;
}

// The virtual time of the last line of a trace (the machine's exit), in seconds.
double trace_end_seconds(const fs::path& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    const auto at = last.find("\"t_us\":");
    return at == std::string::npos ? 0 : std::atof(last.c_str() + at + 7) / 1e6;
}

// The best (fastest) of `repeats` runs; a failed run ends the measurement.
std::optional<ChildRun> best_of(int repeats, const std::vector<std::string>& argv, const fs::path& directory,
                                const std::vector<std::string>& environment = {}) {
    std::optional<ChildRun> best;
    for (int i = 0; i < repeats; ++i) {
        ChildRun run = run_child(argv, directory.string(), environment);
        if (run.exit_code != 0) {
            std::fprintf(stderr, "  %s failed (exit %d): %s\n", argv[0].c_str(), run.exit_code,
                         run.err.c_str());
            return std::nullopt;
        }
        if (!best || run.wall_seconds < best->wall_seconds) best = run;
    }
    return best;
}

bool installed(const std::string& program) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (::access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// --- the show ---------------------------------------------------------------------------------------

void show_rows(const fs::path& work, bool quick) {
    const std::string exe = QELMORLA_EXE_PATH;
    const fs::path folder = fs::path(exe).parent_path();
    const int repeats = quick ? 1 : 3;

    const auto traced =
        best_of(repeats, {exe, "--headless", "--trace", (work / "show.jsonl").string()}, folder);
    const double show_seconds = trace_end_seconds(work / "show.jsonl");
    if (!traced || show_seconds <= 0) {
        add("whole show headless, trace only", "failed");
        return;
    }
    add("whole show headless, trace only", times_real_time(show_seconds / traced->wall_seconds));

    const auto wav = best_of(repeats, {exe, "--headless", "--wav", (work / "show.wav").string()}, folder);
    if (wav) {
        const double ratio = show_seconds / wav->wall_seconds;
        add("whole show headless, --wav", times_real_time(ratio), ">= 500x", ratio >= 500);
    } else {
        add("whole show headless, --wav", "failed", ">= 500x", false);
    }

    const auto plain = best_of(1, {exe, "--headless"}, folder);
    if (plain) {
        const double mib = static_cast<double>(plain->max_rss_kib) / 1024.0;
        add("peak memory, whole show headless", format("%.1f MiB", mib), "< 40 MiB", mib < 40);
    }

    if (!installed("ffmpeg")) {
        add("whole show --record .mp4 (1600x1200 H.264)", "skipped: no ffmpeg", ">= 10x", std::nullopt);
        return;
    }
    const auto video = best_of(1, {exe, "--record", (work / "show.mp4").string()}, folder);
    if (video) {
        const double ratio = show_seconds / video->wall_seconds;
        add("whole show --record .mp4 (1600x1200 H.264)", times_real_time(ratio), ">= 10x", ratio >= 10);
        const auto size = fs::file_size(work / "show.mp4");
        add("  its file", format("%.0f MiB", static_cast<double>(size) / (1 << 20)) +
                              format(", %.1f Mbit/s", static_cast<double>(size) * 8 / 1e6 / show_seconds));
    } else {
        add("whole show --record .mp4 (1600x1200 H.264)", "failed", ">= 10x", false);
    }
    fs::remove(work / "show.mp4");
    fs::remove(work / "show.wav");
}

// --- the card's mixing ------------------------------------------------------------------------------

std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell.push_back(c);
        }
    }
    cells.push_back(cell);
    return cells;
}

void mixing_rows(bool quick) {
    const auto run = run_child({GF1_MIX_BENCH_PATH, "--benchmark_format=csv",
                                "--benchmark_filter=BM_Gf1Mix/voices:(4|8|14)/frames:1024",
                                quick ? "--benchmark_min_time=0.1" : "--benchmark_min_time=1"},
                               ".");
    std::istringstream lines(run.out);
    std::map<std::string, std::size_t> column;
    for (std::string line; std::getline(lines, line);) {
        const auto cells = split_csv(line);
        if (cells.empty()) continue;
        if (cells[0] == "name") {
            for (std::size_t i = 0; i < cells.size(); ++i)
                column[cells[i]] = i;
            continue;
        }
        if (!column.count("voice_samples/s") || !cells[0].starts_with("BM_Gf1Mix/voices:")) continue;
        const int voices = std::atoi(cells[0].c_str() + std::strlen("BM_Gf1Mix/voices:"));
        const double rate = std::atof(cells[column["voice_samples/s"]].c_str());
        add("GF1 mixing, " + std::to_string(voices) + " sounding voices",
            format("%.1f M voice-samples/s", rate / 1e6) + " (" + times_real_time(rate / voices / 44100.0) +
                ")");
    }
    if (run.exit_code != 0) add("GF1 mixing", "failed: " + run.err);
}

// --- the module player beside its peers ---------------------------------------------------------------

void player_rows(const fs::path& work, bool quick) {
    const fs::path module = work / "qelmorla.mod";
    fs::copy_file(QELMORLA_MODULE_PATH, module, fs::copy_options::overwrite_existing);
    const int repeats = quick ? 1 : 7;
    struct Peer {
        std::string name;
        std::vector<std::string> argv;
        fs::path wav;
    };
    const std::vector<Peer> players{
        {"modplay",
         {MODPLAY_PATH, module.string(), "--wav", (work / "modplay.wav").string()},
         work / "modplay.wav"},
        {"openmpt123",
         {"openmpt123", "--batch", "--quiet", "--force", "--no-float", "--samplerate", "44100", "--render",
          module.string()},
         fs::path(module.string() + ".wav")},
        {"xmp",
         {"xmp", "--quiet", "--frequency", "44100", "--output-file", (work / "xmp.wav").string(),
          module.string()},
         work / "xmp.wav"},
    };
    // Round by round, each player once a round, so that a busy moment of the machine does not fall on
    // one player's runs only; each keeps its fastest run.
    std::map<std::string, double> ratio;
    std::map<std::string, bool> dropped;
    for (int round = 0; round < repeats; ++round) {
        for (const Peer& peer : players) {
            if (dropped[peer.name]) continue;
            if (peer.name != "modplay" && !installed(peer.name)) {
                if (round == 0) add("module to WAV: " + peer.name, "skipped: not installed");
                dropped[peer.name] = true;
                continue;
            }
            const auto run = best_of(1, peer.argv, work);
            const double seconds = wav_seconds(peer.wav);
            if (!run || seconds <= 0) {
                add("module to WAV: " + peer.name, "failed");
                dropped[peer.name] = true;
                ratio.erase(peer.name);
                continue;
            }
            ratio[peer.name] = std::max(ratio[peer.name], seconds / run->wall_seconds);
            fs::remove(peer.wav);
        }
    }
    double best_peer = 0;
    for (const auto& [name, r] : ratio)
        if (name != "modplay") best_peer = std::max(best_peer, r);
    for (const Peer& peer : players) {
        if (!ratio.count(peer.name)) continue;
        if (peer.name == "modplay")
            add("module to WAV: modplay", times_real_time(ratio[peer.name]),
                best_peer > 0 ? ">= the faster peer" : "",
                best_peer > 0 ? std::optional(ratio[peer.name] >= best_peer) : std::nullopt);
        else
            add("module to WAV: " + peer.name, times_real_time(ratio[peer.name]));
    }
}

// --- the window ---------------------------------------------------------------------------------------

// How late this machine wakes a thread that sleeps a millisecond at a time, measured beside a window run:
// a picture cannot come closer to its moment than the host lets the program run.
class WakeUpLateness {
  public:
    WakeUpLateness() : thread_([this] { measure(); }) {}
    ~WakeUpLateness() { stop(); }
    // The worst lateness in milliseconds, and the share of wake-ups within `frame_ms`.
    std::pair<double, double> stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return {worst_us_ / 1000.0,
                count_ ? static_cast<double>(within_) / static_cast<double>(count_) : 1.0};
    }

  private:
    void measure() {
        using clock = std::chrono::steady_clock;
        constexpr auto nap = std::chrono::milliseconds(1);
        while (!stop_) {
            const auto asked = clock::now() + nap;
            std::this_thread::sleep_until(asked);
            const auto late =
                std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - asked).count();
            worst_us_ = std::max<std::int64_t>(worst_us_, late);
            ++count_;
            if (late <= 14'268) ++within_;
        }
    }
    std::atomic<bool> stop_{false};
    std::int64_t worst_us_ = 0;
    std::uint64_t count_ = 0, within_ = 0;
    std::thread thread_;
};

// The show in the window: the whole of it at the default size (a stretch with --quick), and a stretch at
// the smallest size, where the drawing itself (done in software on a virtual display, by a GPU on a
// desktop) costs least.
void window_rows(bool quick) {
    VirtualDisplay x;
    struct Stretch {
        const char* scale;
        const char* seconds; // empty: the whole show
    };
    static constexpr Stretch quick_stretches[] = {{"3", "30"}, {"1", "30"}};
    static constexpr Stretch full_stretches[] = {{"3", ""}, {"1", "60"}};
    for (const Stretch& stretch : quick ? quick_stretches : full_stretches) {
        const std::string seconds = stretch.seconds;
        const std::string what = std::string("window ") + stretch.scale + "x, " +
                                 (seconds.empty() ? "whole show" : seconds + " s") + " on a virtual display";
        if (x.display().empty()) {
            add(what, "skipped: no Xvfb");
            return;
        }
        const std::string exe = QELMORLA_EXE_PATH;
        std::vector<std::string> argv{exe, "--stats", "--scale", stretch.scale};
        if (!seconds.empty()) argv.insert(argv.end(), {"--keys", "4c@" + seconds});
        WakeUpLateness host;
        const auto run = run_child(argv, fs::path(exe).parent_path().string(),
                                   {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"});
        const auto [host_worst, host_within] = host.stop();
        // "stats: N frames, U underruns, audio/picture offset mean M ms, worst W ms, S% within a frame,
        // CPU C s (P% of ..."
        const auto at = run.err.find("stats: ");
        if (run.exit_code != 0 || at == std::string::npos) {
            add(what, "failed: " + run.err);
            continue;
        }
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        long frames = 0, underruns = 0;
        double mean = 0, worst = 0, within = 0, cpu = 0, share = 0;
        const int got =
            std::sscanf(line.c_str(),
                        "stats: %ld frames, %ld underruns, audio/picture offset mean %lf ms, worst %lf "
                        "ms, %lf%% within a frame, CPU %lf s (%lf%%",
                        &frames, &underruns, &mean, &worst, &within, &cpu, &share);
        if (got != 7) {
            add(what, "unexpected: " + line);
            continue;
        }
        add(what + ": CPU", format("%.1f%% of one core", share), "< 5%", share < 5);
        add(what + ": sound underruns", std::to_string(underruns), "0", underruns == 0);
        add(what + ": audio/picture offset",
            format("mean %.1f ms", mean) + format(", worst %.1f ms", worst) +
                format(", %.1f%% within a frame", within),
            "<= 14 ms", std::abs(worst) <= 14.0);
        add(what + ": this host's wake-up lateness, same time",
            format("worst %.1f ms", host_worst) + format(", %.1f%% within a frame", 100 * host_within));
    }
}

// --- the browser build ----------------------------------------------------------------------------------

void web_rows(const fs::path& work, bool quick) {
#ifdef QELMORLA_WEB_DIR
    const int repeats = quick ? 1 : 3;
    const std::string web = QELMORLA_WEB_DIR;
    const auto rendered = best_of(repeats, {NODE_PATH, web + "/render.mjs", "--wav", (work / "web.wav").string()}, work);
    const double seconds = wav_seconds(work / "web.wav");
    if (rendered && seconds > 0) {
        const double ratio = seconds / rendered->wall_seconds;
        add("whole show in wasm under node, render.mjs --wav", times_real_time(ratio), ">= 300x", ratio >= 300);
    } else {
        add("whole show in wasm under node, render.mjs --wav", "failed", ">= 300x", false);
    }
    fs::remove(work / "web.wav");

    const std::string stretch = quick ? "20" : "60";
    const auto page = run_child({NODE_PATH, QELMORLA_PAGE_BENCH, "--chromium", CHROMIUM_PATH, "--site", web,
                                 "--seconds", stretch},
                                work.string());
    int files = 0;
    long underruns = 0;
    double kib = 0, gzip_kib = 0, mean = 0, worst = 0, rate = 0;
    const auto at = page.out.find("files=");
    if (page.exit_code != 0 || at == std::string::npos ||
        std::sscanf(page.out.c_str() + at,
                    "files=%d first_visit_kib=%lf first_visit_gzip_kib=%lf core_ms_mean=%lf core_ms_max=%lf "
                    "underruns=%ld samples_per_s=%lf",
                    &files, &kib, &gzip_kib, &mean, &worst, &underruns, &rate) != 7) {
        add("page in headless Chromium", "failed: " + page.err);
        return;
    }
    const std::string what = "page, first " + stretch + " s of the show";
    add(what + ": core time per animation frame", format("mean %.2f ms", mean) + format(", worst %.1f ms", worst),
        "mean < 1 ms", mean < 1.0);
    add(what + ": sound", std::to_string(underruns) + " underruns" + format(", %.0f samples/s played", rate));
    add("page, first visit download (" + std::to_string(files) + " files)",
        format("%.0f KiB gzip", gzip_kib) + format(" (%.0f KiB as served)", kib), "<= 500 KB gzip",
        gzip_kib * 1024 <= 500'000);
#else
    (void)work;
    (void)quick;
    add("browser build", "not built (QELMORLA_WEB=OFF)");
#endif
}

void print_table() {
    std::size_t widths[4] = {9, 6, 6, 4};
    for (const Row& r : rows) {
        widths[0] = std::max(widths[0], r.what.size());
        widths[1] = std::max(widths[1], r.result.size());
        widths[2] = std::max(widths[2], r.target.size());
    }
    const auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d) {
        std::printf("| %-*s | %-*s | %-*s | %-*s |\n", static_cast<int>(widths[0]), a.c_str(),
                    static_cast<int>(widths[1]), b.c_str(), static_cast<int>(widths[2]), c.c_str(),
                    static_cast<int>(widths[3]), d.c_str());
    };
    line("benchmark", "result", "target", "met");
    std::printf("|%s|%s|%s|%s|\n", std::string(widths[0] + 2, '-').c_str(),
                std::string(widths[1] + 2, '-').c_str(), std::string(widths[2] + 2, '-').c_str(),
                std::string(widths[3] + 2, '-').c_str());
    for (const Row& r : rows)
        line(r.what, r.result, r.target, r.verdict);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: run_bench [--quick]\n");
            return 2;
        }
    }
    char work_name[] = "/tmp/qelmorla_bench_XXXXXX";
    if (!::mkdtemp(work_name)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = work_name;
    std::fprintf(stderr, "measuring (a few minutes)...\n");
    show_rows(work, quick);
    mixing_rows(quick);
    player_rows(work, quick);
    window_rows(quick);
    web_rows(work, quick);
    fs::remove_all(work);
    print_table();
    return 0;
}

// The figures that say whether the program is fast and small enough, each measured here against real
// time or against a peer measured in the same run, printed as one table:
//   - the whole show headless: with no output files, with the trace only, with WAV, and recorded to H.264;
//   - the GF1 model's mixing at 4, 8 and 14 sounding voices (from gf1_mix_bench);
//   - modplay rendering modules to WAV beside xmp and openmpt123 rendering the same files: the show's
//     module and songs of four, six and eight channels. The peers are compared at linear interpolation,
//     which is what the card does; their own default interpolators (heavier work) are an extra row;
//   - the peak memory of a headless show;
//   - the show in a window on a virtual display: CPU, underruns, audio/picture offset, beside how late
//     the host itself wakes a sleeping thread meanwhile;
//   - the WebAssembly core: the whole show under node, and the page in headless Chromium (core time per
//     animation frame, what a first visit downloads).
// Programs that are compared run in turn, round after round, so that a busy moment of the machine falls
// on all of them alike; each figure is the median of its runs.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/harness/module_image.h"
#include "machine/vga/vga_modes.h"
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

// One program run that is timed.
struct Command {
    std::string name;
    std::vector<std::string> argv;
    fs::path directory;
};

// Runs every command once a round, `rounds` rounds, and returns each command's runs (none for a command
// that failed once: it is dropped from later rounds). `after` looks at each finished run, and may declare
// it failed by returning false.
std::vector<std::vector<ChildRun>> in_turn(const std::vector<Command>& commands, int rounds,
                                           const std::function<bool(std::size_t, const ChildRun&)>& after) {
    std::vector<std::vector<ChildRun>> runs(commands.size());
    std::vector<bool> failed(commands.size(), false);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (failed[i]) continue;
            ChildRun run = run_child(commands[i].argv, commands[i].directory.string());
            if (run.exit_code != 0 || !after(i, run)) {
                std::fprintf(stderr, "  %s failed (exit %d): %s\n", commands[i].name.c_str(), run.exit_code,
                             run.err.c_str());
                failed[i] = true;
                runs[i].clear();
                continue;
            }
            runs[i].push_back(std::move(run));
        }
    }
    return runs;
}

double median_seconds(const std::vector<ChildRun>& runs) {
    std::vector<double> seconds;
    for (const ChildRun& run : runs)
        seconds.push_back(run.wall_seconds);
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    return n == 0 ? 0 : n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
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
    const std::vector<Command> commands{
        {"whole show headless, no output files", {exe, "--headless"}, folder},
        {"whole show headless, trace only",
         {exe, "--headless", "--trace", (work / "show.jsonl").string()},
         folder},
        {"whole show headless, --wav", {exe, "--headless", "--wav", (work / "show.wav").string()}, folder},
    };
    const std::string targets[] = {">= 2500x", "", ">= 1500x"};
    const double minimum[] = {2500, 0, 1500};
    // Each WAV is removed once made, as modplay's below are, so that no run pays for replacing the last
    // run's file (on ext4, renaming over a file flushes the new one first: about 35 ms of the 0.2 s).
    const auto runs = in_turn(commands, quick ? 1 : 11, [&](std::size_t i, const ChildRun&) {
        return i != 2 || fs::remove(work / "show.wav");
    });
    const double show_seconds = trace_end_seconds(work / "show.jsonl");
    if (show_seconds <= 0) {
        add("whole show headless", "failed: no trace");
        return;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (runs[i].empty()) {
            add(commands[i].name, "failed", targets[i],
                targets[i].empty() ? std::nullopt : std::optional(false));
            continue;
        }
        const double ratio = show_seconds / median_seconds(runs[i]);
        add(commands[i].name, times_real_time(ratio), targets[i],
            targets[i].empty() ? std::nullopt : std::optional(ratio >= minimum[i]));
    }
    if (!runs[0].empty()) {
        long kib = 0;
        for (const ChildRun& run : runs[0])
            kib = std::max(kib, run.max_rss_kib);
        const double mib = static_cast<double>(kib) / 1024.0;
        add("peak memory, whole show headless", format("%.1f MiB", mib), "< 40 MiB", mib < 40);
    }

    if (!installed("ffmpeg")) {
        add("whole show --record .mp4 (1600x1200 H.264)", "failed: no ffmpeg", ">= 10x", false);
        return;
    }
    const auto video = in_turn({{"--record", {exe, "--record", (work / "show.mp4").string()}, folder}}, 1,
                               [](std::size_t, const ChildRun&) { return true; });
    if (!video[0].empty()) {
        const double ratio = show_seconds / median_seconds(video[0]);
        add("whole show --record .mp4 (1600x1200 H.264)", times_real_time(ratio), ">= 10x", ratio >= 10);
        const auto size = fs::file_size(work / "show.mp4");
        add("  its file", format("%.0f MiB", static_cast<double>(size) / (1 << 20)) +
                              format(", %.1f Mbit/s", static_cast<double>(size) * 8 / 1e6 / show_seconds));
    } else {
        add("whole show --record .mp4 (1600x1200 H.264)", "failed", ">= 10x", false);
    }
    fs::remove(work / "show.mp4");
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

// The peers render to WAV at the card's rate; `linear` asks them for linear interpolation, the card's.
std::vector<Command> module_commands(const fs::path& work, const fs::path& module) {
    const std::string path = module.string();
    const std::vector<std::string> openmpt{"openmpt123", "--batch",      "--quiet", "--force",
                                           "--no-float", "--samplerate", "44100",   "--render"};
    const auto with = [](std::vector<std::string> argv, std::initializer_list<std::string> more) {
        argv.insert(argv.end(), more);
        return argv;
    };
    return {
        {"modplay", {MODPLAY_PATH, path, "--wav", (work / "out.wav").string()}, work},
        {"xmp -i linear",
         {"xmp", "--quiet", "--frequency", "44100", "-i", "linear", "--output-file",
          (work / "out.wav").string(), path},
         work},
        {"openmpt123 --filter 2", with(openmpt, {"--filter", "2", path}), work},
        {"xmp (default: spline)",
         {"xmp", "--quiet", "--frequency", "44100", "--output-file", (work / "out.wav").string(), path},
         work},
        {"openmpt123 (default: 8 taps)", with(openmpt, {path}), work},
    };
}

// modplay beside xmp and openmpt123 on one module. The compared peer is xmp at linear interpolation.
void module_rows(const fs::path& work, const std::string& label, const fs::path& module, bool quick) {
    const std::vector<Command> commands = module_commands(work, module);
    const std::vector<fs::path> outputs{work / "out.wav", work / "out.wav",
                                        fs::path(module.string() + ".wav"), work / "out.wav",
                                        fs::path(module.string() + ".wav")};
    std::vector<double> sound_seconds(commands.size(), 0);
    std::vector<bool> present(commands.size(), true);
    for (std::size_t i = 1; i < commands.size(); ++i)
        present[i] = installed(commands[i].argv[0]);
    std::vector<Command> runnable;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (present[i]) {
            runnable.push_back(commands[i]);
            index.push_back(i);
        }
    const auto runs = in_turn(runnable, quick ? 1 : 7, [&](std::size_t r, const ChildRun&) {
        const std::size_t i = index[r];
        sound_seconds[i] = wav_seconds(outputs[i]);
        fs::remove(outputs[i]);
        return sound_seconds[i] > 0;
    });
    std::vector<double> speed(commands.size(), 0);
    for (std::size_t r = 0; r < runnable.size(); ++r)
        if (!runs[r].empty()) speed[index[r]] = sound_seconds[index[r]] / median_seconds(runs[r]);
    const double xmp_linear = speed[1];
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string what = label + ": " + commands[i].name;
        if (!present[i]) {
            add(what, "failed: not installed (scripts/setup installs it)");
        } else if (speed[i] <= 0) {
            add(what, "failed", i == 0 ? ">= 1.5x xmp -i linear" : "",
                i == 0 ? std::optional(false) : std::nullopt);
        } else if (i == 0 && xmp_linear > 0) {
            add(what, times_real_time(speed[i]) + format(", %.2fx xmp -i linear", speed[i] / xmp_linear),
                ">= 1.5x xmp -i linear", speed[i] >= 1.5 * xmp_linear);
        } else {
            add(what, times_real_time(speed[i]) +
                          (i > 0 && speed[0] > 0 ? format(", modplay %.2fx this", speed[0] / speed[i]) : ""));
        }
    }
}

void player_rows(const fs::path& work, bool quick) {
    const fs::path show_module = work / "qelmorla.mod";
    fs::copy_file(QELMORLA_MODULE_PATH, show_module, fs::copy_options::overwrite_existing);
    module_rows(work, "the show's module", show_module, quick);
    // The songs the tests play, each pattern played 48 times over (369 s).
    const struct {
        const char* tag;
        int channels;
    } songs[] = {{"M.K.", 4}, {"6CHN", 6}, {"8CHN", 8}};
    for (const auto& song : songs) {
        const fs::path module = work / (std::to_string(song.channels) + "chan.mod");
        const auto bytes = hardening::playing_song(song.tag, song.channels).song_length(48).bytes();
        std::ofstream(module, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        module_rows(work, std::to_string(song.channels) + "-channel song", module, quick);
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
            if (late <= machine::vga_70hz_frame_us) ++within_;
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
// The window's sound goes to SDL's driver named by SDL_AUDIODRIVER, or to its silent "dummy" driver when
// none is named (a bench machine has no sound device), and the rows say which.
void window_rows(bool quick) {
    VirtualDisplay x;
    const char* named = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = named && *named ? named : "dummy";
    struct Stretch {
        const char* scale;
        const char* seconds; // empty: the whole show
    };
    static constexpr Stretch quick_stretches[] = {{"3", "30"}, {"1", "30"}};
    static constexpr Stretch full_stretches[] = {{"3", ""}, {"1", "60"}};
    for (const Stretch& stretch : quick ? quick_stretches : full_stretches) {
        const std::string seconds = stretch.seconds;
        const std::string what = std::string("window ") + stretch.scale + "x, " +
                                 (seconds.empty() ? "whole show" : seconds + " s") +
                                 " (virtual display, SDL sound driver " + driver + ")";
        if (x.display().empty()) {
            add(what, "failed: no Xvfb (scripts/setup installs it)");
            return;
        }
        const std::string exe = QELMORLA_EXE_PATH;
        std::vector<std::string> argv{exe, "--stats", "--scale", stretch.scale};
        if (!seconds.empty()) argv.insert(argv.end(), {"--keys", "4c@" + seconds});
        WakeUpLateness host;
        const auto run = run_child(argv, fs::path(exe).parent_path().string(),
                                   {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=" + driver});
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
        add(what, "");
        add("  CPU", format("%.1f%% of one core", share), "< 5%", share < 5);
        add("  sound underruns", std::to_string(underruns), "0", underruns == 0);
        add("  audio/picture offset",
            format("mean %.1f ms", mean) + format(", worst %.1f ms", worst) +
                format(", %.1f%% within a frame", within),
            "<= 14 ms", std::abs(worst) <= 14.0);
        add("  this host's wake-up lateness, same time",
            format("worst %.1f ms", host_worst) + format(", %.1f%% within a frame", 100 * host_within));
    }
}

// --- the browser build ----------------------------------------------------------------------------------

void web_rows(const fs::path& work, bool quick) {
#ifdef QELMORLA_WEB_DIR
    const int repeats = quick ? 1 : 3;
    const std::string web = QELMORLA_WEB_DIR;
    const auto runs = in_turn(
        {{"render.mjs", {NODE_PATH, web + "/render.mjs", "--wav", (work / "web.wav").string()}, work}},
        repeats, [](std::size_t, const ChildRun&) { return true; });
    const double seconds = wav_seconds(work / "web.wav");
    if (!runs[0].empty() && seconds > 0) {
        const double ratio = seconds / median_seconds(runs[0]);
        add("whole show in wasm under node, render.mjs --wav", times_real_time(ratio), ">= 300x",
            ratio >= 300);
    } else {
        add("whole show in wasm under node, render.mjs --wav", "failed", ">= 300x", false);
    }
    fs::remove(work / "web.wav");

    const std::string stretch = quick ? "20" : "60";
    const auto page = run_child(
        {NODE_PATH, QELMORLA_PAGE_BENCH, "--chromium", CHROMIUM_PATH, "--site", web, "--seconds", stretch},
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
    add(what + ": core time per animation frame",
        format("mean %.2f ms", mean) + format(", worst %.1f ms", worst), "mean < 1 ms", mean < 1.0);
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
    std::string only; // one group of rows, or all of them
    const std::string groups[] = {"show", "mixing", "players", "window", "web"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc &&
                   std::find(std::begin(groups), std::end(groups), argv[i + 1]) != std::end(groups)) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: run_bench [--quick] [--only show|mixing|players|window|web]\n");
            return 2;
        }
    }
    const auto wanted = [&only](const char* group) { return only.empty() || only == group; };
    char work_name[] = "/tmp/qelmorla_bench_XXXXXX";
    if (!::mkdtemp(work_name)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = work_name;
    std::fprintf(stderr, "measuring (a few minutes)...\n");
    if (wanted("show")) show_rows(work, quick);
    if (wanted("mixing")) mixing_rows(quick);
    if (wanted("players")) player_rows(work, quick);
    if (wanted("window")) window_rows(quick);
    if (wanted("web")) web_rows(work, quick);
    fs::remove_all(work);
    print_table();
    return 0;
}

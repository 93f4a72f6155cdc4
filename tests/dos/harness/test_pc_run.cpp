#include "tests/dos/harness/test_pc_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "host/files/png_writer.h"
#include "support/file_contents.h"
#include "tests/dos/test_pc/test_pc_image.h"

extern char** environ;

namespace dostest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// An emulator as a child process: standard input from a pipe the parent keeps open (Bochs's debugger
// reads its commands there), standard output and errors into files. Ended when the object goes.
class Emulator {
  public:
    Emulator(std::vector<std::string> argv, const fs::path& output, const std::string& input) {
        int in[2];
        if (::pipe(in) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        input_ = in[1];
        if (failed) {
            pid_ = -1;
            throw std::runtime_error(argv[0] + " could not start (" + std::strerror(failed) +
                                     "; scripts/setup installs it)");
        }
        if (!input.empty() && ::write(input_, input.data(), input.size()) < 0) {
            stop(); // a constructor that throws runs no destructor: the emulator must not outlive it
            throw std::runtime_error(argv[0] + " took no input");
        }
    }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    ~Emulator() { stop(); }

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // Waits for the emulator to end by itself until `deadline`; its exit status, or -1.
    int wait_until(Clock::time_point deadline) {
        while (running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return running() ? -1 : exit_status_;
    }

  private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int exit_status_ = -1;
};

// QEMU's machine protocol on a Unix socket: one JSON object a line.
class Qmp {
  public:
    explicit Qmp(const fs::path& socket_path) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
            } else {
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (fd_ < 0) throw std::runtime_error("QEMU's machine protocol socket did not open");
        line(); // the greeting
        command(R"({"execute":"qmp_capabilities"})");
    }
    Qmp(const Qmp&) = delete;
    Qmp& operator=(const Qmp&) = delete;
    ~Qmp() { ::close(fd_); }

    // Sends a command and waits for its answer, passing over events; false on an error answer.
    bool command(const std::string& json) { return !answer(json).empty(); }
    // The answer's line, or empty on an error answer.
    std::string answer(const std::string& json) {
        const std::string text = json + "\n";
        if (::write(fd_, text.data(), text.size()) < 0) return {};
        for (;;) {
            std::string reply = line();
            if (reply.empty()) return {};
            if (reply.find("\"return\"") != std::string::npos) return reply;
            if (reply.find("\"error\"") != std::string::npos) return {};
        }
    }

  private:
    std::string line() {
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string result = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return result;
            }
            char buffer[4096];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int fd_ = -1;
    std::string pending_;
};

// QEMU's screendump as PPM (P6): QEMU writes it while the PC waits, and a PNG's compression would hold the
// PC up for tens of milliseconds at each screenshot, under KVM long enough to bunch the timer's interrupts.
bool read_ppm(const fs::path& file, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 ||
        height <= 0 || width > 4096 || height > 4096)
        return false;
    in.get(); // the one white-space character before the pixels
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
}

// QEMU draws the 320x200 modes doubled both ways; the picture is taken back to its own size, unless its
// pixels are not all doubled (then it stays as it is, and no native picture will match it).
void undouble(const fs::path& shot, const fs::path& out) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!read_ppm(shot, width, height, rgb))
        throw std::runtime_error("QEMU's screenshot " + shot.string() + " cannot be read");
    const auto written_as_taken = [&] {
        std::string error;
        if (!host::write_png_rgb(out.string(), width, height, rgb, error)) throw std::runtime_error(error);
    };
    if (width != 640 || height != 400) return written_as_taken();
    std::vector<std::uint8_t> half(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int dx, int dy) {
                    return rgb[static_cast<std::size_t>(((2 * y + dy) * 640 + 2 * x + dx) * 3 + c)];
                };
                if (at(0, 0) != at(1, 0) || at(0, 0) != at(0, 1) || at(0, 0) != at(1, 1))
                    return written_as_taken();
                half[static_cast<std::size_t>((y * 320 + x) * 3 + c)] = at(0, 0);
            }
    std::string error;
    if (!host::write_png_rgb(out.string(), 320, 200, half, error)) throw std::runtime_error(error);
}

// The instructions the processor has run, counted by QEMU under -icount.
double instructions_run(Qmp& qmp) {
    const std::string answer = qmp.answer(R"({"execute":"query-replay"})");
    const std::size_t at = answer.find("\"icount\":");
    return at == std::string::npos ? 0 : std::strtod(answer.c_str() + at + 9, nullptr);
}

} // namespace

std::string pc_left_changed(const TestPcOutput& output) {
    const std::string vector = output.fact("timer vector"), free = output.fact("largest free block");
    if (vector.size() != 9 + 11 + 9 || vector.substr(0, 9) != vector.substr(20))
        return "timer vector " + vector;
    if (std::strtoul(output.fact("timer count peak").c_str(), nullptr, 16) < 0xF000)
        return "the timer runs faster than 18.2 Hz: peak count " + output.fact("timer count peak");
    if (output.fact("video mode") != "03") return "video mode " + output.fact("video mode");
    if (output.fact("blocks left allocated") != "0000")
        return "blocks left allocated " + output.fact("blocks left allocated");
    if (free.size() != 4 + 11 + 4 || free.substr(0, 4) != free.substr(15))
        return "largest free block " + free;
    if (output.fact("extended memory held") != "00")
        return "extended memory held '" + output.fact("extended memory held") + "'";
    if (output.report.empty() || output.report.back() != "end") return "the loader's report did not end";
    return {};
}

std::string kvm_problem() {
    const int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("/dev/kvm cannot be opened (") + std::strerror(errno) +
               "): the host's processor cannot run the test PC";
    ::close(fd);
    return {};
}

std::string TestPcOutput::fact(std::string_view name) const {
    for (const std::string& line : report)
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ' ')
            return line.substr(name.size() + 1);
    return {};
}

TestPcOutput read_port_e9(const std::string& text) {
    static constexpr std::string_view mark = "\n[test PC] ";
    TestPcOutput output;
    std::size_t at = text.find(mark);
    output.program = text.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t begin = at + mark.size();
        const std::size_t end = text.find('\n', begin);
        output.report.push_back(
            text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        at = text.find(mark, begin);
    }
    return output;
}

void write_test_pc_image(const fs::path& loader, const fs::path& program, const std::string& dos_name,
                         const fs::path& image) {
    const auto bytes = [](const fs::path& path) {
        const std::string text = support::file_contents(path);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    const std::vector<std::uint8_t> disk = testpc::disk_image(bytes(loader), bytes(program), dos_name);
    if (disk.empty()) throw std::runtime_error("no test PC image from " + loader.string());
    std::ofstream out(image, std::ios::binary);
    out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
    if (!out) throw std::runtime_error("cannot write " + image.string());
}

TestPcOutput run_bochs(const fs::path& image, int time_limit) {
    const fs::path folder = fs::path(image).replace_extension(".bochs");
    fs::create_directories(folder);
    std::ofstream(folder / "bochsrc")
        << "megs: 16\n"
           "romimage: file=/usr/share/bochs/BIOS-bochs-latest\n"
           "vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest\n"
           "display_library: rfb, options=\"timeout=0\"\n" // no window, and no client awaited
           "ata0-master: type=disk, mode=flat, path=\""
        << fs::absolute(image).string()
        << "\"\n"
           "boot: disk\n"
           "port_e9_hack: enabled=1\n"
           "speaker: enabled=0\n"
           "sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy\n"
           "mouse: enabled=0\n"
           "log: "
        << (folder / "bochs.log").string() << "\n";
    const fs::path output = folder / "output.txt";
    {
        // Debian's Bochs has its debugger built in: it waits at its prompt for "c" (continue).
        Emulator bochs({"bochs", "-q", "-f", (folder / "bochsrc").string()}, output, "c\n");
        bochs.wait_until(Clock::now() + std::chrono::seconds(time_limit));
    }
    // Port E9h's bytes come on Bochs's standard output after its prompt, among its own lines.
    const std::string text = support::file_contents(output);
    static constexpr std::string_view prompt = "<bochs:1> c\n";
    const std::size_t at = text.find(prompt);
    fs::remove_all(folder);
    return read_port_e9(at == std::string::npos ? std::string() : text.substr(at + prompt.size()));
}

QemuResult run_qemu(const QemuPlan& plan) {
    fs::create_directories(plan.work);
    const fs::path socket = plan.work / "qmp.sock", port_e9 = plan.work / "port_e9.txt";
    QemuResult result;
    result.sound = plan.work / "qemu.wav";
    fs::remove(socket);
    const auto start = Clock::now();
    // One instruction per 2^shift ns of the PC's time (shift 7: 7.8 million a second, a fast 386's
    // pace), and that time held to the host's: the card's sound, the timer and the pictures then keep to
    // the PC's own clock even when the host is busy, which otherwise stretches the music against the
    // recording. Under KVM the PC's clock is the host's.
    if (plan.kvm) {
        if (const std::string problem = kvm_problem(); !problem.empty()) throw std::runtime_error(problem);
    }
    const std::vector<std::string> processor =
        plan.kvm
            ? std::vector<std::string>{"-accel", "kvm"}
            : std::vector<std::string>{"-icount", "shift=" + std::to_string(plan.icount_shift) + ",align=on"};
    std::vector<std::string> arguments = {"qemu-system-i386", "-display", "none", "-no-reboot", "-m", "16"};
    arguments.insert(arguments.end(), processor.begin(), processor.end());
    if (plan.card) {
        for (const std::string& argument :
             {std::string("-device"), std::string("gus,audiodev=card"), std::string("-audiodev"),
              "wav,id=card,path=" + result.sound.string()})
            arguments.push_back(argument);
    }
    const std::vector<std::string> rest = {"-drive",    "file=" + plan.image.string() + ",format=raw,if=ide",
                                           "-debugcon", "file:" + port_e9.string(),
                                           "-global",   "isa-debugcon.iobase=0xe9",
                                           "-device",   "isa-debug-exit",
                                           "-qmp",      "unix:" + socket.string() + ",server,nowait"};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    Emulator qemu(arguments, plan.work / "qemu_output.txt", "");
    Qmp qmp(socket);
    const auto at = [&](double seconds) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    int shots = 0;
    for (double shot = plan.first_screenshot; plan.first_screenshot > 0; shot += plan.screenshot_every) {
        if ((plan.keypad_5_at > 0 && shot >= plan.keypad_5_at) || shot >= plan.time_limit) break;
        std::this_thread::sleep_until(at(shot));
        // Once the program has ended, the screen shows text mode and the loader's report.
        if (!qemu.running() || !read_port_e9(support::file_contents(port_e9)).report.empty()) break;
        const fs::path taken = plan.work / ("qemu_" + std::to_string(shots) + ".ppm");
        const double instructions_before = plan.kvm ? 0 : instructions_run(qmp);
        const auto asked = Clock::now();
        if (!qmp.command(R"({"execute":"screendump","arguments":{"filename":")" + taken.string() +
                         R"(","format":"ppm"}})"))
            break;
        result.longest_screendump_seconds = std::max(
            result.longest_screendump_seconds, std::chrono::duration<double>(Clock::now() - asked).count());
        std::error_code no_sound_yet;
        const std::uintmax_t sound_bytes = fs::file_size(result.sound, no_sound_yet);
        result.screenshot_sound_bytes.push_back(sound_bytes);
        result.screenshot_host_seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // The screenshot falls between the two counts, a few milliseconds apart.
        result.screenshot_seconds.push_back(
            plan.kvm
                ? recorded_seconds(sound_bytes)
                : std::ldexp((instructions_before + instructions_run(qmp)) / 2, plan.icount_shift) * 1e-9);
        const fs::path shot_file = plan.work / ("shot_" + std::to_string(shots++) + ".png");
        undouble(taken, shot_file);
        fs::remove(taken);
        result.screenshots.push_back(shot_file);
    }
    // The key goes only to a program still running: one that ended first has nothing to end.
    const auto program_running = [&] {
        return qemu.running() && read_port_e9(support::file_contents(port_e9)).report.empty();
    };
    while (plan.keypad_5_at > 0 && Clock::now() < at(plan.keypad_5_at) && program_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (plan.keypad_5_at > 0 && program_running()) {
        result.keypad_5_pressed = true;
        qmp.command(
            R"({"execute":"send-key","arguments":{"keys":[{"type":"qcode","data":"kp_5"}],"hold-time":300}})");
    }
    // The exit port gives QEMU the status (byte << 1) | 1; the loader writes 0 after its report.
    result.ended_by_loader = qemu.wait_until(at(plan.time_limit)) == 1;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.output = read_port_e9(support::file_contents(port_e9));
    return result;
}

} // namespace dostest

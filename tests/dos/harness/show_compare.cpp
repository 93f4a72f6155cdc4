// show_compare: the DOS harness's front end, which scripts/dos-compare, qemu-compare and dos-speed call.
// Plays the DOS program's show in an emulator and holds it against the native program's recording by the
// DOS tests' rules (show_comparison.h); prints what it found, then the row of scripts/dos-speed's table,
// and ends with 0 when the show ended with exit code 0 and its closing line and the pictures and the music
// are the native show's (on the test PC also: the PC left as found).
//
// usage: show_compare dosbox [--cycles N] [--late-frames F] [--keep DIR] DOS_PROGRAM NATIVE_PROGRAM [SECONDS]
//        show_compare qemu [--kvm] [--shift S] [--every S] [--keep DIR] DOS_PROGRAM NATIVE_PROGRAM [SECONDS]
//   SECONDS          press keypad 5 that long after the start; without it the show plays to its own end
// dosbox: Debian's DOSBox on a virtual display, its video capture (pictures and sound in emulated time)
//   --cycles N       DOSBox at a fixed N cycles (6,000 ≈ a 386DX-33, 3,750 ≈ a 386SX-25, 2,400 ≈ a 386SX-16)
//                    instead of the shipped configuration's rate, with 632 KiB of conventional memory
//                    (without it: 560 KiB free, as a PC with DOS and drivers loaded has)
//   --late-frames F  a picture may come this many frames after its moment (default 4)
//   --keep DIR       keep the native recording and DOSBox's capture there
// qemu: the test PC (its disk image made here with DOS_PROGRAM) in QEMU, its own Gravis Ultrasound and VGA
//   --kvm            the host's own processor under KVM (segment limits checked as on a real PC; the
//                    host's speed and clock) instead of QEMU's processor model
//   --shift S        one instruction per 2^S ns of the PC's time (default 7: 7.8 million a second)
//   --every S        a screenshot each S seconds from 10 s on (default 1)
//   --keep DIR       keep both recordings and the screenshots' moments there
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/virtual_display.h"
#include "tests/dos/harness/dosbox_show.h"
#include "tests/dos/harness/qemu_show.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* usage_text =
    "usage: show_compare dosbox [--cycles N] [--late-frames F] [--keep DIR] DOS_PROGRAM NATIVE_PROGRAM "
    "[SECONDS]\n"
    "       show_compare qemu [--kvm] [--shift S] [--every S] [--keep DIR] DOS_PROGRAM NATIVE_PROGRAM "
    "[SECONDS]\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// The arguments after the options: the DOS program, the native program and the optional seconds.
struct Operands {
    fs::path dos_program;
    std::string native_program;
    double keypad_5_at = 0;
};

// Reads the operands from argv[at] on; false when there are too few or too many.
bool read_operands(int argc, char** argv, int at, Operands& operands) {
    if (argc - at < 2 || argc - at > 3) return false;
    operands.dos_program = fs::absolute(argv[at]);
    operands.native_program = fs::absolute(argv[at + 1]).string();
    if (argc - at == 3) operands.keypad_5_at = std::atof(argv[at + 2]);
    return true;
}

// Both programs are files: said in a sentence before any emulator starts.
bool programs_found(const Operands& operands) {
    for (const fs::path& program : {operands.dos_program, fs::path(operands.native_program)}) {
        if (!fs::is_regular_file(program)) {
            std::fprintf(stderr, "show_compare: %s is no file (make build builds the programs)\n",
                         program.c_str());
            return false;
        }
    }
    return true;
}

void print_music(const dostest::MusicReport& music) {
    std::printf(
        "music: drift %+.3f%%, lag wobble %.0f ms, window correlation median %.3f, lowest %.3f over %.1f s\n",
        music.clock.drift * 100, music.wobble * 1000, music.median_correlation, music.lowest_correlation,
        music.seconds);
}

int compare_in_dosbox(int argc, char** argv) {
    dostest::DosBoxShowPlan plan;
    dostest::PictureRules rules;
    int at = 2;
    for (; at < argc && std::string_view(argv[at]).starts_with("--"); at += 2) {
        const std::string_view option = argv[at];
        if (at + 1 >= argc) return usage();
        const char* value = argv[at + 1];
        if (option == "--cycles")
            plan.cycles = std::atoi(value);
        else if (option == "--late-frames")
            rules.late_frames = std::atof(value);
        else if (option == "--keep")
            plan.keep = value;
        else
            return usage();
    }
    Operands operands;
    if (!read_operands(argc, argv, at, operands) || plan.cycles < 0 || rules.late_frames <= 0) return usage();
    if (!programs_found(operands)) return 1;
    support::VirtualDisplay x;
    if (x.display().empty()) {
        std::fprintf(stderr, "show_compare: Xvfb could not start\n");
        return 1;
    }
    plan.dos_program = operands.dos_program.string();
    plan.native_program = operands.native_program;
    plan.keypad_5_at = operands.keypad_5_at;
    plan.display = x.display();
    // DOSBox leaves 632 KiB free; at the shipped rate 71 KiB are taken first.
    if (plan.cycles == 0) plan.reserve_kib = 71;
    plan.sound_seconds = 0; // all the music both recordings hold
    plan.picture_rules = rules;
    const auto start = std::chrono::steady_clock::now();
    dostest::DosBoxShowComparison c;
    try {
        c = dostest::compare_show_in_dosbox(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_compare: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("conventional memory free for the program: %d KiB\n", c.dos.free_kib);
    std::printf("run: %.0f s in all (native recording, DOSBox, comparisons)\n", seconds);
    std::printf("exit code: %d\noutput: %s\n", c.dos.exit_code, c.dos.output.c_str());
    std::printf("capture: %s, %d frames\n", c.capture.string().c_str(), c.capture_frames);
    print_music(c.music);
    std::printf("pictures: %d changes (%d before the music, %d at its end): native %d, flip %d; "
                "native pictures found %d of %d; worst %.1f frames late, %d more than two; "
                "sound %.1f frames behind the pictures\n",
                c.pictures.sightings, c.pictures.start_up, c.pictures.at_exit, c.pictures.plain,
                c.pictures.flip, c.pictures.native_found, c.pictures.native_expected,
                c.pictures.worst_late_frames, c.pictures.over_two_frames, c.pictures.sound_lag_frames);
    const std::vector<std::string> problems = dostest::show_problems(c);
    for (const std::string& problem : problems)
        std::printf("problem: %s\n", problem.c_str());
    // The row of scripts/dos-speed's table.
    std::printf("| %s | %+.0f ms over %.0f s | %.1f frames; %d of %d found of %d | %d of %d | %d |\n",
                plan.cycles > 0 ? std::to_string(plan.cycles).c_str() : "shipped",
                c.music.clock.drift * c.music.seconds * 1000, c.music.seconds, c.pictures.worst_late_frames,
                c.pictures.over_two_frames, c.pictures.native_found, c.pictures.native_expected,
                c.pictures.plain, c.pictures.of_the_show(), c.pictures.flip + c.pictures.mixed);
    return problems.empty() ? 0 : 1;
}

int compare_in_qemu(int argc, char** argv) {
    dostest::QemuShowPlan plan;
    int at = 2;
    for (; at < argc && std::string_view(argv[at]).starts_with("--"); ++at) {
        const std::string_view option = argv[at];
        if (option == "--kvm") {
            plan.kvm = true;
            continue;
        }
        if (at + 1 >= argc) return usage();
        const char* value = argv[++at];
        if (option == "--shift")
            plan.icount_shift = std::atoi(value);
        else if (option == "--every")
            plan.screenshot_every = std::atof(value);
        else if (option == "--keep")
            plan.keep = fs::absolute(value);
        else
            return usage();
    }
    Operands operands;
    if (!read_operands(argc, argv, at, operands) || plan.icount_shift < 0 || plan.screenshot_every <= 0)
        return usage();
    if (!programs_found(operands)) return 1;
    plan.native_program = operands.native_program;
    plan.keypad_5_at = operands.keypad_5_at;
    plan.sound_seconds = 0; // all the music both recordings hold
    // The test PC's disk image with the program, in a folder of its own (the run empties the kept one).
    std::string image_folder = (fs::temp_directory_path() / "show_compare.XXXXXX").string();
    if (!mkdtemp(image_folder.data())) {
        std::fprintf(stderr, "show_compare: no temporary folder for the test PC's disk image\n");
        return 1;
    }
    plan.image = fs::path(image_folder) / "test_pc.img";
    dostest::QemuShowComparison c;
    try {
        dostest::write_test_pc_image(TEST_PC_LOADER_PATH, operands.dos_program, "QELMORLA.EXE", plan.image);
        c = dostest::compare_show_in_qemu(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_compare: %s\n", e.what());
        fs::remove_all(image_folder);
        return 1;
    }
    fs::remove_all(image_folder);
    const std::vector<std::string> problems = dostest::show_problems(c);
    std::printf("QEMU run (%s): %.0f s, %s\n",
                plan.kvm ? "the host's processor under KVM" : "QEMU's processor", c.qemu.seconds,
                c.qemu.ended_by_loader ? "ended through the loader" : "did not end by itself");
    std::printf("output: %s\n", c.qemu.output.program.c_str());
    for (const std::string& line : c.qemu.output.report)
        std::printf("test PC: %s\n", line.c_str());
    std::printf("loudest sample in the half second after the exit: %d\n", c.peak_after_exit);
    std::printf("first sound: %.1f s after QEMU started; QEMU recorded %.5f s a second of the host's clock; "
                "screendumps took up to %.0f ms\n",
                c.first_sound, c.recording_pace, c.qemu.longest_screendump_seconds * 1000);
    print_music(c.music);
    if (c.host_steal.known)
        std::printf(
            "host: took %.0f ms of this machine's processors in all, at most %.0f ms within a second\n",
            c.host_steal.total_seconds * 1000, c.host_steal.worst_seconds * 1000);
    std::printf("screenshots of the show: %d (and %d of the start-up, %d of its end): native pictures %d, "
                "flip pictures %d, colours being written %d; worst %.1f frames late, %d more than two; "
                "sound %.1f frames behind the pictures\n",
                c.pictures.of_the_show(), c.pictures.start_up, c.pictures.at_exit, c.pictures.plain,
                c.pictures.flip, c.pictures.mixed, c.pictures.worst_late_frames, c.pictures.over_two_frames,
                c.pictures.sound_lag_frames);
    for (const std::string& problem : problems)
        std::printf("problem: %s\n", problem.c_str());
    std::printf("%s\n", problems.empty() ? "the show as the native show" : "NOT the native show");
    // The row of scripts/dos-speed's table.
    std::printf("| %s | %+.0f ms over %.0f s | %.1f frames; %d of %d screenshots | %d of %d | %d |\n",
                plan.kvm ? "kvm" : std::to_string(plan.icount_shift).c_str(),
                c.music.clock.drift * c.music.seconds * 1000, c.music.seconds, c.pictures.worst_late_frames,
                c.pictures.over_two_frames, c.pictures.plain + c.pictures.flip + c.pictures.mixed,
                c.pictures.plain, c.pictures.of_the_show(), c.pictures.flip + c.pictures.mixed);
    return problems.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view emulator = argc > 1 ? argv[1] : "";
    if (emulator == "dosbox") return compare_in_dosbox(argc, argv);
    if (emulator == "qemu") return compare_in_qemu(argc, argv);
    return usage();
}

#pragma once
// Runs the test PC (tests/dos/test_pc: a disk image with a boot sector, a resident loader standing in for
// DOS, and one program) in Bochs or QEMU, and reads what its loader wrote on port E9h: the program's
// prints, then the loader's report on what the program left behind.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dostest {

struct TestPcOutput {
    std::string program;             // what the program printed
    std::vector<std::string> report; // the loader's lines, without their "[test PC] "
    // The rest of the report line that starts with `name` and a space; empty when there is none.
    std::string fact(std::string_view name) const;
};
TestPcOutput read_port_e9(const std::string& text);

// What the loader's report says the program left behind that it should not have: the timer's vector or
// rate changed (the BIOS's 18.2 Hz counts down from 65536), not text mode 3, a memory block still
// allocated, less free memory than at the start. Empty when the PC is as the program found it.
std::string pc_left_changed(const TestPcOutput& output);

// Writes the test PC's disk image holding `program` under `dos_name`.
void write_test_pc_image(const std::filesystem::path& loader, const std::filesystem::path& program,
                         const std::string& dos_name, const std::filesystem::path& image);

// Bochs 2.7: 16 MiB, its BIOS and VGA BIOS, no sound card; it ends itself through its shutdown port
// when the loader is done, or is ended after `time_limit` seconds.
TestPcOutput run_bochs(const std::filesystem::path& image, int time_limit);

struct QemuPlan {
    std::filesystem::path image;
    std::filesystem::path work;  // a folder for QEMU's sound recording, screenshots and sockets
    double keypad_5_at = 0;      // seconds after the start, if the program still runs; 0: never pressed
    double first_screenshot = 0; // 0: none
    double screenshot_every = 5;
    int time_limit = 60;  // seconds; QEMU is ended after that, whatever it does
    int icount_shift = 7; // one instruction per 2^shift ns of the PC's time
    // The host's own processor under KVM instead of QEMU's processor model: it checks segment limits as
    // every real 386 and later does, runs at the host's speed and keeps the host's clock (no -icount).
    bool kvm = false;
    bool card = true; // QEMU's Gravis Ultrasound at 240h
};
struct QemuResult {
    TestPcOutput output;
    bool ended_by_loader = false; // through the exit port, after the loader's report
    bool keypad_5_pressed = false;
    double seconds = 0;
    std::vector<std::filesystem::path> screenshots; // 320x200, in the order taken
    // Where each screenshot falls in the PC's time, in seconds: the instructions run by then times their
    // 2^shift ns (the virtual clock without the time the processor spent halted, which the show never
    // does), or under KVM the sound recorded by then (the card plays on the PC's clock); and the bytes of
    // the sound recording written by then (flushed in blocks, so a little behind).
    std::vector<double> screenshot_seconds;
    std::vector<std::uintmax_t> screenshot_sound_bytes;
    std::vector<double> screenshot_host_seconds; // by the host's clock, from QEMU's start
    double longest_screendump_seconds = 0;       // the longest QEMU took to answer for a screenshot
    std::filesystem::path sound;                 // what the card played, as QEMU recorded it
};
// The seconds of sound in the first `bytes` of QEMU's recording: 16-bit stereo at 44,100 Hz behind a
// 44-byte header.
constexpr double recorded_seconds(std::uintmax_t bytes) {
    return (static_cast<double>(bytes) - 44) / (44100 * 2 * 2);
}

// QEMU 7.2 with its Gravis Ultrasound at 240h, 16 MiB, SeaBIOS and its VGA BIOS, no window, its
// processor held to 2^(30 - shift) instructions a second of the PC's time (shift 7: 7.8 million), or
// the host's processor under KVM. Throws when QEMU cannot be run as planned (KVM not usable among them).
QemuResult run_qemu(const QemuPlan& plan);

// Why the host's processor cannot run the test PC (/dev/kvm cannot be opened, and what the system said);
// empty when it can.
std::string kvm_problem();

} // namespace dostest

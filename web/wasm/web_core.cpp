// The core as a page (or node) drives it: the emulated PC with the demo loaded, stepped forward in virtual
// time by JavaScript. The demo's foreground never returns to its caller until it ends, so it runs on its own
// stack: at a video frame past the target it pauses (Asyncify unwinds it) and JavaScript resumes it later.
// Sound comes out on the recorder's 44,100 Hz timeline, so it is the native program's sound sample for
// sample; pictures come out as RGBA with their frame number and virtual time.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/audio_timeline.h"
#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "show/data/messages.h"
#include "show/program.h"

// web/wasm/core_imports.js
extern "C" void qelmorla_pause();       // hands control back until JavaScript resumes
extern "C" void qelmorla_sound_ready(); // offers the sound made so far

namespace {

constexpr const char* drive_directory = "/dos";

// Pictures are composed only this close to the target: a page that starts far into the show runs there
// without paying for the pictures nobody sees.
constexpr machine::Ticks picture_lead = machine::microseconds(500'000);
// Pictures not yet due are kept until the sound reaches them; a page that stops asking loses the oldest.
constexpr std::size_t max_pending_pictures = 64;
// After the program has ended the PC goes on showing its screen (the closing line): long enough for
// the adapter to scan it twice.
constexpr machine::Ticks final_screen_time = machine::microseconds(30'000);
// A second of sound, interleaved.
constexpr std::size_t sound_offer_samples = machine::audio_hz * 2;

struct Picture {
    std::uint64_t number = 0;
    machine::Ticks time = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class SoundBuffer : public host::AudioTimeline::Output {
  public:
    void write(std::span<const std::int16_t> stereo) override {
        samples.insert(samples.end(), stereo.begin(), stereo.end());
        if (samples.size() >= sound_offer_samples) qelmorla_sound_ready();
    }
    std::vector<std::int16_t> samples;
};

class Session : public machine::VideoSink {
  public:
    Session(const machine::PcConfig& config, bool pictures) : pc(config), pictures_(pictures) {
        pc.attach(this, &sound_sink, nullptr, nullptr);
    }

    bool wants_pictures() const { return pictures_; }
    bool wants_pixels() const override { return pictures_ && pc.now() + picture_lead >= target; }

    void frame(const machine::VideoFrame& frame) override {
        if (!frame.rgb.empty() && (frame.changed || !have_picture_)) keep(frame);
        if (frame.time >= target) {
            // Everything up to the pause is heard: the card otherwise renders only when next touched.
            if (pc.gus()) pc.gus()->render_until(pc.now());
            qelmorla_pause();
        }
    }

    // Makes the newest picture due at `time` the current one; true if it changed.
    bool show_until(machine::Ticks time) {
        bool changed = false;
        while (!pending_.empty() && pending_.front().time <= time) {
            current = std::move(pending_.front());
            pending_.pop_front();
            changed = true;
        }
        return changed;
    }

    machine::Pc pc;
    SoundBuffer sound;
    host::AudioTimeline timeline{sound};
    host::TimelineAudioSink sound_sink{timeline};
    machine::Ticks target = 0;
    Picture current;
    bool ended = false;
    int exit_code = 0;

  private:
    void keep(const machine::VideoFrame& frame) {
        have_picture_ = true;
        Picture picture{frame.number, frame.time, frame.width, frame.height, {}};
        picture.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
        for (std::size_t p = 0, n = picture.rgba.size() / 4; p < n; ++p) {
            picture.rgba[p * 4] = frame.rgb[p * 3];
            picture.rgba[p * 4 + 1] = frame.rgb[p * 3 + 1];
            picture.rgba[p * 4 + 2] = frame.rgb[p * 3 + 2];
            picture.rgba[p * 4 + 3] = 0xFF;
        }
        pending_.push_back(std::move(picture));
        if (pending_.size() > max_pending_pictures) {
            current = std::move(pending_.front());
            pending_.pop_front();
        }
    }

    bool pictures_;
    bool have_picture_ = false;
    std::deque<Picture> pending_;
};

std::unique_ptr<Session> session;

// The page's times come as doubles; one that is not a number or beyond the clock's range is never.
machine::Ticks ticks_from_us(double us) {
    if (!(us < 1e15)) return machine::never;
    const unsigned __int128 ticks =
        static_cast<unsigned __int128>(us) * machine::units_per_second / 1'000'000;
    return ticks >= machine::never ? machine::never : static_cast<machine::Ticks>(ticks);
}

// The demo opens its own program file and reads the module from its end, so the module goes into the
// in-memory file system under the program's name.
bool place_program_file(const std::uint8_t* module, std::uint32_t size) {
    const std::string path = std::string(drive_directory) + "/" + std::string(show::data::own_file_name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(module, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" {

// A new machine with the demo loaded; `pictures` 0 leaves the adapter's pictures uncomposed (sound only).
// 0 on success.
EMSCRIPTEN_KEEPALIVE int qelmorla_open(const std::uint8_t* module, std::uint32_t size, int pictures) {
    std::filesystem::create_directories(drive_directory);
    if (!place_program_file(module, size)) return 1;
    machine::PcConfig config;
    config.directory = drive_directory;
    session = std::make_unique<Session>(config, pictures != 0);
    const auto image = show::load_image();
    return session->pc.load_program(std::vector<std::uint8_t>(image.begin(), image.end())) ? 0 : 2;
}

EMSCRIPTEN_KEEPALIVE void qelmorla_set_target(double virtual_us) {
    session->target = ticks_from_us(virtual_us);
}

// Runs the show from its start until the first pause; JavaScript resumes it after each pause.
EMSCRIPTEN_KEEPALIVE void qelmorla_start() {
    Session& s = *session;
    hw::EmulatedHw hw(s.pc);
    show::Program program(hw);
    s.exit_code = s.pc.run([&] { program.main(); });
    if (s.wants_pictures()) {
        s.target = s.pc.now() + 2 * final_screen_time; // past the end of the wait: no pause on the way
        s.pc.advance(final_screen_time);
    }
    s.ended = true;
}

EMSCRIPTEN_KEEPALIVE int qelmorla_ended() {
    return session->ended ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qelmorla_exit_code() {
    return session->exit_code;
}
EMSCRIPTEN_KEEPALIVE double qelmorla_now_us() {
    return static_cast<double>(machine::to_microseconds(session->pc.now()));
}

EMSCRIPTEN_KEEPALIVE void qelmorla_key(int scan_code) {
    session->pc.keyboard().press(static_cast<std::uint8_t>(scan_code));
}

// The sound made since the last take: interleaved 16-bit stereo on the 44,100 Hz timeline.
EMSCRIPTEN_KEEPALIVE const std::int16_t* qelmorla_sound() {
    return session->sound.samples.data();
}
EMSCRIPTEN_KEEPALIVE int qelmorla_sound_frames() {
    return static_cast<int>(session->sound.samples.size() / 2);
}
EMSCRIPTEN_KEEPALIVE void qelmorla_sound_taken() {
    session->sound.samples.clear();
}
// Timeline frames made since power-on, taken or not.
EMSCRIPTEN_KEEPALIVE double qelmorla_sound_total_frames() {
    return static_cast<double>(session->timeline.frames_written());
}
// Silence up to the end of the run, as a recording of the whole run has it.
EMSCRIPTEN_KEEPALIVE void qelmorla_pad_sound() {
    session->timeline.pad_until(session->pc.now());
}

// The picture due at `virtual_us`; 1 if it changed since the last call.
EMSCRIPTEN_KEEPALIVE int qelmorla_show_until(double virtual_us) {
    return session->show_until(ticks_from_us(virtual_us)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qelmorla_picture_width() {
    return session->current.width;
}
EMSCRIPTEN_KEEPALIVE int qelmorla_picture_height() {
    return session->current.height;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qelmorla_picture_rgba() {
    return session->current.rgba.data();
}
EMSCRIPTEN_KEEPALIVE double qelmorla_picture_frame() {
    return static_cast<double>(session->current.number);
}
EMSCRIPTEN_KEEPALIVE double qelmorla_picture_us() {
    return static_cast<double>(machine::to_microseconds(session->current.time));
}

} // extern "C"

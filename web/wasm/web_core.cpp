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

#include "hw/hw_emulated.h"
#include "machine/pc.h"
#include "show/data/messages.h"
#include "show/program.h"
#include "sound/audio_timeline.h"

// web/wasm/core_imports.js
extern "C" void qelmorla_pause();       // hands control back until JavaScript resumes
extern "C" void qelmorla_sound_ready(); // offers the sound made so far

namespace {

constexpr const char* drive_directory = "/dos";

// Pictures are composed from this long before the time the page wants its first one at: a page that
// starts far into the show runs there without paying for the pictures nobody sees.
constexpr machine::Ticks picture_lead = machine::microseconds(500'000);
// Pictures not yet due are kept until the sound reaches them, up to this many bytes (64 of the show's own,
// a dozen text screens); past it, or for a page that stops asking, the oldest are dropped.
constexpr std::size_t max_pending_bytes = 64 * 320 * 200 * 4;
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

class SoundBuffer : public sound::AudioTimeline::Output {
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
    bool wants_pixels() const override { return pictures_ && pc.now() + picture_lead >= compose_from; }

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
            pending_bytes_ -= pending_.front().rgba.size();
            current = std::move(pending_.front());
            pending_.pop_front();
            changed = true;
        }
        return changed;
    }

    machine::Pc pc;
    SoundBuffer sound;
    sound::AudioTimeline timeline{sound};
    sound::TimelineAudioSink sound_sink{timeline};
    machine::Ticks target = 0;
    machine::Ticks compose_from = 0;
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
        pending_bytes_ += picture.rgba.size();
        pending_.push_back(std::move(picture));
        while (pending_bytes_ > max_pending_bytes) {
            pending_bytes_ -= pending_.front().rgba.size();
            current = std::move(pending_.front());
            pending_.pop_front();
        }
    }

    bool pictures_;
    bool have_picture_ = false;
    std::deque<Picture> pending_;
    std::size_t pending_bytes_ = 0;
};

std::unique_ptr<Session> session;

// Until a machine has been opened (and after one failed to open) every export does nothing or answers
// `none`, so a caller that gets the order wrong reads a neutral value instead of null memory.
template <typename Result, typename Use> Result with_session(Result none, Use use) {
    return session ? use(*session) : none;
}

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
    session.reset();
    std::filesystem::create_directories(drive_directory);
    if (!place_program_file(module, size)) return 1;
    machine::PcConfig config;
    config.directory = drive_directory;
    auto opened = std::make_unique<Session>(config, pictures != 0);
    const auto image = show::load_image();
    if (!opened->pc.load_program(std::vector<std::uint8_t>(image.begin(), image.end()))) return 2;
    session = std::move(opened);
    return 0;
}

// The sound's sample rate (stereo frames a second), for the page's audio output and WAV headers.
EMSCRIPTEN_KEEPALIVE double qelmorla_sound_rate() {
    return static_cast<double>(machine::audio_hz);
}

EMSCRIPTEN_KEEPALIVE void qelmorla_set_target(double virtual_us) {
    if (session) session->target = ticks_from_us(virtual_us);
}

// Pictures are composed only from about `virtual_us` on (from the start unless said).
EMSCRIPTEN_KEEPALIVE void qelmorla_compose_from(double virtual_us) {
    if (session) session->compose_from = ticks_from_us(virtual_us);
}

// Runs the show from its start until the first pause; JavaScript resumes it after each pause.
EMSCRIPTEN_KEEPALIVE void qelmorla_start() {
    if (!session) return;
    Session& s = *session;
    hw::EmulatedHw hw(s.pc);
    show::Program program(hw);
    s.exit_code = s.pc.run([&] { program.main(); });
    if (s.wants_pictures()) {
        s.target = s.pc.now() + 2 * final_screen_time; // past the end of the wait: no pause on the way
        s.compose_from = 0;                            // the screen the PC is left with is always shown
        s.pc.advance(final_screen_time);
    }
    s.ended = true;
}

EMSCRIPTEN_KEEPALIVE int qelmorla_ended() {
    return with_session(1, [](Session& s) { return s.ended ? 1 : 0; });
}
EMSCRIPTEN_KEEPALIVE int qelmorla_exit_code() {
    return with_session(0, [](Session& s) { return s.exit_code; });
}
EMSCRIPTEN_KEEPALIVE double qelmorla_now_us() {
    return with_session(0.0,
                        [](Session& s) { return static_cast<double>(machine::to_microseconds(s.pc.now())); });
}

EMSCRIPTEN_KEEPALIVE void qelmorla_key(int scan_code) {
    if (session) session->pc.keyboard().press(static_cast<std::uint8_t>(scan_code));
}

// The sound made since the last take: interleaved 16-bit stereo on the 44,100 Hz timeline.
EMSCRIPTEN_KEEPALIVE const std::int16_t* qelmorla_sound() {
    return with_session<const std::int16_t*>(nullptr, [](Session& s) { return s.sound.samples.data(); });
}
EMSCRIPTEN_KEEPALIVE int qelmorla_sound_frames() {
    return with_session(0, [](Session& s) { return static_cast<int>(s.sound.samples.size() / 2); });
}
EMSCRIPTEN_KEEPALIVE void qelmorla_sound_taken() {
    if (session) session->sound.samples.clear();
}
// Timeline frames made since power-on, taken or not.
EMSCRIPTEN_KEEPALIVE double qelmorla_sound_total_frames() {
    return with_session(0.0, [](Session& s) { return static_cast<double>(s.timeline.frames_written()); });
}
// Silence up to the end of the run, as a recording of the whole run has it.
EMSCRIPTEN_KEEPALIVE void qelmorla_pad_sound() {
    if (session) session->timeline.pad_until(session->pc.now());
}

// The picture due at `virtual_us`; 1 if it changed since the last call.
EMSCRIPTEN_KEEPALIVE int qelmorla_show_until(double virtual_us) {
    return with_session(0, [&](Session& s) { return s.show_until(ticks_from_us(virtual_us)) ? 1 : 0; });
}
EMSCRIPTEN_KEEPALIVE int qelmorla_picture_width() {
    return with_session(0, [](Session& s) { return s.current.width; });
}
EMSCRIPTEN_KEEPALIVE int qelmorla_picture_height() {
    return with_session(0, [](Session& s) { return s.current.height; });
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qelmorla_picture_rgba() {
    return with_session<const std::uint8_t*>(nullptr, [](Session& s) { return s.current.rgba.data(); });
}
EMSCRIPTEN_KEEPALIVE double qelmorla_picture_frame() {
    return with_session(0.0, [](Session& s) { return static_cast<double>(s.current.number); });
}
EMSCRIPTEN_KEEPALIVE double qelmorla_picture_us() {
    return with_session(
        0.0, [](Session& s) { return static_cast<double>(machine::to_microseconds(s.current.time)); });
}

} // extern "C"

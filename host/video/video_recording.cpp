#include "host/video/video_recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/video/raw_video_stream.h"
#include "machine/pc.h"
#include "machine/vga/vga_modes.h"

namespace host {

namespace {
constexpr std::uint64_t video_rate_numerator = machine::vga_70hz_refresh.numerator;
constexpr std::uint64_t video_rate_denominator = machine::vga_70hz_refresh.denominator;
constexpr std::uint64_t video_frame_ns =
    (1'000'000'000ull * video_rate_denominator + video_rate_numerator / 2) / video_rate_numerator;
static_assert(video_frame_ns == 14'268'185);
// Pictures wait until the sound is this far past them. The encoder takes its inputs strictly in time
// order and its sound encoder holds back a block of samples: were a picture sent before the sound
// around it, the encoder could wait for sound the machine has not made yet while the picture pipe is
// full, and the machine wait on that pipe.
constexpr machine::Ticks sound_lead = machine::units_per_second / 2;
} // namespace

std::uint64_t video_frame_of(machine::Ticks retrace_time) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(retrace_time) * video_rate_numerator;
    const unsigned __int128 unit =
        static_cast<unsigned __int128>(machine::units_per_second) * video_rate_denominator;
    const auto boundary = static_cast<std::uint64_t>((scaled + unit / 2) / unit);
    return boundary > 0 ? boundary - 1 : 0;
}

std::uint64_t video_frame_start_us(std::uint64_t frame) {
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(frame) * video_rate_denominator * 1'000'000;
    return static_cast<std::uint64_t>((scaled + video_rate_numerator / 2) / video_rate_numerator);
}

VideoRecording::~VideoRecording() {
    discard();
}

void VideoRecording::discard() {
    if (!open_) return;
    open_ = false;
    encoder_.abort();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

bool VideoRecording::open(const RecordingSettings& settings, std::string& error) {
    const auto format = video_format_of(settings.path);
    if (!format) {
        error = "cannot record " + settings.path + ": the name must end in .mp4, .mkv or .webm";
        return false;
    }
    path_ = settings.path;
    temporary_ = settings.path + ".part";
    // The folder must take the file before the show starts, not after it has played.
    const int probe = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (probe < 0) {
        error = "cannot create " + temporary_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(probe);
    open_ = true;

    scaler_ = std::make_unique<FrameScaler>(settings.size, picture_format_for(*format));
    if (!encoder_.start({*format, temporary_})) {
        error = encoder_.error();
        discard();
        return false;
    }
    const auto header = raw_video_stream_header(scaler_->output(), scaler_->format(), video_frame_ns);
    if (!encoder_.write_video(header, {})) {
        // The encoder gave up at once: its exit code and last words say why.
        encoder_.finish();
        error = "cannot record " + path_ + ": " + encoder_.error();
        discard();
        return false;
    }
    return true;
}

bool VideoRecording::send_picture(std::uint64_t video_frame) {
    const auto pixels = scaler_->pixels();
    const auto head = raw_video_frame_header(video_frame_start_us(video_frame), pixels.size());
    return encoder_.write_video(head, pixels);
}

void VideoRecording::send_held(bool all) {
    const machine::Ticks sound_written = timeline_.frames_written() * machine::units_per_audio_sample;
    while (!held_.empty() && !encoder_.failed()) {
        Held& next = held_.front();
        if (!all && next.time + sound_lead > sound_written) break;
        scaler_->scale(next.size, next.rgb);
        send_picture(next.video_frame);
        spare_.push_back(std::move(next.rgb));
        held_.pop_front();
    }
}

void VideoRecording::frame(const machine::VideoFrame& frame) {
    if (!open_) return;
    if (progress_) progress_->frame(frame.time);
    if (!frame.changed && last_frame_) return;
    const std::size_t bytes =
        static_cast<std::size_t>(std::max(frame.width, 0)) * std::max(frame.height, 0) * 3;
    if (bytes == 0 || frame.rgb.size() < bytes) return;
    // A change that shows nothing new (a palette written again with the same colours) is not sent.
    const PictureSize size{frame.width, frame.height};
    const auto pixels = frame.rgb.first(bytes);
    if (last_frame_ && size == last_size_ && std::equal(pixels.begin(), pixels.end(), last_picture_.begin()))
        return;
    last_size_ = size;
    last_picture_.assign(pixels.begin(), pixels.end());
    std::uint64_t video_frame = video_frame_of(frame.time);
    // Two retraces can round to one frame only where the refresh rate changes (the 60 Hz mode of the
    // VGA check); the later picture then starts a frame later.
    if (last_frame_ && video_frame <= *last_frame_) video_frame = *last_frame_ + 1;
    last_frame_ = video_frame;
    Held held{video_frame, frame.time, size, {}};
    if (!spare_.empty()) {
        held.rgb = std::move(spare_.back());
        spare_.pop_back();
    }
    held.rgb.assign(pixels.begin(), pixels.end());
    held_.push_back(std::move(held));
    send_held(false);
    if (encoder_.failed()) throw machine::PowerOff{1};
}

void VideoRecording::write(std::span<const std::int16_t> stereo) {
    if (!open_) return;
    encoder_.write_audio({reinterpret_cast<const std::uint8_t*>(stereo.data()), stereo.size_bytes()});
    send_held(false);
}

bool VideoRecording::finish(machine::Ticks end, std::string& error) {
    if (!open_) {
        error = "the recording was not started";
        return false;
    }
    timeline_.pad_until(end);
    // The sound ends first: the encoder then takes the last pictures without waiting for more of it.
    encoder_.end_audio();
    send_held(true);
    // The last picture stays until the end: one more frame of it marks where the video ends.
    const std::uint64_t end_frame = video_frame_of(end);
    if (!encoder_.failed() && last_frame_ && end_frame > *last_frame_) send_picture(end_frame);
    if (!encoder_.finish()) {
        error = "cannot record " + path_ + ": " + encoder_.error();
        discard();
        return false;
    }
    std::error_code failure;
    std::filesystem::rename(temporary_, path_, failure);
    if (failure) {
        error = "cannot move " + temporary_ + " to " + path_ + ": " + failure.message();
        discard();
        return false;
    }
    open_ = false;
    if (progress_) progress_->done(end);
    return true;
}

} // namespace host

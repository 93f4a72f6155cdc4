#include "host/video/video_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/vga/vga_modes.h"
#include "machine/virtual_clock.h"

extern char** environ;

namespace host {

namespace {

// The video keeps the VGA's own refresh, as an exact fraction, so that every retrace has its own frame.
std::string video_rate() {
    return std::to_string(machine::vga_70hz_refresh.numerator) + "/" +
           std::to_string(machine::vga_70hz_refresh.denominator);
}
// Sound may run ahead of the encoder by this much before the machine waits for it.
constexpr std::size_t audio_queue_limit = 4 << 20;
// The pipe the pictures go through is widened where the system allows, to take a picture in fewer
// rounds.
constexpr int video_pipe_bytes = 1 << 20;
// Descriptors handed to the child are first moved at or above this, clear of 0..3 which they become.
constexpr int spare_descriptor_floor = 10;
constexpr int audio_child_descriptor = 3;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

void append(std::vector<std::string>& args, std::initializer_list<const char*> more) {
    args.insert(args.end(), more.begin(), more.end());
}

// The pictures come as BT.709 in TV range (what players assume for pictures of this size) and are
// tagged so.
void append_bt709_tags(std::vector<std::string>& args) {
    append(args, {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                  "bt709", "-color_range", "tv"});
}

bool set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A descriptor at or above the floor, close-on-exec, replacing `fd`.
int move_high(int fd) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, spare_descriptor_floor);
    ::close(fd);
    return high;
}

int open_log_file() {
    int fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    char name[] = "/tmp/qelmorla-encoder-XXXXXX";
    fd = ::mkostemp(name, O_CLOEXEC);
    if (fd >= 0) ::unlink(name);
    return fd;
}

} // namespace

std::optional<VideoFormat> video_format_of(std::string_view path) {
    const std::string name = lower(path);
    const auto ends = [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.ends_with(suffix) &&
               name[name.size() - suffix.size() - 1] != '/';
    };
    if (ends(".mp4")) return VideoFormat::mp4;
    if (ends(".mkv")) return VideoFormat::mkv;
    if (ends(".webm")) return VideoFormat::webm;
    return std::nullopt;
}

PixelFormat picture_format_for(VideoFormat format) {
    return format == VideoFormat::mkv ? PixelFormat::rgb24 : PixelFormat::yuv420p;
}

std::vector<std::string> encoder_command(const EncoderSettings& settings) {
    std::vector<std::string> args{std::string(encoder_program)};
    append(args, {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"});
    // Both inputs describe themselves completely: nothing needs to be read ahead to find out what they
    // hold, so the encoder never waits on one pipe while the other is full.
    append(args, {"-thread_queue_size", "8", "-probesize", "32", "-analyzeduration", "1", "-f", "matroska",
                  "-i", "pipe:0"});
    const std::string audio_rate = std::to_string(machine::audio_hz);
    append(args, {"-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "1", "-f",
                  std::endian::native == std::endian::little ? "s16le" : "s16be", "-ar", audio_rate.c_str(),
                  "-ac", "2", "-i", "pipe:3"});
    // Frames keep their own times on the grid of the refresh; a picture that does not change is not sent
    // again but stays until the next one.
    const std::string rate = video_rate();
    append(args, {"-map", "0:v:0", "-map", "1:a:0", "-fps_mode", "vfr", "-r", rate.c_str(), "-g", "64"});
    switch (settings.format) {
    case VideoFormat::mp4:
        // The fastest preset: the show's dithered pictures are hard work for the encoder, and only this
        // one keeps a recording well ahead of real time on two cores. No B-frames: frames come at
        // irregular times, and without reordering every frame's decoding time is its showing time.
        append(args, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "20", "-bf", "0"});
        append_bt709_tags(args);
        // The fast coder of AAC costs a third of the default one, which would otherwise take a quarter of
        // the whole recording's time; at this bit rate the ear cannot tell them apart.
        append(args,
               {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
        break;
    case VideoFormat::mkv:
        // Lossless: the RGB pictures go in as they are.
        append(args, {"-c:v", "ffv1", "-level", "3", "-slices", "4", "-c:a", "flac", "-f", "matroska"});
        break;
    case VideoFormat::webm:
        append(args, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf",
                      "30", "-b:v", "0"});
        append_bt709_tags(args);
        append(args, {"-c:a", "libopus", "-b:a", "160k", "-f", "webm"});
        break;
    }
    args.push_back(settings.output);
    return args;
}

VideoEncoder::~VideoEncoder() {
    abort();
}

void VideoEncoder::fail(const std::string& what) {
    if (!failed_) error_ = what;
    failed_ = true;
}

bool VideoEncoder::start(const EncoderSettings& settings) {
    failed_ = false;
    error_.clear();
    audio_queue_.clear();
    audio_sent_ = 0;
    // A broken pipe is reported by the write that meets it; the signal would end the whole program.
    ::signal(SIGPIPE, SIG_IGN);

    int video[2] = {-1, -1}, audio[2] = {-1, -1};
    if (::pipe2(video, O_CLOEXEC) != 0 || ::pipe2(audio, O_CLOEXEC) != 0) {
        fail(std::string("cannot make pipes for ffmpeg: ") + std::strerror(errno));
        for (const int fd : {video[0], video[1], audio[0], audio[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    ::fcntl(video[1], F_SETPIPE_SZ, video_pipe_bytes);
    const int video_read = move_high(video[0]);
    const int audio_read = move_high(audio[0]);
    log_fd_ = open_log_file();
    video_fd_ = video[1];
    audio_fd_ = audio[1];

    const std::vector<std::string> args = encoder_command(settings);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video_read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, audio_read, audio_child_descriptor);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (log_fd_ >= 0) posix_spawn_file_actions_adddup2(&actions, log_fd_, STDERR_FILENO);
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(video_read);
    ::close(audio_read);
    if (spawned != 0) {
        pid_ = -1;
        close_pipes();
        fail("cannot start " + std::string(encoder_program) + ": " + std::strerror(spawned) +
             (spawned == ENOENT ? " (it comes with the Debian package ffmpeg)" : ""));
        return false;
    }
    if (!set_nonblocking(video_fd_) || !set_nonblocking(audio_fd_)) {
        fail(std::string("cannot set up the pipes to ffmpeg: ") + std::strerror(errno));
        return false;
    }
    return true;
}

bool VideoEncoder::pump(std::span<const std::uint8_t>& video, std::size_t audio_limit) {
    while (!failed_) {
        // Sound first: it is small and the encoder may be waiting for it before it takes a picture.
        while (audio_sent_ < audio_queue_.size()) {
            const ssize_t n =
                ::write(audio_fd_, audio_queue_.data() + audio_sent_, audio_queue_.size() - audio_sent_);
            if (n > 0) {
                audio_sent_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) fail("ffmpeg stopped taking sound");
            break;
        }
        if (audio_sent_ == audio_queue_.size()) {
            audio_queue_.clear();
            audio_sent_ = 0;
        }
        while (!video.empty() && !failed_) {
            const ssize_t n = ::write(video_fd_, video.data(), video.size());
            if (n > 0) {
                video = video.subspan(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) fail("ffmpeg stopped taking pictures");
            break;
        }
        const std::size_t audio_waiting = audio_queue_.size() - audio_sent_;
        if (failed_) break;
        if (video.empty() && audio_waiting <= audio_limit) return true;

        pollfd fds[2];
        nfds_t count = 0;
        if (!video.empty()) fds[count++] = {video_fd_, POLLOUT, 0};
        if (audio_waiting > 0) fds[count++] = {audio_fd_, POLLOUT, 0};
        if (::poll(fds, count, -1) < 0 && errno != EINTR) fail(std::string("poll: ") + std::strerror(errno));
        for (nfds_t i = 0; i < count; ++i)
            if (fds[i].revents & (POLLERR | POLLHUP)) fail("ffmpeg stopped reading its input");
    }
    return false;
}

bool VideoEncoder::write_video(std::span<const std::uint8_t> head, std::span<const std::uint8_t> pixels) {
    if (failed_ || pid_ < 0) return false;
    return pump(head, audio_queue_limit) && pump(pixels, audio_queue_limit);
}

bool VideoEncoder::write_audio(std::span<const std::uint8_t> bytes) {
    if (failed_ || pid_ < 0 || audio_fd_ < 0) return false;
    audio_queue_.insert(audio_queue_.end(), bytes.begin(), bytes.end());
    // Small pieces wait to be sent together; a pipe write per piece of a millisecond would cost more
    // than the sound itself.
    constexpr std::size_t batch = 64 << 10;
    if (audio_queue_.size() - audio_sent_ < batch) return true;
    std::span<const std::uint8_t> none;
    return pump(none, audio_queue_limit);
}

void VideoEncoder::end_audio() {
    if (pid_ < 0 || audio_fd_ < 0) return;
    std::span<const std::uint8_t> none;
    if (!failed_) pump(none, 0);
    ::close(audio_fd_);
    audio_fd_ = -1;
    audio_queue_.clear();
    audio_sent_ = 0;
}

void VideoEncoder::close_pipes() {
    for (int* fd : {&video_fd_, &audio_fd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

int VideoEncoder::wait_for_exit() {
    if (pid_ < 0) return -1;
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    pid_ = -1;
    if (done < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string last_line_of_file(int fd) {
    constexpr off_t tail = 4096;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) return {};
    const off_t from = size > tail ? size - tail : 0;
    std::string text(static_cast<std::size_t>(size - from), '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), from);
    if (got <= 0) return {};
    text.resize(static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

std::string VideoEncoder::last_log_line() const {
    return log_fd_ < 0 ? std::string() : last_line_of_file(log_fd_);
}

bool VideoEncoder::finish() {
    if (pid_ < 0) return !failed_;
    end_audio();
    close_pipes();
    const int code = wait_for_exit();
    if (code != 0 || failed_) {
        const std::string log = last_log_line();
        std::string what = code > 0  ? "ffmpeg failed (exit code " + std::to_string(code) + ")"
                           : failed_ ? error_
                                     : "ffmpeg failed";
        if (!log.empty()) what += ": " + log;
        failed_ = false;
        fail(what);
    }
    if (log_fd_ >= 0) ::close(log_fd_);
    log_fd_ = -1;
    return !failed_;
}

void VideoEncoder::abort() {
    close_pipes();
    if (pid_ >= 0) {
        ::kill(pid_, SIGTERM);
        wait_for_exit();
    }
    if (log_fd_ >= 0) ::close(log_fd_);
    log_fd_ = -1;
}

} // namespace host

#pragma once
// The video encoder: the ffmpeg program as a child process, started with its arguments as a vector and
// never through a shell. Pictures go to its standard input (see raw_video_stream.h), sound to its
// descriptor 3 as raw 16-bit stereo at 44,100 Hz. Both pipes are fed from this one thread: a write
// that would block waits on both, so that sound keeps flowing while a picture is taken in, and neither
// side can stall the other.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/scaling/frame_scaler.h"

namespace host {

enum class VideoFormat {
    mp4,  // H.264 and AAC: plays everywhere
    mkv,  // FFV1 and FLAC: a lossless master
    webm, // VP9 and Opus
};

// The format a file name asks for by its ending (".mp4", ".mkv", ".webm", in any case).
std::optional<VideoFormat> video_format_of(std::string_view path);

inline constexpr std::string_view encoder_program = "ffmpeg";

// The pictures a format is fed with: RGB for the lossless master, YUV 4:2:0 (what the others store).
PixelFormat picture_format_for(VideoFormat format);

struct EncoderSettings {
    VideoFormat format = VideoFormat::mp4;
    std::string output; // the file the encoder writes
};

// The encoder's command line, program name first.
std::vector<std::string> encoder_command(const EncoderSettings& settings);

// The last line of the text in an open file (the encoder's log), trailing blanks left off; empty when
// the file is empty or cannot be read at its end (a pipe, a closed descriptor).
std::string last_line_of_file(int fd);

class VideoEncoder {
  public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder(); // an encoder still running is stopped

    // Starts the encoder. False with error() when it cannot be started (not installed, say).
    bool start(const EncoderSettings& settings);
    // Returns once `head` and then `pixels` are all in the picture pipe. False once the encoder failed.
    bool write_video(std::span<const std::uint8_t> head, std::span<const std::uint8_t> pixels);
    // Queues sound; it reaches the encoder as the encoder takes it. False once the encoder failed.
    bool write_audio(std::span<const std::uint8_t> bytes);
    // Sends the sound that is queued and ends the sound stream (blocks until it is all taken).
    void end_audio();
    // Sends what is queued, ends both streams and waits for the encoder to finish its file. False with
    // error() when anything went wrong along the way.
    bool finish();
    // Stops the encoder at once (its output is left to the caller to remove).
    void abort();

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

  private:
    bool pump(std::span<const std::uint8_t>& video, std::size_t audio_limit);
    void fail(const std::string& what);
    void close_pipes();
    int wait_for_exit();
    std::string last_log_line() const;

    pid_t pid_ = -1;
    int video_fd_ = -1;
    int audio_fd_ = -1;
    int log_fd_ = -1;
    std::vector<std::uint8_t> audio_queue_;
    std::size_t audio_sent_ = 0; // bytes at the front of audio_queue_ already written
    bool failed_ = false;
    std::string error_;
};

} // namespace host

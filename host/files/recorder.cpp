#include "host/files/recorder.h"

#include <cstdio>

namespace host {

bool Recorder::open(const RecordingPaths& paths, std::string& error) {
    if (!paths.wav.empty()) {
        wav_ = std::make_unique<Wav>();
        if (!wav_->writer.open(paths.wav)) {
            error = wav_->writer.error();
            return false;
        }
    }
    if (!paths.trace.empty()) {
        trace_.emplace();
        if (!trace_->open(paths.trace)) {
            error = trace_->error();
            return false;
        }
    }
    if (!paths.frames.empty()) {
        pictures_.emplace();
        if (!pictures_->open(paths.frames)) {
            error = pictures_->error();
            return false;
        }
    }
    if (!paths.flip_frames.empty()) {
        flip_pictures_.emplace();
        if (!flip_pictures_->open(paths.flip_frames)) {
            error = flip_pictures_->error();
            return false;
        }
    }
    return true;
}

bool Recorder::finish(machine::Ticks end, std::string& error) {
    std::string first_error;
    if (wav_) {
        wav_->timeline.pad_until(end);
        if (!wav_->writer.finish()) first_error = wav_->writer.error();
    }
    if (trace_ && !trace_->finish() && first_error.empty()) first_error = trace_->error();
    for (const auto* writer : {pictures(), flip_pictures()})
        if (writer && !writer->error().empty() && first_error.empty()) first_error = writer->error();
    error = first_error;
    return first_error.empty();
}

void ShowVideoSink::frame(const machine::VideoFrame& frame) {
    ++frames_;
    if (trace_) trace_->frame(frame.time, frame.number, frame.changed);
    if (pictures_ && frame.changed) pictures_->write(frame);
    if (flip_pictures_ && !frame.flip_rgb.empty())
        flip_pictures_->write(frame.number, frame.width, frame.height, frame.flip_rgb);
    if (recording_) recording_->frame(frame);
    if (window_) window_->frame(frame);
}

void StdoutConsole::text(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

} // namespace host

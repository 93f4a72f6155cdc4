#pragma once
// Traces as JSON lines: one object per line, each with the virtual time in microseconds, so that two
// runs can be compared with diff and a script can read them a line at a time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine/sinks.h"

namespace host {

// Builds one JSON object: {"t_us":…, then fields in the order they are added}.
class JsonLine {
  public:
    explicit JsonLine(machine::Ticks time);
    JsonLine& field(std::string_view name, std::int64_t value);
    JsonLine& flag(std::string_view name, bool value);
    JsonLine& text(std::string_view name, std::string_view value);
    // Appends `"name":` and leaves the value to the caller (arrays, nested objects).
    JsonLine& key(std::string_view name);
    JsonLine& raw(std::string_view json);
    // The finished line, with its closing brace and newline.
    const std::string& finished();

  private:
    std::string text_;
    bool finished_ = false;
};

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

struct FramePresentation {
    std::int64_t wall_us = 0;
    std::int64_t audio_us = 0;
    bool has_audio = false;
};

class TraceWriter : public machine::TraceSink {
  public:
    TraceWriter() = default;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    ~TraceWriter() override;

    bool open(const std::string& path);
    // {"t_us":…,"event":"frame","n":…,"changed":…}; a window adds when it showed the frame,
    // ,"wall_us":… (since the window opened) and ,"audio_us":… (the sound heard then, in virtual time).
    // A window writes a frame's line when it shows it, a few frames after the machine made it, so its
    // frame lines trail the machine's other events by the sound's latency.
    void frame(machine::Ticks time, std::uint64_t number, bool changed,
               const FramePresentation* shown = nullptr);
    // {"t_us":…,"event":"NAME","FIELD":VALUE,…}
    void event(machine::Ticks time, const machine::TraceEvent& event) override;
    void line(JsonLine& line);
    bool finish();

    const std::string& error() const { return error_; }

  private:
    void write(std::string_view text);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    std::string error_;
};

} // namespace host

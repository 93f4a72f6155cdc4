#include "host/files/trace_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace host {

namespace {
constexpr std::size_t file_buffer_bytes = 1 << 18;

void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}
} // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

JsonLine::JsonLine(machine::Ticks time) {
    text_ = "{\"t_us\":";
    // To the nearest microsecond: a time given in whole microseconds (a key at 12.5 s) reads back as
    // given, although a microsecond is not a whole number of clock units.
    const auto us = (static_cast<unsigned __int128>(time) * 1'000'000 + machine::units_per_second / 2) /
                    machine::units_per_second;
    append_number(text_, static_cast<std::int64_t>(us));
}

JsonLine& JsonLine::key(std::string_view name) {
    text_.push_back(',');
    append_json_string(text_, name);
    text_.push_back(':');
    return *this;
}

JsonLine& JsonLine::field(std::string_view name, std::int64_t value) {
    key(name);
    append_number(text_, value);
    return *this;
}

JsonLine& JsonLine::flag(std::string_view name, bool value) {
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::text(std::string_view name, std::string_view value) {
    key(name);
    append_json_string(text_, value);
    return *this;
}

JsonLine& JsonLine::raw(std::string_view json) {
    text_ += json;
    return *this;
}

const std::string& JsonLine::finished() {
    if (!finished_) {
        text_ += "}\n";
        finished_ = true;
    }
    return text_;
}

TraceWriter::~TraceWriter() {
    if (file_) std::fclose(file_);
}

bool TraceWriter::open(const std::string& path) {
    path_ = path;
    error_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    buffer_.resize(file_buffer_bytes);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    return true;
}

void TraceWriter::write(std::string_view text) {
    if (!file_ || !error_.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

void TraceWriter::frame(machine::Ticks time, std::uint64_t number, bool changed,
                        const FramePresentation* shown) {
    JsonLine line(time);
    line.text("event", "frame").field("n", static_cast<std::int64_t>(number)).flag("changed", changed);
    if (shown) {
        line.field("wall_us", shown->wall_us);
        if (shown->has_audio) line.field("audio_us", shown->audio_us);
    }
    write(line.finished());
}

void TraceWriter::event(machine::Ticks time, const machine::TraceEvent& event) {
    JsonLine line(time);
    line.text("event", event.name);
    const int count = event.field_count < 0 ? 0 : event.field_count > 3 ? 3 : event.field_count;
    for (int i = 0; i < count; ++i)
        line.field(event.field_names[i], event.field_values[i]);
    write(line.finished());
}

void TraceWriter::line(JsonLine& line) {
    write(line.finished());
}

bool TraceWriter::finish() {
    if (!file_) return error_.empty();
    if (std::fclose(file_) != 0 && error_.empty())
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    file_ = nullptr;
    return error_.empty();
}

} // namespace host

#include "frame_record_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace show_content {
namespace {

std::size_t stretch_length(std::span<const std::uint8_t> picture, std::size_t start) {
    std::size_t n = 1;
    while (start + n < picture.size() && picture[start + n] == picture[start])
        ++n;
    return n;
}

// After the runs of 255, one or two bytes are left over, and those go out as literals.
bool stretch_ends_in_literal(std::size_t length) {
    const std::size_t rest = length % frame_record_max_run;
    return rest == 1 || rest == 2;
}

// The decoder stops once a token has brought its read position to within two bytes of the record's end, so
// a final literal (one byte, beginning in those last two bytes) is never drawn. A stream that ends in a run
// is read completely; when the picture itself does not end in one, a run of blank bytes is added: it lands
// beyond the page, where the next step overwrites it.
bool needs_tail(std::span<const std::uint8_t> picture) {
    if (picture.empty()) return true;
    std::size_t last_start = picture.size() - 1;
    while (last_start > 0 && picture[last_start - 1] == picture.back())
        --last_start;
    return stretch_ends_in_literal(picture.size() - last_start);
}

class RecordWriter {
  public:
    explicit RecordWriter(std::uint8_t escape) : escape_(escape) { bytes_ = {0, 0, 'q', 'e', 'l', escape}; }

    void run(std::uint8_t value, std::size_t count) {
        bytes_.push_back(escape_);
        bytes_.push_back(value);
        bytes_.push_back(static_cast<std::uint8_t>(count));
    }

    void stretch(std::uint8_t value, std::size_t length) {
        // Fallback when every byte value occurs: the escape value can only travel as a run, of any count.
        if (value == escape_) {
            for (; length > 0; length -= std::min<std::size_t>(length, frame_record_max_run))
                run(value, std::min<std::size_t>(length, frame_record_max_run));
            return;
        }
        for (; length >= frame_record_max_run; length -= frame_record_max_run)
            run(value, frame_record_max_run);
        if (length >= frame_record_min_run)
            run(value, length);
        else
            bytes_.insert(bytes_.end(), length, value);
    }

    std::vector<std::uint8_t> finish() && {
        if (bytes_.size() > frame_record_max_size) throw std::length_error("frame record exceeds 64 KiB");
        bytes_[0] = static_cast<std::uint8_t>(bytes_.size() & 0xFF);
        bytes_[1] = static_cast<std::uint8_t>(bytes_.size() >> 8);
        return std::move(bytes_);
    }

  private:
    std::uint8_t escape_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace

std::uint8_t choose_escape(std::span<const std::uint8_t> picture, bool with_tail_zeros) {
    std::array<std::size_t, 256> count{};
    for (const std::uint8_t b : picture)
        ++count[b];
    if (with_tail_zeros) count[0] += frame_record_tail_zeros;
    const auto least = std::min_element(count.begin(), count.end()); // first of equals: the smallest value
    return static_cast<std::uint8_t>(least - count.begin());
}

std::vector<std::uint8_t> encode_frame_record(std::span<const std::uint8_t> picture) {
    const bool tail = needs_tail(picture);
    RecordWriter writer(choose_escape(picture, tail));
    for (std::size_t i = 0; i < picture.size();) {
        const std::size_t n = stretch_length(picture, i);
        writer.stretch(picture[i], n);
        i += n;
    }
    if (tail) writer.run(0, frame_record_tail_zeros);
    return std::move(writer).finish();
}

} // namespace show_content

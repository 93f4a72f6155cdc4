// Refresh timing: where the scan is, when the vertical retrace begins and ends, and the input status
// register that reports it. Retrace times are computed from their number since the last mode set, so a
// show of many thousand frames keeps the exact rate however long it runs.
#include <algorithm>

#include "machine/vga/vga_adapter.h"
#include "machine/vga/vga_modes.h"

namespace machine {

namespace {
// hw: the vertical sync pulse lasts two scan lines in the 400- and 480-line timings.
constexpr std::uint64_t retrace_lines = 2;
// hw: input status 1: bit 3 vertical retrace, bit 0 display disabled (approximated by the retrace).
constexpr std::uint8_t status_vertical_retrace = 0x08;
constexpr std::uint8_t status_display_disabled = 0x01;
} // namespace

// A mode set restarts the scan at the top of the picture; the first retrace comes one frame later.
void VgaAdapter::restart_timing() {
    const TimingSegment segment{
        clock_.now(), frame_number_, info_->lines_per_frame,
        Rate{info_->frame_rate.numerator * info_->lines_per_frame, info_->frame_rate.denominator}};
    // Mode sets without a retrace between them leave nothing to remember of the earlier ones.
    if (!segments_.empty() && segments_.back().first_frame == frame_number_)
        segments_.back() = segment;
    else
        segments_.push_back(segment);
    retraces_in_segment_ = 0;
    in_retrace_ = false;
    next_event_ = retrace_start_time(1);
    rescheduled();
}

Ticks VgaAdapter::retrace_start_time(std::uint64_t retrace) const {
    const TimingSegment& s = segments_.back();
    return s.origin + s.line_rate.time_of(retrace * s.lines_per_frame);
}

Ticks VgaAdapter::retrace_end_time(std::uint64_t retrace) const {
    const TimingSegment& s = segments_.back();
    return s.origin + s.line_rate.time_of(retrace * s.lines_per_frame + retrace_lines);
}

void VgaAdapter::run_event(Ticks) {
    if (!in_retrace_) {
        const Ticks time = next_event_;
        ++retraces_in_segment_;
        ++frame_number_;
        in_retrace_ = true;
        next_event_ = retrace_end_time(retraces_in_segment_);
        hand_over_frame(time);
        latch_start_address();
    } else {
        in_retrace_ = false;
        next_event_ = retrace_start_time(retraces_in_segment_ + 1);
    }
}

bool VgaAdapter::in_retrace() const {
    return in_retrace_;
}

std::uint8_t VgaAdapter::input_status() const {
    return in_retrace_ ? status_vertical_retrace | status_display_disabled : 0x00;
}

Ticks VgaAdapter::frame_start(std::uint64_t frame) const {
    // The segment whose retraces began this frame: the last one that started before it.
    const auto after =
        std::partition_point(segments_.begin(), segments_.end(),
                             [frame](const TimingSegment& s) { return s.first_frame < frame; });
    if (after == segments_.begin()) return segments_.front().origin;
    const TimingSegment& s = *(after - 1);
    return s.origin + s.line_rate.time_of((frame - s.first_frame) * s.lines_per_frame);
}

} // namespace machine

#include "host/window/picture_pacing.h"

#include <algorithm>

#include "machine/vga/vga_modes.h"

namespace host {

namespace {
// The first frame of a run has no retrace before it; its scan is taken to be one frame long.
constexpr machine::Ticks first_scan = machine::vga_70hz_refresh.time_of(1);
} // namespace

std::int64_t audio_frame_of(machine::Ticks time) {
    return static_cast<std::int64_t>(time / machine::units_per_audio_sample);
}

std::int64_t audio_frames_to_us(std::int64_t frames) {
    return frames * 1'000'000 / static_cast<std::int64_t>(machine::audio_hz);
}

bool PicturePacing::queue(const machine::VideoFrame& frame, bool paced_by_sound) {
    QueuedPicture picture;
    picture.time = frame.time;
    picture.scan_start = last_frame_time_ > 0 && last_frame_time_ < frame.time
                             ? last_frame_time_
                             : frame.time - std::min(frame.time, first_scan);
    picture.number = frame.number;
    last_frame_time_ = frame.time;
    const bool has_pixels = frame.width > 0 && frame.height > 0 &&
                            frame.rgb.size() >= static_cast<std::size_t>(frame.width) * frame.height * 3;
    if (frame.changed && has_pixels) {
        picture.changed = true;
        picture.width = frame.width;
        picture.height = frame.height;
        {
            const std::lock_guard lock(mutex_);
            if (!spare_pixels_.empty()) {
                picture.pixels = std::move(spare_pixels_.back());
                spare_pixels_.pop_back();
            }
        }
        picture.pixels.assign(frame.rgb.begin(),
                              frame.rgb.begin() +
                                  static_cast<std::ptrdiff_t>(frame.width) * frame.height * 3);
    }
    // A frame that repeats the last picture cannot move the display thread's next moment: it waits until
    // the display thread looks next.
    const bool wake = picture.changed || !paced_by_sound;
    const std::lock_guard lock(mutex_);
    if (queued_.size() >= max_queued_pictures) queued_.pop_front();
    queued_.push_back(std::move(picture));
    return wake;
}

std::vector<ShownFrame> PicturePacing::take_shown() {
    std::vector<ShownFrame> shown;
    const std::lock_guard lock(mutex_);
    shown.swap(shown_);
    return shown;
}

bool PicturePacing::nothing_queued() const {
    const std::lock_guard lock(mutex_);
    return queued_.empty();
}

std::chrono::microseconds PicturePacing::sleep_before_next(std::optional<std::int64_t> heard,
                                                           std::chrono::microseconds shortest,
                                                           std::chrono::microseconds longest) const {
    std::optional<machine::Ticks> next;
    {
        const std::lock_guard lock(mutex_);
        const auto picture =
            std::find_if(queued_.begin(), queued_.end(), [](const QueuedPicture& p) { return p.changed; });
        if (picture != queued_.end()) next = picture->scan_start;
    }
    if (!next) return longest;
    if (!heard) return shortest;
    const std::int64_t due_in = audio_frame_of(*next) - *heard - draw_lead_frames_;
    return std::clamp(std::chrono::microseconds(audio_frames_to_us(due_in)), shortest, longest);
}

std::vector<QueuedPicture> PicturePacing::take_due(std::optional<std::int64_t> heard) {
    // Drawing takes time: a picture is started that much before its moment, to appear on it.
    const std::int64_t ready = heard.value_or(0) + draw_lead_frames_;
    std::vector<QueuedPicture> due;
    const std::lock_guard lock(mutex_);
    while (!queued_.empty() && (!heard || audio_frame_of(queued_.front().scan_start) <= ready)) {
        due.push_back(std::move(queued_.front()));
        queued_.pop_front();
    }
    return due;
}

QueuedPicture* PicturePacing::newest_changed(std::vector<QueuedPicture>& due) {
    const auto newest =
        std::find_if(due.rbegin(), due.rend(), [](const QueuedPicture& p) { return p.changed; });
    return newest == due.rend() ? nullptr : &*newest;
}

void PicturePacing::drawn(std::chrono::microseconds took) {
    const std::int64_t took_frames = std::min<std::int64_t>(
        took.count() * static_cast<std::int64_t>(machine::audio_hz) / 1'000'000, max_draw_lead_frames);
    draw_lead_frames_ += (took_frames - draw_lead_frames_) / 8;
}

void PicturePacing::shown(std::vector<QueuedPicture>& due, std::int64_t wall_us,
                          std::optional<std::int64_t> heard_now) {
    FramePresentation presentation;
    presentation.wall_us = wall_us;
    presentation.has_audio = heard_now.has_value();
    presentation.audio_us = heard_now ? audio_frames_to_us(*heard_now) : 0;
    const QueuedPicture* newest = newest_changed(due);
    const std::lock_guard lock(mutex_);
    for (QueuedPicture& picture : due) {
        shown_.push_back({picture.time, picture.number, picture.changed, presentation});
        if (!picture.pixels.empty()) spare_pixels_.push_back(std::move(picture.pixels));
    }
    if (heard_now && newest)
        offsets_.add(audio_frames_to_us(*heard_now - audio_frame_of(newest->scan_start)));
}

OffsetStats PicturePacing::offsets() const {
    const std::lock_guard lock(mutex_);
    return offsets_;
}

} // namespace host

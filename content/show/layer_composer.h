#pragma once
// Composes what the screen shows for one script entry: the layers' bit planes stacked in front of the
// background, each in its colour. Used for the storyboard, where a person checks the choreography by eye.
#include "colour_tables.h"
#include "script_entry.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace show_content {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int plane_page_size = screen_width / 8 * screen_height; // 8,000

// The pictures as the picture generator writes them: plane pages back to back, frame 0 first.
class PictureSet {
  public:
    explicit PictureSet(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int count() const { return static_cast<int>(bytes_.size() / plane_page_size); }
    // False for frames that do not exist, so that a bad frame number draws nothing instead of reading past.
    bool pixel(int frame, int x, int y) const;

  private:
    std::vector<std::uint8_t> bytes_;
};

// 320 × 200 RGB, 8 bits per component (6-bit colours scaled up).
std::vector<std::uint8_t> compose_entry(const ScriptEntry& entry, const PictureSet& pictures,
                                        const ColourTables& colours);

} // namespace show_content

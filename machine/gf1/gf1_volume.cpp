#include "machine/gf1/gf1_volume.h"

#include <cmath>
#include <numbers>

namespace machine::gf1 {

// The card's law between the rails is not documented; the SDK only promises constant output power. The
// angle runs from 0 to a quarter turn with position 7 at the eighth: seven steps to the left of it, eight to
// the right.
const std::array<PanGain, 16>& pan_gain() {
    static const std::array<PanGain, 16> table = [] {
        std::array<PanGain, 16> t{};
        for (int p = 0; p < 16; ++p) {
            const double n = p < 7 ? (p - 7) / 7.0 : (p - 7) / 8.0;
            const double angle = (n + 1.0) * std::numbers::pi / 4.0;
            const double unity = 1 << pan_gain_bits;
            t[p].left = static_cast<std::uint32_t>(std::lround(std::cos(angle) * unity));
            t[p].right = static_cast<std::uint32_t>(std::lround(std::sin(angle) * unity));
        }
        return t;
    }();
    return table;
}

} // namespace machine::gf1

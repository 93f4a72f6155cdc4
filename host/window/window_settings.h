#pragma once
// What a user may choose for the window, and the bounds the command line holds it to.

namespace host {

enum class Drawing {
    automatic, // the GPU's renderer, unless it draws in software
    gpu,       // SDL's renderer, whatever it is
    cpu,       // scaled on the CPU into the window's pixels
};

inline constexpr int max_window_scale = 16;

} // namespace host

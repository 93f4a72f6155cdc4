#pragma once
// The machine's command lines on any arguments: `input` is split at NUL bytes into arguments and given
// to both front ends' parsers; the whole input is also read as a key list and as a number of seconds.
// Whatever the parsers accept must lie within the ranges they promise, and a refusal must say why.
#include <cstdint>
#include <span>
#include <string>

namespace hardening {

std::string run_options(std::span<const std::uint8_t> input); // the first broken promise, or empty

} // namespace hardening

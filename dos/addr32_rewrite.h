#pragma once
// The edit the DOS build's assembler wrapper makes to code16gcc assembly: an `addr32` prefix on every
// string instruction and on every instruction with a memory operand that is a bare displacement, so
// that both use 32-bit offsets. Text without `.code16gcc` is returned unchanged.
//
// A line the edit cannot judge is refused rather than passed on unedited: two statements joined by `;`,
// an instruction after a label on the same line, and `xlat` (whose memory operand is implicit).
#include <stdexcept>
#include <string>
#include <string_view>

namespace dos {

struct Addr32Refusal : std::runtime_error {
    Addr32Refusal(int line, const std::string& why) : std::runtime_error(why), line(line) {}
    int line; // from 1
};

// Throws Addr32Refusal for a line it cannot judge.
std::string add_addr32(std::string_view assembly);

} // namespace dos

#pragma once
// The edit the DOS build's assembler wrapper makes to code16gcc assembly: an `addr32` prefix on every
// string instruction and on every instruction with a memory operand that is a bare displacement, so
// that both use 32-bit offsets. Text without `.code16gcc` is returned unchanged.
#include <string>
#include <string_view>

namespace dos {

std::string add_addr32(std::string_view assembly);

} // namespace dos

#pragma once
// What the DOS program's assembly parts (start-up stub, interrupt entry, flat segments, software
// interrupts) give the C++ side. All of it lives in the code segment's first 64 KiB.
#include <cstdint>

namespace realpc {

// The registers of a DOS (int 21h) or driver call: all but `carry` go in; AX to DX and ES come out, with
// `carry` the carry flag afterwards (DS goes in only).
struct DosRegisters {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, ds = 0, es = 0;
    std::uint16_t carry = 0;
};

} // namespace realpc

extern "C" {
// int 21h with the registers given, and the flat segment limits re-established afterwards.
void realpc_int21(realpc::DosRegisters* registers);
// int 2Fh, the multiplex interrupt, and a far call of a driver's entry point (segment:offset, the segment
// in the high word), the same way.
void realpc_int2f(realpc::DosRegisters* registers);
void realpc_far_call(realpc::DosRegisters* registers, std::uint32_t entry);
// int 10h with AX given, and the flat segment limits re-established afterwards.
void realpc_int10(std::uint16_t ax);
// The routine the interrupt entry calls with its context, and the entry itself (a code address only).
extern void (*realpc_interrupt_routine)(void* context);
extern void* realpc_interrupt_context;
void realpc_interrupt_entry();
// The program's own segment: its code, and the base of every data pointer.
extern std::uint16_t realpc_program_segment;
}

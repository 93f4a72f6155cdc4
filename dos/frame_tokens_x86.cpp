// The x86 form of the token loop (frame_tokens_x86.h): the real PC's, and built for the host by its test. The
// DOS build compiles it in 16-bit mode, where the assembler wrapper gives every string instruction and
// memory operand 32-bit offsets; the registers take the pointers' width, 32 or 64 bits, so the same text
// serves both. Every address is linear and goes through ES: on the real PC the loop points ES at the flat
// FS for its duration and gives it DS's value back (the interrupt entry sets its own); in 64-bit mode every
// segment is flat, and the source needs no override.
#include "dos/frame_tokens_x86.h"

#if defined(__x86_64__)
#define SOURCE_THROUGH_ES
#else
#define SOURCE_THROUGH_ES "%%es:"
#endif

namespace dos {

// Registers through the loop:
//   SI     the next token
//   DI     the next byte of the plane
//   BX     where literal bytes must stop: the tokens' end, or nearer when the plane's end is nearer (SI and
//          DI move together through literal bytes, so one bound covers both ends)
//   DL     the escape byte
//   AX, CX a run's value (in both bytes) and its count; AL the escape byte while scanning
// Counted in instructions (DOSBox's measure of a slow 386): a run of one value costs 12 and half its count;
// literal bytes cost 5 each for the first two of a run, which most runs do not pass, and the rest of a run
// is scanned for the next escape byte and copied a word at a time, about 17 and 1.5 a byte (docs/speed.md).
std::uintptr_t decode_frame_tokens_x86(const show::FrameTokens& tokens, std::uintptr_t source_base,
                                       std::uintptr_t destination, std::uintptr_t plane_end) {
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(tokens.next) + source_base;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(tokens.end) + source_base;
    // While DI lies below far_from_end, a run (at most 255 bytes) cannot reach the plane's end, and after it
    // the plane's end is still further from DI than the tokens' end is from SI: the bound stays the tokens'
    // end. DI only grows, so once past it the loop stays in the careful form.
    const std::uintptr_t reach = 255 + (end > p ? end - p : 0);
    const std::uintptr_t far_from_end = plane_end - destination > reach ? plane_end - reach : destination;
    std::uintptr_t bound;
    std::uintptr_t count;
    std::uintptr_t kept;
    std::uint16_t value;
    asm volatile(
#if !defined(__x86_64__)
        // Nothing may move SP here: the compiler addresses the memory operands through it.
        "movw %%fs, %%ax\n\t"
        "movw %%ax, %%es\n\t"
#endif
        "mov %[plane_end], %[bound]\n\t"
        "sub %[d], %[bound]\n\t"
        "add %[p], %[bound]\n\t"
        "cmp %[end], %[bound]\n\t"
        "jbe 1f\n\t"
        "mov %[end], %[bound]\n"
        // Each token, the first whatever the bound. Literal bytes one at a time ...
        "1:\n\t"
        ".rept 2\n\t"
        "cmpb %[escape], " SOURCE_THROUGH_ES "(%[p])\n\t"
        "je 5f\n\t"
        "movsb " SOURCE_THROUGH_ES "(%[p]), %%es:(%[d])\n\t"
        "cmp %[bound], %[p]\n\t"
        "jae 9f\n\t"
        ".endr\n\t"
        "cmpb %[escape], " SOURCE_THROUGH_ES "(%[p])\n\t"
        "je 5f\n\t"
        // ... and from the third on, up to the next escape byte (or the bound) as one copy.
        "mov %[d], %[kept]\n\t"
        "mov %[p], %[d]\n\t"
        "mov %[bound], %[count]\n\t"
        "sub %[p], %[count]\n\t"
        "movb %[escape], %%al\n\t"
        "repne scasb\n\t"
        "jne 2f\n\t"
        "dec %[d]\n"
        "2:\n\t"
        "mov %[d], %[count]\n\t"
        "sub %[p], %[count]\n\t"
        "mov %[kept], %[d]\n\t"
        "shr $1, %[count]\n\t"
        "rep movsw " SOURCE_THROUGH_ES "(%[p]), %%es:(%[d])\n\t"
        "jnc 3f\n\t"
        "movsb " SOURCE_THROUGH_ES "(%[p]), %%es:(%[d])\n"
        "3:\n\t"
        "cmp %[bound], %[p]\n\t"
        "jb 1b\n\t"
        "jmp 9f\n"
        // A run of one value: escape, value, count; far from the plane's end nothing is cut.
        "5:\n\t"
        "movzbl " SOURCE_THROUGH_ES "2(%[p]), %k[count]\n\t"
        "movb " SOURCE_THROUGH_ES "1(%[p]), %%al\n\t"
        "add $3, %[p]\n\t"
        "cmp %[far_from_end], %[d]\n\t"
        "jae 6f\n"
        "7:\n\t"
        "movb %%al, %%ah\n\t"
        "shr $1, %[count]\n\t"
        "rep stosw\n\t"
        "jnc 8f\n\t"
        "stosb\n"
        "8:\n\t"
        "cmp %[bound], %[p]\n\t"
        "jb 1b\n\t"
        "jmp 9f\n"
        // Near the plane's end: the run is cut there, and the bound follows.
        "6:\n\t"
        "mov %[plane_end], %[bound]\n\t"
        "sub %[d], %[bound]\n\t"
        "cmp %[bound], %[count]\n\t"
        "jbe 4f\n\t"
        "mov %[bound], %[count]\n"
        "4:\n\t"
        "sub %[count], %[bound]\n\t"
        "add %[p], %[bound]\n\t"
        "cmp %[end], %[bound]\n\t"
        "jbe 7b\n\t"
        "mov %[end], %[bound]\n\t"
        "jmp 7b\n"
        "9:\n\t"
#if !defined(__x86_64__)
        "movw %%ds, %%ax\n\t" // the compiler's ES is DS
        "movw %%ax, %%es\n\t"
#endif
        : [p] "+S"(p), [d] "+D"(destination), [bound] "=&b"(bound), [count] "=&c"(count), [kept] "=&r"(kept),
          "=&a"(value)
        : [escape] "d"(tokens.escape), [end] "m"(end), [plane_end] "m"(plane_end),
          [far_from_end] "m"(far_from_end)
        : "cc", "memory");
    return destination;
}

} // namespace dos

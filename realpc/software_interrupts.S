/* DOS, BIOS and driver calls from C++ (cdecl, calll). realpc_int21, realpc_int2f and realpc_far_call take
   AX, BX, CX, DX, DS and ES from a block in memory and write back AX, BX, CX, DX, ES and the carry flag; DS
   and ES come back as the program's own, and the flat segment limits (SS's included) are re-established
   before C++ sees memory again. realpc_int10 takes AX and keeps every register. */
    .code16
    .text

/* A call with a register block r = {ax, bx, cx, dx, ds, es, carry}, 16 bits each: all but carry go in; ax to
   dx, es and carry come out. `invoke` is the instruction that makes the call. The callee, 16-bit code, may
   leave the direction flag set and the high words of ESP and EBP as it likes: C++ resumes with the flag
   clear, as the compiler assumes, and with ESP and EBP whole again (SS is flat, so a stray high word would
   read the wrong memory rather than fault). */
    .macro register_block_call name, invoke:vararg
    .global \name
\name:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %esi
    movw (%esi), %ax
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 10(%esi), %es
    movw 8(%esi), %ds
    \invoke
    movzwl %sp, %esp
    leal 12(%esp), %ebp /* the frame, below the three registers saved after it */
    cld
    pushfw
    pushw %es
    calll realpc_restore_flat_segments
    movl 8(%ebp), %esi
    movw %ax, (%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    popw %ax
    movw %ax, 10(%esi)
    popw %ax
    andw $1, %ax
    movw %ax, 12(%esi)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .endm

/* void realpc_int21(DosRegisters* r): DOS */
    register_block_call realpc_int21, int $0x21
/* void realpc_int2f(DosRegisters* r): the multiplex interrupt, where drivers answer */
    register_block_call realpc_int2f, int $0x2f
/* void realpc_far_call(DosRegisters* r, uint32_t entry): a driver's entry point, segment in the high word;
   the pointer stays on the stack, reached through SS */
    register_block_call realpc_far_call, lcallw *12(%ebp)

/* void realpc_int10(uint16_t ax) */
    .global realpc_int10
realpc_int10:
    pushl %ebp
    movl %esp, %ebp
    pushal
    movw 8(%ebp), %ax
    int $0x10
    movzwl %sp, %esp /* popal takes no ESP back */
    cld
    calll realpc_restore_flat_segments
    popal
    popl %ebp
    retl

    .section .note.GNU-stack, "", @progbits

/* DOS and BIOS calls from C++ (cdecl, calll). realpc_int21 takes AX, BX, CX, DX, DS and ES from a block in
   memory and writes back AX, BX, CX, DX and the carry flag; DS and ES come back as the program's own, and
   the flat segment limits (SS's included) are re-established before C++ sees memory again. realpc_int10 takes
   AX and keeps every register. */
    .code16
    .text

/* void realpc_int21(DosRegisters* r): r = {ax, bx, cx, dx, ds, es, carry}, 16 bits each: all but carry go
   in; ax to dx and carry come out */
    .global realpc_int21
realpc_int21:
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
    int $0x21
    pushfw
    calll realpc_restore_flat_segments
    movl 8(%ebp), %esi
    movw %ax, (%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    popw %ax
    andw $1, %ax
    movw %ax, 12(%esi)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

/* void realpc_int10(uint16_t ax) */
    .global realpc_int10
realpc_int10:
    pushl %ebp
    movl %esp, %ebp
    pushal
    movw 8(%ebp), %ax
    int $0x10
    calll realpc_restore_flat_segments
    popal
    popl %ebp
    retl

    .section .note.GNU-stack, "", @progbits

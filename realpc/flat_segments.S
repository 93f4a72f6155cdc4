/* Unreal mode: DS, ES, FS, GS and SS with 4 GiB limits while the processor runs in real mode. A moment in
   protected mode loads the flat descriptor into their hidden limits; back in real mode, loading a segment
   register changes only its base, so the limits stay. A BIOS or memory-manager call may shrink them to
   64 KiB again, so the program calls this after every DOS and BIOS call and in its interrupt entry.
   SS matters as much as the others: the compiler may keep a data offset in EBP, and an operand based on
   EBP or ESP is addressed through SS, so a 64 KiB stack limit faults on the first such access beyond it
   (a real processor checks the limit; DOSBox and QEMU's own processor model do not). The descriptor's B
   bit is clear, so the stack stays a 16-bit one (push and pop use SP) and only the limit widens.
   Afterwards DS and ES hold the program's segment, FS and GS are 0, SS holds the segment it held before.
   Keeps every register and the flags; called with calll. */
    .code16
    .section .low, "aw"
    .balign 8
gdt:
    .quad 0
    .quad 0x008F92000000FFFF            /* data: base 0, limit 4 GiB (pages), present, writable */
    .set flat_data_selector, 8
    .global realpc_gdt_descriptor
realpc_gdt_descriptor:
    .word 15
    .long 0                             /* linear address of gdt: set by the start-up stub */
    .global realpc_program_segment
realpc_program_segment:
    .word 0

    .text
    .global realpc_gdt_offset
    .set realpc_gdt_offset, gdt
    .global realpc_restore_flat_segments
realpc_restore_flat_segments:
    pushfw
    cli
    pushl %eax
    pushl %ebx
    pushl %ecx
    movw %ss, %cx
    addr32 lgdtl %cs:realpc_gdt_descriptor
    movl %cr0, %eax
    orb $1, %al
    movl %eax, %cr0
    jmp 1f
1:  movw $flat_data_selector, %bx
    movw %bx, %ds
    movw %bx, %es
    movw %bx, %fs
    movw %bx, %gs
    movw %bx, %ss                       /* no stack access until SS is back below */
    andb $0xFE, %al
    movl %eax, %cr0
    jmp 2f
2:  movw %cx, %ss
    addr32 movw %cs:realpc_program_segment, %ax
    movw %ax, %ds
    movw %ax, %es
    xorw %ax, %ax
    movw %ax, %fs
    movw %ax, %gs
    popl %ecx
    popl %ebx
    popl %eax
    popfw
    retl

    .section .note.GNU-stack, "", @progbits

/* A program made of the real PC's runtime alone (realpc/: the start-up stub, the flat segments, the DOS
   and BIOS calls, the interrupt entry) and this entry in place of the demo's. Wherever the runtime hands
   control to the program's code it reads a byte 128 KiB into the program's memory through an operand
   based on EBP, which the processor addresses through SS, as compiled code may do at any optimisation
   level: after the start-up stub, after a DOS call, after a BIOS call, and in the timer routine that the
   interrupt entry calls, on its private stack, having interrupted code that a BIOS call left with 64 KiB
   limits (the block move of int 15h goes through protected mode and comes back that way). A processor
   that checks segment limits (Bochs; any real one) faults with interrupt 0Ch at the first access whose
   SS still has a 64 KiB limit. It prints a line after each step and ends with exit code 2Ah. */
    .code16
    .set beyond_64_kib, 0x20000
    .set timer_vector, 8 * 4
    .set pic_command_port, 0x20
    .set end_of_interrupt, 0x20
    .set ticks_wanted, 3

    .text
    .global qelmorla_dos_main
qelmorla_dos_main:
    call touch
    movw $started_text, %dx
    call say
    call touch
    movw $after_dos_text, %dx
    call say

    pushl $0x0003                       /* BIOS: text mode 3 */
    calll realpc_int10
    addl $4, %esp
    call touch
    movw $after_bios_text, %dx
    call say

    cli
    addr32 movl %fs:timer_vector, %eax
    addr32 movl %eax, saved_timer_vector
    addr32 movl $timer_routine, realpc_interrupt_routine
    addr32 movw $realpc_interrupt_entry, %fs:timer_vector
    addr32 movw %cs, %fs:timer_vector + 2
    call shrink_limits_through_the_bios
    sti
1:  hlt
    addr32 cmpw $ticks_wanted, ticks
    jb 1b
    cli
    addr32 movl saved_timer_vector, %eax
    addr32 movl %eax, %fs:timer_vector
    sti
    calll realpc_restore_flat_segments
    call touch
    movw $after_interrupts_text, %dx
    call say

    addr32 movw $0x4C2A, registers
    pushl $registers
    calll realpc_int21

/* The timer routine, as the interrupt entry calls it (calll, with a context it ignores). */
timer_routine:
    movb $end_of_interrupt, %al
    outb %al, $pic_command_port
    call touch
    addr32 incw ticks
    retl

touch:
    movl $beyond_64_kib, %ebp
    movb (%ebp), %al
    ret

/* Prints the text at DX through DOS (function 09h). */
say:
    addr32 movw %dx, registers + 6
    addr32 movw $0x0900, registers
    movw %cs, %ax
    addr32 movw %ax, registers + 8
    pushl $registers
    calll realpc_int21
    addl $4, %esp
    ret

/* Int 15h function 87h moves one word within the program through protected mode; the BIOS leaves its
   own 64 KiB descriptors in the segment registers' hidden limits when it comes back. */
shrink_limits_through_the_bios:
    movw %cs, %ax
    movzwl %ax, %eax
    shll $4, %eax
    movl %eax, %ebx
    addl $move_source, %eax
    addr32 movw %ax, move_table + 0x12
    shrl $16, %eax
    addr32 movb %al, move_table + 0x14
    addl $move_target, %ebx
    addr32 movw %bx, move_table + 0x1A
    shrl $16, %ebx
    addr32 movb %bl, move_table + 0x1C
    pushw %es
    pushw %cs
    popw %es
    movw $move_table, %si
    movw $1, %cx
    movb $0x87, %ah
    int $0x15
    popw %es
    ret

    .section .low, "aw"
    .balign 2
registers:                              /* a DosRegisters block: ax, bx, cx, dx, ds, es, carry */
    .fill 7, 2, 0
ticks:
    .word 0
    .balign 4
saved_timer_vector:
    .long 0
move_source:
    .word 0x1234
move_target:
    .word 0
    .balign 8
move_table:                             /* dummy, table, source, target, BIOS code, BIOS stack */
    .quad 0, 0
    .word 0xFFFF, 0                     /* source: 64 KiB, base set above */
    .byte 0, 0x93, 0, 0
    .word 0xFFFF, 0                     /* target */
    .byte 0, 0x93, 0, 0
    .quad 0, 0
started_text:
    .ascii "started\r\n$"
after_dos_text:
    .ascii "after DOS\r\n$"
after_bios_text:
    .ascii "after BIOS\r\n$"
after_interrupts_text:
    .ascii "after interrupts\r\n$"

    .section .note.GNU-stack, "", @progbits

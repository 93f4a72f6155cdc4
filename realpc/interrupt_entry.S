/* The entry through which the hardware interrupt reaches the program's C++ routine (the player's timer
   routine). The routine sends its own end-of-interrupt and turns interrupts back on, so entries nest. The
   outermost entry moves to the program's private interrupt stack at once, because it may have
   interrupted DOS or the BIOS on a small stack of their own; the interrupted code keeps only the
   processor's 6-byte frame. A nested entry can only have interrupted the routine, so it stays on the
   private stack. The entry saves every register, puts the flat segment limits back (something the
   interrupted code called may have shrunk them, SS's among them) and calls routine(context): the C++
   routine runs with SS = DS = the program's segment, every limit 4 GiB. */
    .code16
    .section .low, "aw"
depth:
    .word 0                             /* entries in progress */
    .balign 4
interrupted_stack:                      /* SS:ESP of the code the outermost entry interrupted */
    .long 0
    .word 0
    .balign 4
    .global realpc_interrupt_stack
realpc_interrupt_stack:                    /* offset, segment: set by the start-up stub */
    .long dos_interrupt_stack_top
    .word 0
    .balign 4
    .global realpc_interrupt_routine
realpc_interrupt_routine:
    .long 0
    .global realpc_interrupt_context
realpc_interrupt_context:
    .long 0

    .text
    .global realpc_interrupt_entry
realpc_interrupt_entry:
    addr32 incw %cs:depth
    addr32 cmpw $1, %cs:depth
    jne 1f
    addr32 movl %esp, %cs:interrupted_stack
    addr32 movw %ss, %cs:interrupted_stack+4
    addr32 lssl %cs:realpc_interrupt_stack, %esp
1:  pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushal
    calll realpc_restore_flat_segments
    cld
    addr32 pushl realpc_interrupt_context
    addr32 calll *realpc_interrupt_routine
    addl $4, %esp
    cli
    popal
    popw %gs
    popw %fs
    popw %es
    popw %ds
    addr32 decw %cs:depth
    jnz 2f
    addr32 lssl %cs:interrupted_stack, %esp
2:  iretw

    .section .note.GNU-stack, "", @progbits

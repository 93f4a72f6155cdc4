/* The program's first instructions. DOS enters here with CS the program's segment, DS and ES its prefix,
   and SS:SP the top of the main stack (the executable header says so). Before anything is changed the
   stub looks at the processor: it must be a 386 or later (the C++ code is 32-bit code) and it must be in
   real mode, since unreal mode cannot be entered from virtual-8086 mode (EMM386, QEMM, a Windows DOS
   box). Otherwise it says why and ends with exit code 255. Then it enters unreal mode, clears the
   uninitialised data and calls qelmorla_dos_main(prefix segment), which never returns. */
#undef i386 /* the compiler's predefined macro, here the assembler's processor name */
    .code16
    .section .text.start, "ax"
    /* What an 8086 or a 286 runs is assembled for the 8086, so that no 386 encoding can slip in (a long
       conditional jump of the 386 reads as `pop cs` on an 8086): the assembler refuses such an
       instruction here, and builds a long jump from 8086 instructions. */
    .arch i8086
    .global _start
_start:
    /* An 8086 keeps flags bits 12..15 set; a 286 in real mode keeps them clear. The flags are put back. */
    pushfw
    pushfw
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    .global realpc_8086_check              /* the tests make these two jumps unconditional */
realpc_8086_check:
    je not_386
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    popfw
    testw $0x7000, %ax
    jz not_386
    .arch i386
    smsw %ax
    testb $1, %al
    .global realpc_real_mode_check
realpc_real_mode_check:
    jnz not_real_mode

    movw %ds, %bx                       /* the prefix */
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movw %ax, %ss
    movl $dos_main_stack_top, %esp
    sti
    addr32 movw %ax, realpc_program_segment
    addr32 movw %ax, realpc_interrupt_stack+4
    movzwl %ax, %eax
    shll $4, %eax
    addl $realpc_gdt_offset, %eax
    addr32 movl %eax, realpc_gdt_descriptor+2
    calll realpc_restore_flat_segments

    movl $dos_bss_begin, %edi
    movl $dos_bss_end, %ecx
    subl %edi, %ecx
    xorb %al, %al
    cld
    addr32 rep stosb

    movzwl %bx, %ebx
    pushl %ebx
    calll qelmorla_dos_main

/* Plain 8086 code from here. */
    .arch i8086
not_386:
    movw $need_386, %dx
    jmp refuse
not_real_mode:
    movw $need_real_mode, %dx
refuse:
    pushw %cs
    popw %ds
    movb $0x09, %ah
    int $0x21
    movw $0x4CFF, %ax
    int $0x21

    .section .low, "aw"
need_386:
    .ascii "QELMORLA.EXE needs an 80386 processor or better.\r\n$"
need_real_mode:
    .ascii "QELMORLA.EXE cannot run while the processor is in protected or virtual-8086 mode:\r\n"
    .ascii "a memory manager (EMM386, QEMM or the like) or Windows has put it there.\r\n"
    .ascii "Remove the memory manager from CONFIG.SYS, or boot without it (press F8 as DOS starts),\r\n"
    .ascii "or leave Windows for plain DOS, then start QELMORLA.EXE again from its own folder.\r\n$"

    .section .note.GNU-stack, "", @progbits

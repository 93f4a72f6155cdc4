/* A tiny DOS program that makes the test PC's DOS calls one after another, edge cases included, and
   prints one line per call: the function, the carry, and the error code or the result that does not
   depend on where memory lies (handles, counts, file positions, a sum of the bytes read). The test runs
   the same calls on our emulated DOS and compares the lines. Ends with exit code 2Ah. */
    .code16
    .include "hex_printers.inc"
    .text
    .global probe_start
probe_start:
    movw %cs, %ax
    movw %ax, %ds
    movw %es, psp

    movw psp, %es                       /* the program's own block shrunk */
    movw $0x100, %bx
    movw $0x4A00, %ax
    call dos_error_only
    movw $0x100, %bx                    /* A */
    movw $0x4800, %ax
    call dos_error_only
    movw %ax, block_a
    movw $0xFFFF, %bx                   /* more than there is */
    movw $0x4800, %ax
    call dos_error_only
    movw block_a, %es                   /* A grows into the free memory behind it */
    movw $0x200, %bx
    movw $0x4A00, %ax
    call dos_error_only
    movw $0x100, %bx                    /* B, right behind A */
    movw $0x4800, %ax
    call dos_error_only
    movw %ax, block_b
    movw block_a, %es                   /* A cannot grow into B */
    movw $0x300, %bx
    movw $0x4A00, %ax
    call dos_error_only
    movw block_a, %es                   /* A freed, then freed again */
    movw $0x4900, %ax
    call dos_error_only
    movw block_a, %es
    movw $0x4900, %ax
    call dos_error_only
    movw block_b, %es
    movw $0x4900, %ax
    call dos_error_only
    movw psp, %ax                       /* no block begins there */
    incw %ax
    movw %ax, %es
    movw $0x4900, %ax
    call dos_error_only
    movw $1, %bx
    movw $0x4A00, %ax
    call dos_error_only

    movw $own_name, %dx                 /* its own file, by a lower-case name */
    movw $0x3D00, %ax
    call dos_ax
    movw %ax, handle
    movw $own_name, %dx                 /* for writing */
    movw $0x3D01, %ax
    call dos_ax
    movw $no_name, %dx
    movw $0x3D00, %ax
    call dos_ax
    movw handle, %bx                    /* 16 bytes before the end */
    movw $0xFFFF, %cx
    movw $-16, %dx
    movw $0x4202, %ax
    call dos_ax_dx
    movw handle, %bx                    /* 32 asked, 16 there */
    movw $32, %cx
    movw $buffer, %dx
    movw $0x3F00, %ax
    call dos_read
    movw handle, %bx                    /* no such origin */
    xorw %cx, %cx
    xorw %dx, %dx
    movw $0x4203, %ax
    call dos_ax
    movw handle, %bx                    /* before the start */
    movw $0xFFFF, %cx
    movw $0xFFFF, %dx
    movw $0x4200, %ax
    call dos_ax
    movw handle, %bx                    /* where it stands */
    xorw %cx, %cx
    xorw %dx, %dx
    movw $0x4201, %ax
    call dos_ax_dx
    movw handle, %bx                    /* closed, then closed again, then read */
    movw $0x3E00, %ax
    call dos_error_only
    movw handle, %bx
    movw $0x3E00, %ax
    call dos_error_only
    movw handle, %bx
    movw $1, %cx
    movw $buffer, %dx
    movw $0x3F00, %ax
    call dos_read
    movw $0x4C2A, %ax
    int $0x21

/* The call with AX as given; a line "FN C=0" or "FN C=1 E=code", and for the other entries the result
   registers too. Keeps AX (the result) for the caller. */
dos_error_only:
    movb $0, shown
    jmp dos_call
dos_ax:
    movb $1, shown
    jmp dos_call
dos_ax_dx:
    movb $2, shown
    jmp dos_call
dos_read:
    movb $3, shown
dos_call:
    movb %ah, function
    int $0x21
    pushfw
    pushw %ax
    pushw %ds
    popw %es
    movw $line, %di
    movb function, %al
    call put_hex8
    movb $' ', %es:(%di)                /* " C=" */
    movw $0x3D43, %es:1(%di)
    addw $3, %di
    popw %ax
    popfw
    jnc 1f
    movl $0x3D452031, %es:(%di)         /* "1 E=" */
    addw $4, %di
    call put_hex16
    jmp 9f
1:  movb $'0', %es:(%di)
    incw %di
    cmpb $0, shown
    je 9f
    movl $0x3D584120, %es:(%di)         /* " AX=" */
    addw $4, %di
    call put_hex16
    cmpb $2, shown
    jne 2f
    movl $0x3D584420, %es:(%di)         /* " DX=" */
    addw $4, %di
    xchgw %ax, %dx
    call put_hex16
    xchgw %ax, %dx
2:  cmpb $3, shown
    jne 9f
    movl $0x3D532020, %es:(%di)         /* "  S=": the sum of the bytes read */
    addw $4, %di
    pushw %ax
    movw %ax, %cx
    xorw %ax, %ax
    xorw %bx, %bx
    movw $buffer, %si
3:  jcxz 4f
    movb (%si), %bl
    addw %bx, %ax
    incw %si
    decw %cx
    jmp 3b
4:  call put_hex16
    popw %ax
9:  movl $0x240A0D, %es:(%di)           /* CR LF $ */
    pushw %ax
    pushw %dx
    movw $line, %dx
    movb $0x09, %ah
    int $0x21
    popw %dx
    popw %ax
    ret

    hex_printers stosb

own_name: .asciz "probe.exe"
no_name: .asciz "NOFILE.EXE"
psp: .word 0
block_a: .word 0
block_b: .word 0
handle: .word 0
function: .byte 0
shown: .byte 0
line: .fill 40, 1, 0
buffer: .fill 32, 1, 0
    .balign 16
    .fill 512, 1, 0
    .global probe_stack_top
probe_stack_top:
    .ascii "The probe ends.\n"                /* the last 16 bytes, read back */

    .section .note.GNU-stack, "", @progbits

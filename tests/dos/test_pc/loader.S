/* The test PC's resident loader: what a DOS would do for one program, and no more. It is a test fixture
   for Bochs and QEMU, which bring no DOS; users run the program under their own DOS.

   It loads the disk image's one file as DOS loads an executable (an environment block ending in the
   program's full name, a 256-byte prefix, the load image with its relocations, memory blocks chained by
   16-byte headers as DOS chains them) and answers the DOS calls the program makes: print (09h); open,
   close, read and seek on its own file (3Dh, 3Eh, 3Fh, 42h), read through the BIOS's disk calls;
   allocate, free and resize memory (48h, 49h, 4Ah) with DOS's error codes; terminate (4Ch). Any other
   call stops the PC with "unsupported DOS call AH=xx", and so do processor faults (06h, 0Ch, 0Dh). It
   stands in for an XMS driver too (int 2Fh, and the calls the program makes at the driver's entry point):
   one block of extended memory, above the high memory area, and the A20 line, which it turns off at
   start as a DOS without HIMEM leaves it; any other XMS call stops the PC with "unsupported XMS call".
   What the program prints goes to port E9h as well as to the screen. When the program ends, the loader
   reports on port E9h what the program left behind (exit code, timer vector and rate, video mode, memory
   blocks, the extended memory it took and whether it still holds it), waits a second, and ends the emulator (QEMU's exit port 501h, Bochs's shutdown port 8900h).

   Everything here runs in real mode with CS = DS = SS = 0, on the stack below 7C00h. */
    .code16
    .include "hex_printers.inc"
    .text
    .set stack_top, 0x7C00
    .set handles, 4
    .set first_handle, 5
    .set timer_vector, 8 * 4
    .set bios_video_mode, 0x449
    .set error_invalid_function, 1
    .set error_file_not_found, 2
    .set error_too_many_open_files, 4
    .set error_invalid_handle, 6
    .set error_chain_destroyed, 7
    .set error_insufficient_memory, 8
    .set error_invalid_block, 9
    .set error_invalid_access, 12
    .set status_ended, 0
    .set status_unsupported, 1
    .set status_fault, 2

    .global loader_main
loader_main:
    /* The uninitialised data lies past the sectors the boot sector loaded: whatever memory held. */
    pushw %ds
    popw %es
    movw $loader_bss_begin, %di
    movw $loader_bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    cld
    rep stosb
    movl timer_vector, %eax
    movl %eax, start_timer_vector
    movw $int21, 0x21 * 4
    movw $fault_06, 0x06 * 4
    movw $fault_0c, 0x0C * 4
    movw $fault_0d, 0x0D * 4
    xorw %ax, %ax
    movw %ax, 0x21 * 4 + 2
    movw $int2f, 0x2F * 4
    movw %ax, 0x2F * 4 + 2
    movw %ax, 0x06 * 4 + 2
    movw %ax, 0x0C * 4 + 2
    movw %ax, 0x0D * 4 + 2

    /* Extended memory past the high memory area is the XMS stand-in's one block; A20 starts off. */
    movb $0x88, %ah
    int $0x15
    subw $64, %ax
    jnc 1f
    xorw %ax, %ax
1:  movw %ax, xms_kib
    inb $0x92, %al
    andb $0xFC, %al                     /* bit 0 would reset the processor */
    outb %al, $0x92

    /* All conventional memory above the loader is one free block. */
    int $0x12
    shlw $6, %ax
    movw $arena_segment, %bx
    movw %bx, %es
    subw %bx, %ax
    decw %ax
    movb $'Z', %es:0
    movw $0, %es:1
    movw %ax, %es:3
    movw %ax, start_free

    /* The executable header. */
    xorl %esi, %esi
    movl $header, %edi
    movl $28, %ecx
    call read_file
    cmpw $0x5A4D, header
    jne not_executable
    movzwl header + 4, %eax             /* pages of 512 bytes, the last one partly */
    shll $9, %eax
    movzwl header + 2, %ebx
    testw %bx, %bx
    jz 1f
    subl $512, %eax
    addl %ebx, %eax
1:  movzwl header + 8, %ebx
    shll $4, %ebx
    movl %ebx, image_offset
    subl %ebx, %eax
    movl %eax, image_bytes
    addl $15, %eax
    shrl $4, %eax
    addl $16, %eax                      /* the prefix */
    movl %eax, %ecx
    movzwl header + 10, %edx            /* the program's smallest extra */
    addl %edx, %ecx
    movl %ecx, program_least
    movzwl header + 12, %edx            /* and largest */
    addl %edx, %eax
    cmpl $0xFFFF, %eax
    jbe 1f
    movw $0xFFFF, %ax
1:  movw %ax, program_most

    /* The environment: one string, the end of the strings, a count of 1 and the program's full name. */
    movw $(environment_end - environment + 16 + 15) / 16, %bx
    call allocate
    jc no_memory
    movw %ax, environment_segment
    movw %ax, %es
    xorw %di, %di
    movw $environment, %si
    movw $environment_end - environment, %cx
    rep movsb
    movw $file_name, %si
    movw $16, %cx
    rep movsb

    /* The program's block: as much as it asks for, at least its image. */
    movw $0xFFFF, %bx
    call allocate                       /* fails, giving the largest block */
    cmpw program_least, %bx
    jb no_memory
    cmpw program_most, %bx
    jbe 1f
    movw program_most, %bx
1:  movw %bx, %dx
    call allocate
    jc no_memory
    movw %ax, program_prefix
    addw %ax, %dx
    call set_owner
    movw environment_segment, %ax
    call set_owner

    /* The prefix. */
    movw program_prefix, %es
    xorw %di, %di
    xorw %ax, %ax
    movw $128, %cx
    rep stosw
    movw $0x20CD, %es:0                 /* int 20h */
    movw %dx, %es:2                     /* the segment after the program's block */
    movw environment_segment, %ax
    movw %ax, %es:0x2C
    movl $0xCB21CD, %es:0x50            /* int 21h, retf */
    movb $0x0D, %es:0x81                /* an empty command line */

    /* The load image and its relocations. */
    movw program_prefix, %ax
    addw $16, %ax
    movw %ax, image_segment
    movl image_offset, %esi
    movzwl %ax, %edi
    shll $4, %edi
    movl image_bytes, %ecx
    call read_file
    movzwl header + 0x18, %esi
1:  cmpw $0, header + 6
    je 2f
    decw header + 6
    movl $relocation, %edi
    movl $4, %ecx
    push %esi
    call read_file
    pop %esi
    addl $4, %esi
    movw relocation + 2, %ax
    addw image_segment, %ax
    movw %ax, %es
    movw relocation, %bx
    movw image_segment, %ax
    addw %ax, %es:(%bx)
    jmp 1b

    /* Start as DOS starts a program: DS = ES = its prefix, SS:SP and CS:IP from the header. */
2:  movw image_segment, %ax
    movw %ax, %bx
    addw header + 14, %ax
    addw header + 22, %bx
    movw header + 16, %cx
    movw header + 20, %dx
    movw program_prefix, %si
    cli
    movw %ax, %ss
    movw %cx, %sp
    sti
    pushw $0x0200                       /* flags: interrupts on */
    pushw %bx
    pushw %dx
    movw %si, %ds
    movw %si, %es
    xorw %ax, %ax
    xorw %bx, %bx
    xorw %cx, %cx
    xorw %dx, %dx
    xorw %si, %si
    xorw %di, %di
    xorw %bp, %bp
    iretw

not_executable:
    movw $not_executable_text, %si
    jmp fail
no_memory:
    movw $no_memory_text, %si
/* Says why the PC stops, then ends it. */
fail:
    call print_text
    jmp end_pc

/* Gives the block at segment AX to the program. */
set_owner:
    pushw %es
    decw %ax
    movw %ax, %es
    movw program_prefix, %ax
    movw %ax, %es:1
    popw %es
    ret

/* Reads ECX bytes of the file from position ESI to linear address EDI, a sector at a time through a
   one-sector buffer (the BIOS may not read across a 64 KiB boundary). Keeps ES. */
read_file:
    pushw %es
1:  testl %ecx, %ecx
    jz 3f
    movl %esi, %eax
    shrl $9, %eax
    call read_sector
    movl %esi, %ebx
    andw $511, %bx
    movl $512, %edx
    subw %bx, %dx
    cmpl %ecx, %edx
    jbe 2f
    movl %ecx, %edx
2:  pushl %ecx
    pushl %esi
    pushl %edi
    leaw sector_buffer(%bx), %si
    movl %edi, %eax
    shrl $4, %eax
    movw %ax, %es
    andw $15, %di
    movw %dx, %cx
    rep movsb
    popl %edi
    popl %esi
    popl %ecx
    addl %edx, %esi
    addl %edx, %edi
    subl %edx, %ecx
    jmp 1b
3:  popw %es
    ret

/* The file's sector EAX into sector_buffer, unless it is there already. */
read_sector:
    cmpl buffered_sector, %eax
    je 1f
    pushal
    movl %eax, buffered_sector
    addl $1 + loader_sectors, %eax
    movl %eax, disk_packet + 8
    movw $disk_packet, %si
    movb boot_drive, %dl
    movb $0x42, %ah
    int $0x13
    popal
    jc 2f
1:  ret
2:  movl $0xFFFFFFFF, buffered_sector
    movw $disk_failed, %si
    jmp fail

/* The DOS call. The caller's registers are kept in `registers` while the loader works on its own stack;
   a call answers by jumping to dos_done (carry clear) or dos_error (carry set, AX the error code). */
int21:
    movw %sp, %cs:caller_sp
    movw %ss, %cs:caller_ss
    movw %ax, %cs:r_ax
    movw %bx, %cs:r_bx
    movw %cx, %cs:r_cx
    movw %dx, %cs:r_dx
    movw %si, %cs:r_si
    movw %di, %cs:r_di
    movw %bp, %cs:r_bp
    movw %ds, %cs:r_ds
    movw %es, %cs:r_es
    movw %fs, %cs:r_fs
    xorw %ax, %ax
    movw %ax, %ss
    movw $stack_top, %sp
    movw %ax, %ds
    movw %ax, %es
    cld
    movb r_ax + 1, %al
    movw $dos_calls, %si
1:  cmpw $dos_calls_end, %si
    je unsupported
    cmpb (%si), %al
    je 2f
    addw $3, %si
    jmp 1b
2:  jmp *1(%si)

dos_error:
    movw %ax, r_ax
    movb $1, %al
    jmp 1f
dos_done:
    xorb %al, %al
1:  movw caller_ss, %es
    movw caller_sp, %bx
    andb $0xFE, %es:4(%bx)              /* the carry flag in the caller's flags */
    orb %al, %es:4(%bx)
    movw r_ax, %ax
    movw r_bx, %bx
    movw r_cx, %cx
    movw r_dx, %dx
    movw r_si, %si
    movw r_di, %di
    movw r_bp, %bp
    movw r_es, %es
    movw r_fs, %fs
    cli
    movw caller_ss, %ss
    movw caller_sp, %sp
    movw %cs:r_ds, %ds
    iretw

unsupported:
    movw $unsupported_text, %si
unsupported_call:                       /* the text at SI, then AL in hexadecimal */
    call print_text
    call put_hex8
    movb $'\n', %al
    call put_char
    movb $status_unsupported, exit_status
    jmp end_pc

    .section .rodata
dos_calls:
    .byte 0x09
    .word dos_print
    .byte 0x3D
    .word dos_open
    .byte 0x3E
    .word dos_close
    .byte 0x3F
    .word dos_read
    .byte 0x42
    .word dos_seek
    .byte 0x48
    .word dos_allocate
    .byte 0x49
    .word dos_free
    .byte 0x4A
    .word dos_resize
    .byte 0x4C
    .word dos_terminate
dos_calls_end:
    .text

/* int 2Fh: the XMS driver answers that it is installed (AX=4300h) and where its entry is (AX=4310h);
   every other question is left unanswered. */
int2f:
    cmpw $0x4300, %ax
    jne 1f
    movb $0x80, %al
    iretw
1:  cmpw $0x4310, %ax
    jne 2f
    pushw %cs
    popw %es
    movw $xms_entry, %bx
2:  iretw

/* The XMS driver's entry, far called with the function in AH: AX is 1 on success, else 0 with the error
   in BL. One block, handle 1, at 1 MiB + 64 KiB. */
    .set xms_block_linear, 0x110000
xms_entry:
    cmpb $0x05, %ah
    je xms_enable_a20
    cmpb $0x06, %ah
    je xms_disable_a20
    cmpb $0x08, %ah
    je xms_query
    cmpb $0x09, %ah
    je xms_allocate
    cmpb $0x0A, %ah
    je xms_free
    cmpb $0x0C, %ah
    je xms_lock
    cmpb $0x0D, %ah
    je xms_unlock
    movb %ah, %al
    xorw %si, %si
    movw %si, %ds
    movw $unsupported_xms_text, %si
    jmp unsupported_call
xms_enable_a20:
    inb $0x92, %al
    andb $0xFE, %al
    orb $0x02, %al
    jmp 1f
xms_disable_a20:
    inb $0x92, %al
    andb $0xFC, %al
1:  outb %al, $0x92
    jmp xms_done
xms_query:                              /* AX: the largest free block in KiB, DX: all that is free */
    xorw %ax, %ax
    cmpb $0, %cs:xms_held
    jne 1f
    movw %cs:xms_kib, %ax
1:  movw %ax, %dx
    xorb %bl, %bl
    retf
xms_allocate:                           /* DX KiB */
    cmpb $0, %cs:xms_held
    jne xms_no_memory
    cmpw %cs:xms_kib, %dx
    ja xms_no_memory
    movb $1, %cs:xms_held
    movw %dx, %cs:xms_taken
    movw $1, %dx
    jmp xms_done
xms_free:
    call xms_check_handle
    jc xms_failed
    movb $0xAB, %bl                     /* locked */
    cmpb $0, %cs:xms_locks
    jne xms_failed
    movb $0, %cs:xms_held
    jmp xms_done
xms_lock:                               /* DX:BX: the block's linear address */
    call xms_check_handle
    jc xms_failed
    incb %cs:xms_locks
    movw $xms_block_linear >> 16, %dx
    movw $xms_block_linear & 0xFFFF, %bx
    jmp xms_done
xms_unlock:
    call xms_check_handle
    jc xms_failed
    movb $0xAA, %bl                     /* not locked */
    cmpb $0, %cs:xms_locks
    je xms_failed
    decb %cs:xms_locks
xms_done:
    movw $1, %ax
    retf
xms_no_memory:
    movb $0xA0, %bl
xms_failed:
    xorw %ax, %ax
    retf
/* Carry and BL = A2h (invalid handle) unless DX is the block held. */
xms_check_handle:
    movb $0xA2, %bl
    cmpw $1, %dx
    jne 1f
    cmpb $0, %cs:xms_held
    je 1f
    clc
    ret
1:  stc
    ret

/* 09h: the text at DS:DX up to "$" (at most 64 KiB of it). */
dos_print:
    movw r_ds, %es
    movw r_dx, %si
1:  movb %es:(%si), %al
    cmpb $'$', %al
    je dos_done
    call put_char
    incw %si
    jnz 1b
    jmp dos_done

/* 3Dh: opens the file by its bare name at DS:DX, for reading only. */
dos_open:
    movb $error_invalid_access, %al
    testb $7, r_ax
    jnz 9f
    movw r_ds, %es
    movw r_dx, %di
    movw $file_name, %si
1:  movb %es:(%di), %al
    cmpb $'a', %al
    jb 2f
    cmpb $'z', %al
    ja 2f
    subb $'a' - 'A', %al
2:  cmpb (%si), %al
    movb $error_file_not_found, %ah
    jne 8f
    incw %si
    incw %di
    testb %al, %al
    jnz 1b
    xorw %bx, %bx
3:  btw %bx, open_handles
    jnc 4f
    incw %bx
    cmpw $handles, %bx
    jb 3b
    movb $error_too_many_open_files, %al
    jmp 9f
4:  btsw %bx, open_handles
    shlw $2, %bx
    movl $0, positions(%bx)
    shrw $2, %bx
    leaw first_handle(%bx), %ax
    movw %ax, r_ax
    jmp dos_done
8:  movb %ah, %al
9:  xorb %ah, %ah
    jmp dos_error

/* The handle in BX as an index into the handle table, in BX; carry and the error when it is not open. */
handle_index:
    movw r_bx, %bx
    subw $first_handle, %bx
    cmpw $handles, %bx
    jae 1f
    btw %bx, open_handles
    jnc 1f
    clc
    ret
1:  movw $error_invalid_handle, %ax
    stc
    ret

/* 3Eh */
dos_close:
    call handle_index
    jc dos_error
    btrw %bx, open_handles
    jmp dos_done

/* 3Fh: CX bytes to DS:DX, fewer at the end of the file. */
dos_read:
    call handle_index
    jc dos_error
    shlw $2, %bx
    movl positions(%bx), %esi
    movl file_bytes, %ecx
    subl %esi, %ecx
    jae 1f
    xorl %ecx, %ecx
1:  movzwl r_cx, %eax
    cmpl %eax, %ecx
    jbe 2f
    movl %eax, %ecx
2:  addl %ecx, positions(%bx)
    movw %cx, r_ax
    movzwl r_ds, %edi
    shll $4, %edi
    movzwl r_dx, %eax
    addl %eax, %edi
    call read_file
    jmp dos_done

/* 42h: moves the position by CX:DX from the start (AL 0), the position (1) or the end (2). As our own
   emulated DOS does, a position before the start of the file is refused. */
dos_seek:
    call handle_index
    jc dos_error
    shlw $2, %bx
    movb r_ax, %al
    xorl %edx, %edx
    cmpb $1, %al
    jb 1f
    movl positions(%bx), %edx
    je 1f
    movl file_bytes, %edx
    cmpb $2, %al
    je 1f
    movw $error_invalid_function, %ax
    jmp dos_error
1:  movw r_cx, %ax
    shll $16, %eax
    movw r_dx, %ax
    addl %edx, %eax
    js 2f
    movl %eax, positions(%bx)
    movw %ax, r_ax
    shrl $16, %eax
    movw %ax, r_dx
    jmp dos_done
2:  movw $error_invalid_function, %ax
    jmp dos_error

/* 48h */
dos_allocate:
    movw r_bx, %bx
    call allocate
    jnc 1f
    movw %bx, r_bx
    jmp dos_error
1:  pushw %ax
    call set_owner
    popw %ax
    movw %ax, r_ax
    jmp dos_done

/* 49h: the block at ES. */
dos_free:
    call program_block
    jc dos_error
    movw $0, %es:1
    jmp dos_done

/* 4Ah: the block at ES to BX paragraphs, taking from the free blocks behind it. */
dos_resize:
    call program_block
    jc dos_error
    movw %es:3, %cx                     /* what the block can reach: itself and the free blocks behind */
    cmpb $'Z', %es:0
    je 1f
    movw %es, %ax
    addw %cx, %ax
    incw %ax
    movw %ax, %fs
    cmpw $0, %fs:1
    jne 1f
    pushw %es
    movw %fs, %ax
    movw %ax, %es
    call merge_free
    popw %es
    addw %fs:3, %cx
    incw %cx
1:  movw r_bx, %bx
    cmpw %cx, %bx
    jbe 2f
    movw %cx, r_bx
    movw $error_insufficient_memory, %ax
    jmp dos_error
2:  cmpw %es:3, %cx
    je 3f
    movb %fs:0, %al                     /* the free block joins this one */
    movb %al, %es:0
    movw %cx, %es:3
3:  movw %es, %ax
    call split
    jmp dos_done

/* The block at the caller's ES: its header in ES; carry and the error when it is no block in use. */
program_block:
    movw r_es, %ax
    decw %ax
    movw %ax, %es
    call check_header
    jc 1f
    cmpw $0, %es:1
    jne 2f
1:  movw $error_invalid_block, %ax
    stc
2:  ret

/* The header at ES: carry when it is none. */
check_header:
    cmpb $'M', %es:0
    je 1f
    cmpb $'Z', %es:0
    je 1f
    stc
    ret
1:  clc
    ret

/* The first free block of at least BX paragraphs, taken: its segment in AX. Otherwise carry, AX the
   error and BX the largest free block. Free neighbours are joined on the way, as DOS joins them. */
allocate:
    pushw %es
    pushw %cx
    pushw %dx
    movw $arena_segment, %ax
    xorw %dx, %dx
1:  movw %ax, %es
    call check_header
    jc 5f
    cmpw $0, %es:1
    jne 2f
    call merge_free
    movw %es:3, %cx
    cmpw %bx, %cx
    jae 3f
    cmpw %dx, %cx
    jbe 2f
    movw %cx, %dx
2:  cmpb $'Z', %es:0
    je 4f
    addw %es:3, %ax
    incw %ax
    jmp 1b
3:  call split
    movw $0xFFFF, %es:1                 /* in use; set_owner names the owner */
    incw %ax
    clc
    jmp 6f
4:  movw %dx, %bx
    movw $error_insufficient_memory, %ax
    stc
    jmp 6f
5:  movw $error_chain_destroyed, %ax
6:  popw %dx
    popw %cx
    popw %es
    ret

/* The free blocks right behind the block at ES join it. Keeps FS. */
merge_free:
    pushw %ax
    pushw %fs
1:  cmpb $'M', %es:0
    jne 2f
    movw %es, %ax
    addw %es:3, %ax
    incw %ax
    movw %ax, %fs
    cmpw $0, %fs:1
    jne 2f
    movw %fs:3, %ax
    incw %ax
    addw %ax, %es:3
    movb %fs:0, %al
    movb %al, %es:0
    jmp 1b
2:  popw %fs
    popw %ax
    ret

/* The block at ES (segment AX) cut to BX paragraphs; the rest becomes a free block. */
split:
    pushw %cx
    movw %es:3, %cx
    subw %bx, %cx
    jz 1f
    decw %cx
    pushw %ax
    addw %bx, %ax
    incw %ax
    movw %ax, %fs
    popw %ax
    movw %cx, %fs:3
    movw $0, %fs:1
    movb %es:0, %cl
    movb %cl, %fs:0
    movb $'M', %es:0
    movw %bx, %es:3
1:  popw %cx
    ret

/* 4Ch: the report on what the program left behind, then DOS's own cleaning up (the program's blocks
   freed), then the memory again. */
dos_terminate:
    movw $exit_text, %si
    call print_text
    movb r_ax, %al
    call put_hex8
    movw $timer_text, %si
    call print_text
    movw timer_vector + 2, %ax
    call put_hex16
    movb $':', %al
    call put_char
    movw timer_vector, %ax
    call put_hex16
    movw $at_start_text, %si
    call print_text
    movw start_timer_vector + 2, %ax
    call put_hex16
    movb $':', %al
    call put_char
    movw start_timer_vector, %ax
    call put_hex16

    /* The timer's count runs down from its reload value: the highest seen over a while is about that. */
    movw $timer_count_text, %si
    call print_text
    xorw %dx, %dx
    movl $200000, %ecx
1:  movb $0, %al
    outb %al, $0x43
    inb $0x40, %al
    movb %al, %bl
    inb $0x40, %al
    movb %al, %bh
    cmpw %dx, %bx
    jbe 2f
    movw %bx, %dx
2:  addr32 loop 1b
    movw %dx, %ax
    call put_hex16

    movw $video_mode_text, %si
    call print_text
    movb bios_video_mode, %al
    call put_hex8

    /* Blocks the program still holds beyond its own and its environment; then all of its blocks freed. */
    movw $blocks_text, %si
    call print_text
    xorw %dx, %dx
    movw $arena_segment, %ax
3:  movw %ax, %es
    call check_header
    jc 6f
    movw program_prefix, %bx
    cmpw %bx, %es:1
    jne 5f
    movw $0, %es:1
    incw %ax
    cmpw %bx, %ax
    je 4f
    cmpw environment_segment, %ax
    je 4f
    incw %dx
4:  decw %ax
5:  cmpb $'Z', %es:0
    je 6f
    addw %es:3, %ax
    incw %ax
    jmp 3b
6:  movw %dx, %ax
    call put_hex16
    movw $free_text, %si
    call print_text
    movw $0xFFFF, %bx
    call allocate
    movw %bx, %ax
    call put_hex16
    movw $at_start_text, %si
    call print_text
    movw start_free, %ax
    call put_hex16
    movw $xms_taken_text, %si
    call print_text
    movw xms_taken, %ax
    call put_hex16
    movw $xms_held_text, %si
    call print_text
    movb xms_held, %al
    call put_hex8
    movw $end_text, %si
    call print_text
    /* A second for the emulator's sound recording to show the card silent afterwards. */
    sti
    movw $18, %cx
7:  hlt
    loop 7b
    jmp end_pc

fault_06:
    pushw $0x06
    jmp fault
fault_0c:
    pushw $0x0C
    jmp fault
fault_0d:
    pushw $0x0D
fault:
    xorw %ax, %ax
    movw %ax, %ds
    movw $fault_text, %si
    call print_text
    popw %ax
    call put_hex8
    movw $fault_at_text, %si
    call print_text
    popw %bx
    popw %ax
    call put_hex16
    movb $':', %al
    call put_char
    movw %bx, %ax
    call put_hex16
    movb $'\n', %al
    call put_char
    movb $status_fault, exit_status
    /* fall through */

/* Ends the emulator: QEMU through its exit port, Bochs through its shutdown port. */
end_pc:
    cli
    movb exit_status, %al
    movw $0x501, %dx
    outb %al, %dx
    movw $0x8900, %dx
    movw $shutdown_text, %si
1:  lodsb
    outb %al, %dx
    testb %al, %al
    jnz 1b
2:  hlt
    jmp 2b

    hex_printers call put_char

    .section .rodata
environment:
    .asciz "PATH=C:\\"
    .byte 0
    .word 1
    .ascii "C:\\"
environment_end:
not_executable_text:
    .asciz "\n[test PC] the file is no executable\n"
no_memory_text:
    .asciz "\n[test PC] not enough memory for the program\n"
unsupported_text:
    .asciz "\n[test PC] unsupported DOS call AH="
fault_text:
    .asciz "\n[test PC] processor fault: interrupt "
fault_at_text:
    .asciz " at "
exit_text:
    .asciz "\n[test PC] exit code "
timer_text:
    .asciz "\n[test PC] timer vector "
at_start_text:
    .asciz ", at start "
timer_count_text:
    .asciz "\n[test PC] timer count peak "
video_mode_text:
    .asciz "\n[test PC] video mode "
blocks_text:
    .asciz "\n[test PC] blocks left allocated "
free_text:
    .asciz "\n[test PC] largest free block "
xms_taken_text:
    .asciz "\n[test PC] extended memory taken "
xms_held_text:
    .asciz "\n[test PC] extended memory held "
unsupported_xms_text:
    .asciz "\n[test PC] unsupported XMS call AH="
end_text:
    .asciz "\n[test PC] end\n"
shutdown_text:
    .asciz "Shutdown"

    .data
    .balign 4
buffered_sector:
    .long 0xFFFFFFFF
disk_packet:
    .word 16, 1, sector_buffer, 0
    .quad 0
exit_status:
    .byte status_ended

    .bss
    .balign 4
start_timer_vector: .long 0
image_offset: .long 0
image_bytes: .long 0
program_least: .long 0
positions: .fill handles, 4, 0
header: .fill 28, 1, 0
relocation: .long 0
program_most: .word 0
environment_segment: .word 0
program_prefix: .word 0
image_segment: .word 0
start_free: .word 0
xms_kib: .word 0                        /* the stand-in's block, in KiB */
xms_taken: .word 0                      /* KiB the program took, the last time it did */
xms_held: .byte 0
xms_locks: .byte 0
open_handles: .word 0
caller_sp: .word 0
caller_ss: .word 0
r_ax: .word 0
r_bx: .word 0
r_cx: .word 0
r_dx: .word 0
r_si: .word 0
r_di: .word 0
r_bp: .word 0
r_ds: .word 0
r_es: .word 0
r_fs: .word 0
    .balign 16
sector_buffer: .fill 512, 1, 0

    .section .note.GNU-stack, "", @progbits

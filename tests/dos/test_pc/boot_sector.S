/* The test PC's boot sector. The BIOS loads it at 0:7C00h; it loads the resident loader behind itself
   (sectors 1 on, to 0:7E00h) through the BIOS's extended disk read and runs it with DL the boot drive.
   The image builder writes the one file's name and size into the table at the end. */
    .code16
    .section .boot, "ax"
    .global boot
boot:
    ljmp $0, $1f                        /* some BIOSes enter at 07C0:0000 */
1:  cli
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movw $0x7C00, %sp
    sti
    cld
    movb %dl, boot_drive
    movw $loader_sectors, boot_packet+2
    movw $boot_packet, %si
    movb $0x42, %ah
    int $0x13
    jc 2f
    jmp loader_main
2:  movw $disk_failed, %si
    call print_text
3:  hlt
    jmp 3b

/* The NUL-ended text at DS:SI on the screen and to port E9h. */
    .global print_text
print_text:
    lodsb
    testb %al, %al
    jz 1f
    call put_char
    jmp print_text
1:  ret

/* One character on the screen (BIOS teletype) and to port E9h; keeps every register. */
    .global put_char
put_char:
    pushaw
    outb %al, $0xE9
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    popaw
    ret

    .global boot_drive
boot_drive:
    .byte 0
    .balign 4
boot_packet:                            /* extended read: 16 bytes, sectors, buffer, first sector */
    .word 16, 0, 0x7E00, 0
    .quad 1
    .global disk_failed
disk_failed:
    .asciz "\n[test PC] disk read failed\n"

    .org 0x1B0
    .global file_name, file_bytes
file_name:                              /* written by the image builder: the file's name, NUL-ended */
    .fill 16, 1, 0
file_bytes:                             /* and its size; its first sector follows the loader's */
    .long 0
    .org 0x1FE
    .word 0xAA55

    .section .note.GNU-stack, "", @progbits

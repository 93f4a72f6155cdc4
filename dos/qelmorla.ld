/* The DOS program: a 32-byte MZ header written here, then the load image. The code, the data it reaches
   through CS and both stacks lie in the first 64 KiB (CS = SS = the program's segment, IP and SP are 16
   bits); everything after is reached through 32-bit offsets in unreal mode. DOS adds the uninitialised
   data behind the image, as the header's minimum allocation asks. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

main_stack_bytes = 8192;
interrupt_stack_bytes = 2048;
header_bytes = 32;

SECTIONS
{
    .header 0x100000 : AT(0)
    {
        SHORT(0x5A4D)                                         /* "MZ" */
        SHORT(file_bytes % 512)                               /* bytes in the last page */
        SHORT((file_bytes + 511) / 512)                       /* pages */
        SHORT(0)                                              /* relocations: none */
        SHORT(header_bytes / 16)                              /* header paragraphs */
        SHORT((dos_program_end - dos_image_end) / 16)         /* minimum extra paragraphs */
        SHORT(0xFFFF)                                         /* maximum extra: the program shrinks itself */
        SHORT(0)                                              /* SS */
        SHORT(dos_main_stack_top)                             /* SP */
        SHORT(0)                                              /* checksum */
        SHORT(_start)                                         /* IP */
        SHORT(0)                                              /* CS */
        SHORT(0x1C)                                           /* relocation table */
        SHORT(0)                                              /* overlay */
        LONG(0)
    }

    .text 0 : AT(header_bytes)
    {
        *(.text.start)
        *(.text .text.*)
    }
    .low : { *(.low) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs the program's static constructors or destructors: there must be none. */
    .init_array : { *(.init_array .init_array.* .fini_array .fini_array.*) }
    .ctors : { *(.ctors .ctors.*) }
    .dtors : { *(.dtors .dtors.*) }
    ASSERT(SIZEOF(.init_array) == 0 && SIZEOF(.ctors) == 0 && SIZEOF(.dtors) == 0,
           "a static constructor or destructor: the DOS program runs none")
    .stacks ALIGN(16) :
    {
        dos_main_stack_bottom = .;
        . += main_stack_bytes;
        dos_main_stack_top = .;
        . += interrupt_stack_bytes;
        dos_interrupt_stack_top = .;
        BYTE(0)
    }
    dos_code_segment_end = .;
    ASSERT(dos_code_segment_end <= 0x10000, "code, its data and the stacks pass the 64 KiB code segment")

    .load_image ALIGN(16) : { *(.load_image) }
    dos_image_end = ALIGN(16);
    file_bytes = header_bytes + dos_image_end;

    .bss dos_image_end (NOLOAD) :
    {
        dos_bss_begin = .;
        *(.bss .bss.* COMMON)
        dos_bss_end = .;
    }
    dos_program_end = ALIGN(16);
    /* Conventional memory the show may count on: 560 KiB in all, of which the player takes its pattern
       memory (up to 42 KiB for this song) and a 64 KiB staging buffer while it loads. */
    ASSERT(dos_program_end <= 450 * 1024, "the program passes the memory the show may count on")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

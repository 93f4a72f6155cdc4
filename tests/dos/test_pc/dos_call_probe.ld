/* The DOS call probe as an executable: a 32-byte MZ header, then code, data and stack in one segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(probe_start)

SECTIONS
{
    .header 0x100000 : AT(0)
    {
        SHORT(0x5A4D)
        SHORT(file_bytes % 512)
        SHORT((file_bytes + 511) / 512)
        SHORT(0)                        /* relocations */
        SHORT(2)                        /* header paragraphs */
        SHORT(0)                        /* minimum extra */
        SHORT(0xFFFF)                   /* maximum extra: all memory, as DOS gives it */
        SHORT(0)                        /* SS */
        SHORT(probe_stack_top)          /* SP */
        SHORT(0)
        SHORT(probe_start)              /* IP */
        SHORT(0)                        /* CS */
        SHORT(0x1C)
        SHORT(0)
        LONG(0)
    }
    .text 0 : AT(32) { *(.text) *(.data) *(.rodata) }
    file_bytes = 32 + SIZEOF(.text);
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

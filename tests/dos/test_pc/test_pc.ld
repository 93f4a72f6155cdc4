/* The test PC's boot sector and loader as one flat file: the sector the BIOS loads at 7C00h, then the
   loader it loads behind itself. The free memory (the first block header) begins after the loader's
   uninitialised data. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(boot)

SECTIONS
{
    .boot 0x7C00 : { *(.boot) }
    ASSERT(SIZEOF(.boot) == 512, "the boot sector is one sector")
    .text 0x7E00 : { *(.text) *(.rodata) *(.data) }
    loader_end = .;
    loader_sectors = (loader_end - 0x7E00 + 511) / 512;
    .bss (NOLOAD) : { loader_bss_begin = .; *(.bss) loader_bss_end = .; }
    arena_segment = (. + 15) / 16;
    ASSERT(loader_sectors <= 32, "the loader grew past what it is meant to be")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

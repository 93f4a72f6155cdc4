/* The demo's built-in data: the load image's header (for its relocation table), then the image from the
   end of its code area on; the DOS program has its own code. Both files come from load_image_builder. */
    .include "load_image_layout.inc"

    .section .load_image, "aw"
    .balign 16
    .global dos_load_image_header
dos_load_image_header:
    .incbin "load_image.exe", 0, load_image_header_bytes
    .balign 16
    .global dos_load_image_data
dos_load_image_data:
    .incbin "load_image.exe", load_image_header_bytes + load_image_code_area_bytes

    .section .rodata
    .balign 2
    .global dos_load_image_code_area_paragraphs
dos_load_image_code_area_paragraphs:
    .word load_image_code_area_bytes / 16

    .section .note.GNU-stack, "", @progbits

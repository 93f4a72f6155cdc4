#pragma once
// Everything the demo (show and player) may do to the PC: port I/O, display-memory stores, conventional
// memory, the interrupt flag and the flags register, BIOS video, DOS, and far addresses of its own
// routines. The demo sees the machine only through this class. It has two implementations, and a program
// links exactly one: hw_emulated.cpp drives our emulated PC (EmulatedHw, hw_emulated.h), hw_real.cpp the
// real 386 under DOS (RealHw, hw_real.h; its port accesses and interrupt flag are inline, in
// hw_real_inline.h). An Hw is always one of those two types.
#include <cstdint>

namespace hw {

struct FarAddress {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    constexpr std::uint32_t linear() const { return (static_cast<std::uint32_t>(segment) << 4) + offset; }
    friend constexpr bool operator==(FarAddress, FarAddress) = default;
};

// Result of a DOS call as int 21h gives it: carry set on failure, AX (an error code on failure), DX.
struct DosResult {
    bool carry = false;
    std::uint16_t ax = 0;
    std::uint16_t dx = 0;
};

// Where DOS loaded the program: prefix, load image, and the end of the memory the program needs.
// The built-in data is found from `image`: its items lie at the places the load image's layout gives,
// counted from there. On the emulated PC `image` is where DOS put the whole load image (code area
// included), and the program ends with the 256-byte stack right behind it. On the real PC the program
// carries the load image without its empty code area, so `image` is the segment that area would start at
// (it may lie below the program's own segment), and its stacks live in its code segment.
struct ProgramSegments {
    std::uint16_t psp = 0;
    std::uint16_t image = 0;
    std::uint16_t end = 0; // the first paragraph past the program's memory
};

using Routine = void (*)(void* context);

class Hw {
  public:
    Hw(const Hw&) = delete;
    Hw& operator=(const Hw&) = delete;

    // Ports
    std::uint8_t in8(std::uint16_t port);
    std::uint16_t in16(std::uint16_t port);
    void out8(std::uint16_t port, std::uint8_t value);
    void out16(std::uint16_t port, std::uint16_t value);

    // Conventional memory
    std::uint8_t peek8(FarAddress address) const;
    std::uint16_t peek16(FarAddress address) const;
    std::uint32_t peek32(FarAddress address) const;
    void poke8(FarAddress address, std::uint8_t value);
    void poke16(FarAddress address, std::uint16_t value);
    // A run of conventional memory the program may read directly, or nullptr if it leaves the first
    // mebibyte (used where the PC would read with a string instruction).
    const std::uint8_t* bytes(FarAddress address, std::uint32_t size) const;

    // Display memory at segment 0xA000: stores only, as the demo never reads it back. The byte fill and
    // copy are the C++ frame decoder's, on the emulated PC only: the real PC decodes frame records with
    // the x86 token loop (show/frame_tokens.h), which writes display memory itself.
    void display_fill32(std::uint16_t offset, std::uint32_t value,
                        std::uint16_t count); // rep stosd: count dwords
    void display_fill(std::uint16_t offset, std::uint8_t value, std::uint16_t count);        // rep stosb
    void display_copy(std::uint16_t offset, const std::uint8_t* bytes, std::uint16_t count); // rep movsb

    // Processor
    void cli();
    void sti();
    void load_flags(std::uint16_t value); // popf
    std::uint16_t read_flags() const;     // pushf
    void busy_loop(std::uint32_t iterations);

    // BIOS video, interrupt 10h function 00h
    void bios_set_mode(std::uint8_t mode);

    // DOS, interrupt 21h
    void dos_print(FarAddress text);                                                    // 09h
    DosResult dos_open_read_only(FarAddress name);                                      // 3Dh, mode 0
    DosResult dos_close(std::uint16_t handle);                                          // 3Eh
    DosResult dos_read(std::uint16_t handle, FarAddress buffer, std::uint16_t count);   // 3Fh
    DosResult dos_seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset); // 42h
    DosResult dos_allocate(std::uint16_t paragraphs);                                   // 48h
    DosResult dos_free(std::uint16_t segment);                                          // 49h
    DosResult dos_resize(std::uint16_t segment, std::uint16_t paragraphs);              // 4Ah
    [[noreturn]] void dos_terminate(std::uint8_t exit_code);                            // 4Ch

    // The program's own code: makes `routine` answer at `offset` in the program's code segment and
    // returns that far address. On the real PC the routine is entered through the program's interrupt
    // entry, wherever that lies, and only one routine is installed at a time: the demo has one.
    FarAddress install_routine(std::uint16_t offset, Routine routine, void* context);
    ProgramSegments program_segments() const;

    // Debug output for recordings and tests; nothing on a real PC.
    void trace(const char* event, const char* field = nullptr, std::int64_t value = 0,
               const char* field2 = nullptr, std::int64_t value2 = 0);

  protected:
    Hw() = default;
    ~Hw() = default;
};

} // namespace hw

#if defined(QELMORLA_REAL_PC)
#include "hw/hw_real_inline.h"
#endif

// The demo's view of the machine, implemented on a real 386 running DOS. The program runs in unreal mode:
// DS, ES and SS hold its own segment and C++ pointers are 32-bit offsets from it; FS is 0 with a 4 GiB
// limit, so a far address becomes a linear address read or written through FS. Every DOS and BIOS call
// goes through realpc/, which puts the flat limits back afterwards.
#include "hw/hw_real.h"

#include "realpc/dos_runtime.h"

namespace hw {

namespace {

constexpr std::uint32_t first_mebibyte = 0x100000;

const RealHw& real(const Hw& hw) {
    return static_cast<const RealHw&>(hw);
}

std::uint8_t linear_read8(std::uint32_t linear) {
    std::uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(linear) : "memory");
    return value;
}

void linear_write8(std::uint32_t linear, std::uint8_t value) {
    asm volatile("movb %0, %%fs:(%1)" : : "q"(value), "r"(linear) : "memory");
}

DosResult dos_call(realpc::DosRegisters registers) {
    realpc_int21(&registers);
    return {registers.carry != 0, registers.ax, registers.dx};
}

} // namespace

std::uint32_t program_base() {
    return static_cast<std::uint32_t>(realpc_program_segment) << 4;
}

std::uint8_t Hw::peek8(FarAddress address) const {
    return linear_read8(address.linear());
}
void Hw::poke8(FarAddress address, std::uint8_t value) {
    linear_write8(address.linear(), value);
}
// A pointer is an offset from the program's segment; memory below it is reached by the offset wrapping
// round the 4 GiB limit.
const std::uint8_t* Hw::bytes(FarAddress address, std::uint32_t size) const {
    if (address.linear() + size > first_mebibyte) return nullptr;
    return reinterpret_cast<const std::uint8_t*>(address.linear() - program_base());
}

// The plane clear runs as a string instruction with ES = FS (linear addresses), a dword at a time. The
// direction flag is clear throughout, as the compiler assumes: the start-up and the interrupt entry clear
// it. Frame records reach display memory through the x86 token loop (show/frame_tokens.h), so the byte
// fill and copy are the emulated PC's alone.
void Hw::display_fill32(std::uint16_t offset, std::uint32_t value, std::uint16_t count) {
    std::uint32_t destination = display_memory + offset;
    std::uint32_t remaining = count;
    asm volatile("pushw %%es\n\t"
                 "pushw %%fs\n\t"
                 "popw %%es\n\t"
                 "addr32 rep stosl\n\t"
                 "popw %%es"
                 : "+D"(destination), "+c"(remaining)
                 : "a"(value)
                 : "memory");
}

void Hw::load_flags(std::uint16_t value) {
    asm volatile("pushw %0\n\tpopfw" : : "r"(value) : "memory", "cc");
}
std::uint16_t Hw::read_flags() const {
    std::uint16_t value;
    asm volatile("pushfw\n\tpopw %0" : "=r"(value) : : "memory");
    return value;
}
void Hw::busy_loop(std::uint32_t iterations) {
    if (iterations == 0) return;
    asm volatile("1:\n\taddr32 loop 1b" : "+c"(iterations));
}

void Hw::bios_set_mode(std::uint8_t mode) {
    realpc_int10(mode);
}

void Hw::dos_print(FarAddress text) {
    dos_call({.ax = 0x0900, .dx = text.offset, .ds = text.segment});
}
DosResult Hw::dos_open_read_only(FarAddress name) {
    return dos_call({.ax = 0x3D00, .dx = name.offset, .ds = name.segment});
}
DosResult Hw::dos_close(std::uint16_t handle) {
    return dos_call({.ax = 0x3E00, .bx = handle});
}
DosResult Hw::dos_read(std::uint16_t handle, FarAddress buffer, std::uint16_t count) {
    return dos_call({.ax = 0x3F00, .bx = handle, .cx = count, .dx = buffer.offset, .ds = buffer.segment});
}
DosResult Hw::dos_seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    const auto position = static_cast<std::uint32_t>(offset);
    return dos_call({.ax = static_cast<std::uint16_t>(0x4200 | origin),
                     .bx = handle,
                     .cx = static_cast<std::uint16_t>(position >> 16),
                     .dx = static_cast<std::uint16_t>(position)});
}
DosResult Hw::dos_allocate(std::uint16_t paragraphs) {
    return dos_call({.ax = 0x4800, .bx = paragraphs});
}
DosResult Hw::dos_free(std::uint16_t segment) {
    return dos_call({.ax = 0x4900, .es = segment});
}
DosResult Hw::dos_resize(std::uint16_t segment, std::uint16_t paragraphs) {
    return dos_call({.ax = 0x4A00, .bx = paragraphs, .es = segment});
}
void Hw::dos_terminate(std::uint8_t exit_code) {
    dos_call({.ax = static_cast<std::uint16_t>(0x4C00 | exit_code)});
    __builtin_unreachable();
}

FarAddress Hw::install_routine(std::uint16_t, Routine routine, void* context) {
    realpc_interrupt_routine = routine;
    realpc_interrupt_context = context;
    return {static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(&realpc_interrupt_entry)),
            realpc_program_segment};
}

ProgramSegments Hw::program_segments() const {
    return real(*this).segments();
}

void Hw::trace(const char*, const char*, std::int64_t, const char*, std::int64_t) {}

} // namespace hw

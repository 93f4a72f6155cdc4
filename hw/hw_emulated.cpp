// The demo's view of the machine, implemented on our emulated PC.
#include "hw/hw_emulated.h"

#include "formats/mz_header.h"
#include "machine/pc.h"

namespace hw {

namespace {
constexpr std::uint32_t display_segment_base = 0xA0000;

// Every Hw in a program linked with this file is an EmulatedHw: Hw is made only as one of its two
// implementations.
machine::Pc& pc(const Hw& hw) {
    // pc() is a const member that returns a non-const Pc&, so const methods such as peek8 and
    // read_flags still reach the machine itself.
    return static_cast<const EmulatedHw&>(hw).pc();
}
} // namespace

std::uint8_t Hw::in8(std::uint16_t port) {
    return pc(*this).in8(port);
}
std::uint16_t Hw::in16(std::uint16_t port) {
    return pc(*this).in16(port);
}
void Hw::out8(std::uint16_t port, std::uint8_t value) {
    pc(*this).out8(port, value);
}
void Hw::out16(std::uint16_t port, std::uint16_t value) {
    pc(*this).out16(port, value);
}

std::uint8_t Hw::peek8(FarAddress address) const {
    return pc(*this).read8(address.linear());
}
void Hw::poke8(FarAddress address, std::uint8_t value) {
    pc(*this).write8(address.linear(), value);
}
const std::uint8_t* Hw::bytes(FarAddress address, std::uint32_t size) const {
    return pc(*this).memory().span(address.linear(), size);
}

// As the PC stores them: one dword after another, the machine's events between them.
void Hw::display_fill32(std::uint16_t offset, std::uint32_t value, std::uint16_t count) {
    // The sum is cast back to 16 bits, so a run wraps within segment 0xA000. For example, offset
    // 0xFFFC with i = 1 gives 0x0000, so the store lands at 0xA0000 and not at 0xB0000.
    for (std::uint16_t i = 0; i < count; ++i)
        pc(*this).display_store32(display_segment_base + static_cast<std::uint16_t>(offset + i * 4), value);
}
void Hw::display_fill(std::uint16_t offset, std::uint8_t value, std::uint16_t count) {
    // Unlike display_fill32, the whole run goes to the machine as one start address and count.
    pc(*this).display_fill(display_segment_base + offset, value, count);
}
void Hw::display_copy(std::uint16_t offset, const std::uint8_t* bytes, std::uint16_t count) {
    pc(*this).display_copy(display_segment_base + offset, bytes, count);
}

void Hw::cli() {
    pc(*this).cli();
}
void Hw::sti() {
    pc(*this).sti();
}
void Hw::load_flags(std::uint16_t value) {
    pc(*this).load_flags(value);
}
std::uint16_t Hw::read_flags() const {
    return pc(*this).flags();
}
void Hw::busy_loop(std::uint32_t iterations) {
    pc(*this).busy_loop(iterations);
}

void Hw::bios_set_mode(std::uint8_t mode) {
    pc(*this).set_video_mode(mode);
}

namespace {
// Copies carry, AX and DX field by field, so the demo's DosResult and the machine's type stay
// separate.
DosResult from(const machine::DosResult& r) {
    return {r.carry, r.ax, r.dx};
}
} // namespace

void Hw::dos_print(FarAddress text) {
    pc(*this).dos().print(text.linear());
}
DosResult Hw::dos_open_read_only(FarAddress name) {
    // Mode 0 is the read-only access that AL = 0 selects for function 3Dh.
    return from(pc(*this).dos().open(name.linear(), 0));
}
DosResult Hw::dos_close(std::uint16_t handle) {
    return from(pc(*this).dos().close(handle));
}
DosResult Hw::dos_read(std::uint16_t handle, FarAddress buffer, std::uint16_t count) {
    return from(pc(*this).dos().read(handle, buffer.linear(), count));
}
DosResult Hw::dos_seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    // The signed 32-bit offset is passed whole. The real PC's version splits it into CX:DX itself.
    return from(pc(*this).dos().seek(handle, origin, offset));
}
DosResult Hw::dos_allocate(std::uint16_t paragraphs) {
    return from(pc(*this).dos().allocate(paragraphs));
}
DosResult Hw::dos_free(std::uint16_t segment) {
    return from(pc(*this).dos().free(segment));
}
DosResult Hw::dos_resize(std::uint16_t segment, std::uint16_t paragraphs) {
    return from(pc(*this).dos().resize(segment, paragraphs));
}
void Hw::dos_terminate(std::uint8_t exit_code) {
    pc(*this).dos().terminate(exit_code);
}

FarAddress Hw::install_routine(std::uint16_t offset, Routine routine, void* context) {
    // The routine's far address is the given offset in the load image's segment. The caller uses
    // the address returned here, which on the real PC is the interrupt entry instead.
    const FarAddress address{offset, pc(*this).program().image};
    pc(*this).install_routine(address.segment, address.offset, routine, context);
    return address;
}

ProgramSegments Hw::program_segments() const {
    const auto& p = pc(*this).program();
    // end is the stack's segment plus the stack's size in paragraphs, the first paragraph past it.
    // For example, a 256-byte stack at paragraph 0x2000 gives 0x2010. The 16-bit cast wraps any
    // sum above 0xFFFF.
    return {p.psp, p.image, static_cast<std::uint16_t>(p.stack + formats::program_stack_paragraphs)};
}

void Hw::trace(const char* event, const char* field, std::int64_t value, const char* field2,
               std::int64_t value2) {
    machine::TraceEvent e{event};
    // Each given name takes the next free slot and bumps the count, so a second field passed
    // without a first still lands packed in the first free slot.
    if (field) e.field_names[e.field_count] = field, e.field_values[e.field_count++] = value;
    if (field2) e.field_names[e.field_count] = field2, e.field_values[e.field_count++] = value2;
    pc(*this).trace(e);
}

} // namespace hw

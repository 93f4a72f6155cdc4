// The XMS driver's calls: found through the multiplex interrupt, called at its entry point with the
// function in AH; AX is 1 after a call that succeeded.
#include "realpc/extended_memory.h"

#include "realpc/dos_runtime.h"

namespace realpc {

namespace {

// Each function code is a full AX value with the function number in AH. The installed check goes
// to int 2Fh and is answered in AL alone. The driver functions go to the far-call entry point.
constexpr std::uint16_t xms_installed_check = 0x4300;
constexpr std::uint8_t xms_installed = 0x80;
constexpr std::uint16_t xms_entry_point = 0x4310;
constexpr std::uint16_t query_free_memory = 0x0800;
constexpr std::uint16_t allocate_block = 0x0900;
constexpr std::uint16_t free_block = 0x0A00;
constexpr std::uint16_t lock_block = 0x0C00;
constexpr std::uint16_t unlock_block = 0x0D00;
constexpr std::uint16_t local_enable_a20 = 0x0500;
constexpr std::uint16_t local_disable_a20 = 0x0600;
constexpr std::uint16_t succeeded = 1;

// Only AX and DX are set; the other registers go in as zero. DX carries the size in KiB for an
// allocation and the handle for lock, unlock and free. The caller reads whatever the driver left.
realpc::DosRegisters driver_call(std::uint32_t entry, std::uint16_t function, std::uint16_t dx = 0) {
    realpc::DosRegisters registers{.ax = function, .dx = dx};
    realpc_far_call(&registers, entry);
    return registers;
}

} // namespace

bool ExtendedMemory::acquire(std::uint16_t kibibytes) {
    realpc::DosRegisters found{.ax = xms_installed_check};
    realpc_int2f(&found);
    // Only AL counts: the high byte of AX is ignored.
    if ((found.ax & 0xFF) != xms_installed) return false;
    found = {.ax = xms_entry_point};
    realpc_int2f(&found);
    // ES:BX is packed with the segment in the high word, the form realpc_far_call takes.
    entry_ = static_cast<std::uint32_t>(found.es) << 16 | found.bx;
    if (entry_ == 0) return false; // a driver that answers but gives no entry point is not called

    const std::uint16_t largest = driver_call(entry_, query_free_memory).ax;
    // Takes the smaller of the request and the largest free block. For example, asking 4096 KiB
    // with 2048 free takes 2048 KiB, which gives size_ = 2,097,152.
    const std::uint16_t taken = largest < kibibytes ? largest : kibibytes;
    if (taken == 0) return false;
    const realpc::DosRegisters allocated = driver_call(entry_, allocate_block, taken);
    if (allocated.ax != succeeded) return false;
    handle_ = allocated.dx;
    const realpc::DosRegisters locked = driver_call(entry_, lock_block, handle_);
    // Each failure undoes the steps already done, so a false return holds nothing and size_ stays
    // 0.
    if (locked.ax != succeeded) {
        driver_call(entry_, free_block, handle_);
        return false;
    }
    if (driver_call(entry_, local_enable_a20).ax != succeeded) {
        driver_call(entry_, unlock_block, handle_);
        driver_call(entry_, free_block, handle_);
        return false;
    }
    // The lock answers the block's linear address in DX:BX, high word in DX.
    linear_ = static_cast<std::uint32_t>(locked.dx) << 16 | locked.bx;
    size_ = static_cast<std::uint32_t>(taken) * 1024;
    return true;
}

void ExtendedMemory::release() {
    // size_ is set only at the end of a successful acquire. So a release without a held block, or
    // a second release, does nothing.
    if (size_ == 0) return;
    driver_call(entry_, unlock_block, handle_);
    driver_call(entry_, free_block, handle_);
    driver_call(entry_, local_disable_a20);
    size_ = 0;
    linear_ = 0;
}

} // namespace realpc

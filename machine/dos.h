#pragma once
// The DOS services the program uses: print "$"-text, open read-only, seek, read, close, allocate, free
// and resize memory blocks in the 640 KiB arena, and terminate. Results follow int 21h: a carry for
// failure and the AX value (an error code on failure).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/bios_video.h"
#include "machine/memory.h"
#include "machine/sinks.h"

namespace machine {

struct DosResult {
    bool carry = false;
    std::uint16_t ax = 0;
    std::uint16_t dx = 0; // high word of a seek result; largest free block after a refused allocation
};

namespace dos_error {
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t invalid_handle = 6;
inline constexpr std::uint16_t insufficient_memory = 8;
inline constexpr std::uint16_t invalid_block = 9;
inline constexpr std::uint16_t invalid_access_mode = 12;
inline constexpr std::uint16_t invalid_function = 1;
inline constexpr std::uint16_t read_fault = 0x1E;
} // namespace dos_error

// Where DOS put the program: its prefix, the load image right behind it, and the 256-byte stack after
// the image.
struct ProgramSegments {
    std::uint16_t psp = 0;
    std::uint16_t image = 0; // first paragraph of the load image (code segment)
    std::uint16_t stack = 0; // stack segment; the stack is 16 paragraphs, its top at offset 0x100
};

// A name as a program gives it to DOS here: a bare 8.3-sized name of at most 12 characters, without a
// drive, a folder, a wildcard, a blank or a control character.
bool is_bare_dos_name(const std::string& name);

// Thrown by terminate; the machine's run loop turns it into the process exit code.
struct ProgramTerminated {
    std::uint8_t exit_code;
};

class Dos {
  public:
    static constexpr std::uint16_t arena_end = 0xA000; // 640 KiB
    static constexpr std::uint32_t max_free_kib = 620; // what the leanest DOS leaves of the arena

    Dos(Memory& memory, BiosVideo& video, std::uint32_t free_kib, std::filesystem::path directory);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    void attach_console(ConsoleSink* console) { console_ = console; }

    // Lets programs open the host file `file` by the bare name `dos_name`, whatever the file's own name
    // and folder; the name is found before the current directory's files. False for a name that is not
    // bare, which no program could open.
    bool present(const std::string& dos_name, std::filesystem::path file);

    // Loads an "MZ" executable (function 4Bh): gives it the largest free block when it asks for all
    // memory, builds its prefix, copies the load image behind it and applies the relocations. False when
    // the file is not an executable or its image and minimum allocation do not fit.
    bool load_program(const std::vector<std::uint8_t>& executable, ProgramSegments& placed);

    void print(std::uint32_t text_address);                                                  // function 09h
    DosResult open(std::uint32_t name_address, std::uint8_t access_mode);                    // 3Dh
    DosResult close(std::uint16_t handle);                                                   // 3Eh
    DosResult read(std::uint16_t handle, std::uint32_t buffer_address, std::uint16_t count); // 3Fh
    DosResult seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset);          // 42h
    DosResult allocate(std::uint16_t paragraphs);                                            // 48h
    DosResult free(std::uint16_t segment);                                                   // 49h
    DosResult resize(std::uint16_t segment, std::uint16_t paragraphs);                       // 4Ah
    [[noreturn]] void terminate(std::uint8_t exit_code);                                     // 4Ch

    // The arena as blocks (for tests and the memory report).
    struct Block {
        std::uint16_t segment = 0; // first paragraph of the block's memory
        std::uint16_t paragraphs = 0;
        bool used = false;
    };
    const std::vector<Block>& blocks() const { return blocks_; }
    std::uint16_t largest_free() const;

  private:
    std::FILE* file(std::uint16_t handle) const;
    std::filesystem::path resolve(const std::string& dos_name) const;
    void merge_free_blocks();

    Memory& memory_;
    BiosVideo& video_;
    ConsoleSink* console_ = nullptr;
    std::filesystem::path directory_;
    std::map<std::string, std::filesystem::path> presented_; // by upper-case DOS name
    std::vector<Block> blocks_;
    std::map<std::uint16_t, std::FILE*> files_;
};

} // namespace machine

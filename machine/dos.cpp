#include "machine/dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/mz_header.h"

namespace machine {

namespace {

constexpr std::uint16_t psp_paragraphs = 16;
constexpr std::uint16_t first_handle = 5; // 0..4 are the standard devices
constexpr std::size_t max_open_files = 15;
constexpr std::uint32_t paragraphs_per_kib = 1024 / 16;

std::uint16_t paragraphs_for(std::size_t bytes) {
    return static_cast<std::uint16_t>((bytes + 15) / 16);
}

std::string upper_case(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

bool is_bare_dos_name(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
               static_cast<unsigned char>(c) < 0x21;
    });
}

Dos::Dos(Memory& memory, BiosVideo& video, std::uint32_t free_kib, std::filesystem::path directory)
    : memory_(memory), video_(video), directory_(std::move(directory)) {
    const std::uint32_t paragraphs = std::min(free_kib, Dos::max_free_kib) * paragraphs_per_kib;
    // DOS itself, its buffers and the resident drivers sit below the arena.
    blocks_.push_back(
        {static_cast<std::uint16_t>(arena_end - paragraphs), static_cast<std::uint16_t>(paragraphs), false});
}

Dos::~Dos() {
    for (auto& [handle, file] : files_)
        std::fclose(file);
}

std::uint16_t Dos::largest_free() const {
    std::uint16_t largest = 0;
    for (const Block& block : blocks_)
        if (!block.used) largest = std::max(largest, block.paragraphs);
    return largest;
}

bool Dos::load_program(const std::vector<std::uint8_t>& executable, ProgramSegments& placed) {
    formats::MzHeader mz;
    if (executable.size() < sizeof mz) return false;
    std::memcpy(&mz, executable.data(), sizeof mz);
    if (!mz.is_executable()) return false;
    const std::uint32_t file_size = mz.file_bytes();
    const std::uint32_t header_size = mz.header_paragraphs.get() * 16u;
    if (file_size > executable.size() || header_size > file_size) return false;
    const std::uint32_t image_size = file_size - header_size;
    const std::uint32_t min_extra = mz.min_extra_paragraphs.get(), max_extra = mz.max_extra_paragraphs.get();

    const auto largest = std::max_element(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) {
        return (a.used ? 0 : a.paragraphs) < (b.used ? 0 : b.paragraphs);
    });
    const std::uint32_t needed = psp_paragraphs + paragraphs_for(image_size) + min_extra;
    if (largest == blocks_.end() || largest->used || largest->paragraphs < needed) return false;
    const auto index = static_cast<std::size_t>(largest - blocks_.begin());
    const std::uint32_t wanted = std::min<std::uint32_t>(needed - min_extra + max_extra, 0xFFFF);
    if (wanted < blocks_[index].paragraphs) {
        const Block rest{static_cast<std::uint16_t>(blocks_[index].segment + wanted),
                         static_cast<std::uint16_t>(blocks_[index].paragraphs - wanted), false};
        blocks_[index].paragraphs = static_cast<std::uint16_t>(wanted);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, rest);
    }
    Block* block = &blocks_[index];
    block->used = true;
    placed.psp = block->segment;
    placed.image = static_cast<std::uint16_t>(placed.psp + psp_paragraphs);
    placed.stack = static_cast<std::uint16_t>(placed.image + mz.stack_segment.get());

    const std::uint32_t psp = linear_address(placed.psp, 0);
    for (std::uint32_t i = 0; i < psp_paragraphs * 16u; ++i)
        memory_.write8(psp + i, 0);
    memory_.write16(psp, 0x20CD);                                                             // int 20h
    memory_.write16(psp + 2, static_cast<std::uint16_t>(block->segment + block->paragraphs)); // top of memory
    const std::uint32_t base = linear_address(placed.image, 0);
    for (std::uint32_t i = 0; i < image_size; ++i)
        memory_.write8(base + i, executable[header_size + i]);
    // A relocation table that runs past the file ends there.
    const std::size_t table = mz.relocation_table.get();
    for (std::size_t i = 0; i < mz.relocation_count.get(); ++i) {
        formats::MzRelocation relocation;
        const std::size_t entry = table + i * sizeof relocation;
        if (entry + sizeof relocation > executable.size()) break;
        std::memcpy(&relocation, executable.data() + entry, sizeof relocation);
        const std::uint32_t at = base + linear_address(relocation.segment.get(), relocation.offset.get());
        memory_.write16(at, static_cast<std::uint16_t>(memory_.read16(at) + placed.image));
    }
    return true;
}

void Dos::print(std::uint32_t text_address) {
    std::string bytes;
    // A text with no "$" within 64 KiB ends there: DOS would run on through the segment.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const std::uint8_t c = memory_.read8(text_address + i);
        if (c == '$') break;
        bytes.push_back(static_cast<char>(c));
    }
    for (char c : bytes)
        video_.teletype(static_cast<std::uint8_t>(c));
    if (console_) console_->text(bytes);
}

bool Dos::present(const std::string& dos_name, std::filesystem::path file) {
    if (!is_bare_dos_name(dos_name)) return false;
    presented_[upper_case(dos_name)] = std::move(file);
    return true;
}

std::filesystem::path Dos::resolve(const std::string& dos_name) const {
    const std::string upper = upper_case(dos_name);
    if (const auto found = presented_.find(upper); found != presented_.end()) return found->second;
    const std::filesystem::path exact = directory_ / dos_name;
    std::error_code error;
    if (std::filesystem::is_regular_file(exact, error)) return exact;
    // DOS names are case-blind; the host's are not.
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error))
        if (upper_case(entry.path().filename().string()) == upper) return entry.path();
    return exact;
}

DosResult Dos::open(std::uint32_t name_address, std::uint8_t access_mode) {
    if ((access_mode & 7) != 0) return {true, dos_error::invalid_access_mode}; // this DOS only reads
    std::string name;
    for (std::uint32_t i = 0; i < 128; ++i) {
        const std::uint8_t c = memory_.read8(name_address + i);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    if (!is_bare_dos_name(name)) return {true, dos_error::file_not_found};
    if (files_.size() >= max_open_files) return {true, dos_error::too_many_open_files};
    const std::filesystem::path path = resolve(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {true, dos_error::file_not_found};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {true, dos_error::access_denied};
    std::uint16_t handle = first_handle;
    while (files_.count(handle))
        ++handle;
    files_[handle] = file;
    return {false, handle};
}

std::FILE* Dos::file(std::uint16_t handle) const {
    const auto found = files_.find(handle);
    return found == files_.end() ? nullptr : found->second;
}

DosResult Dos::close(std::uint16_t handle) {
    std::FILE* f = file(handle);
    if (!f) return {true, dos_error::invalid_handle};
    std::fclose(f);
    files_.erase(handle);
    return {};
}

DosResult Dos::read(std::uint16_t handle, std::uint32_t buffer_address, std::uint16_t count) {
    std::FILE* f = file(handle);
    if (!f) return {true, dos_error::invalid_handle};
    std::uint8_t* buffer = memory_.span(buffer_address, count);
    // A buffer that would run past the first mebibyte is cut there, as the address wraps on the PC.
    if (!buffer) {
        count = static_cast<std::uint16_t>(buffer_address < memory_size ? memory_size - buffer_address : 0);
        buffer = memory_.span(buffer_address, count);
        if (!buffer) return {false, 0};
    }
    const std::size_t got = std::fread(buffer, 1, count, f);
    // A short count is the end of the file; a failing device is an error, as DOS reports one.
    if (std::ferror(f)) {
        std::clearerr(f);
        return {true, dos_error::read_fault};
    }
    return {false, static_cast<std::uint16_t>(got)};
}

DosResult Dos::seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    std::FILE* f = file(handle);
    if (!f) return {true, dos_error::invalid_handle};
    if (origin > 2) return {true, dos_error::invalid_function};
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    // differs: DOS lets the pointer stand before the start of the file; we refuse that as an error, so
    // a program file too short for its module fails at the seek instead of reading garbage.
    if (std::fseek(f, offset, whence) != 0) return {true, dos_error::invalid_function};
    const long position = std::ftell(f);
    if (position < 0) return {true, dos_error::invalid_function};
    return {false, static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(position >> 16)};
}

DosResult Dos::allocate(std::uint16_t paragraphs) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        Block& block = blocks_[i];
        if (block.used || block.paragraphs < paragraphs) continue;
        const std::uint16_t segment = block.segment;
        if (block.paragraphs > paragraphs) {
            const Block rest{static_cast<std::uint16_t>(segment + paragraphs),
                             static_cast<std::uint16_t>(block.paragraphs - paragraphs), false};
            block.paragraphs = paragraphs;
            block.used = true;
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
        } else {
            block.used = true;
        }
        return {false, segment};
    }
    return {true, dos_error::insufficient_memory, largest_free()};
}

DosResult Dos::free(std::uint16_t segment) {
    for (Block& block : blocks_)
        if (block.used && block.segment == segment) {
            block.used = false;
            merge_free_blocks();
            return {};
        }
    return {true, dos_error::invalid_block};
}

DosResult Dos::resize(std::uint16_t segment, std::uint16_t paragraphs) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        Block& block = blocks_[i];
        if (!block.used || block.segment != segment) continue;
        std::uint32_t available = block.paragraphs;
        if (i + 1 < blocks_.size() && !blocks_[i + 1].used) available += blocks_[i + 1].paragraphs;
        if (paragraphs > available)
            return {true, dos_error::insufficient_memory, static_cast<std::uint16_t>(available)};
        if (i + 1 < blocks_.size() && !blocks_[i + 1].used)
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        Block& resized = blocks_[i];
        const std::uint32_t rest = available - paragraphs;
        resized.paragraphs = paragraphs;
        if (rest > 0)
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           Block{static_cast<std::uint16_t>(segment + paragraphs),
                                 static_cast<std::uint16_t>(rest), false});
        return {};
    }
    return {true, dos_error::invalid_block};
}

void Dos::merge_free_blocks() {
    for (std::size_t i = 0; i + 1 < blocks_.size();) {
        if (!blocks_[i].used && !blocks_[i + 1].used) {
            blocks_[i].paragraphs =
                static_cast<std::uint16_t>(blocks_[i].paragraphs + blocks_[i + 1].paragraphs);
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

void Dos::terminate(std::uint8_t exit_code) {
    for (auto& [handle, f] : files_)
        std::fclose(f);
    files_.clear();
    throw ProgramTerminated{exit_code};
}

} // namespace machine

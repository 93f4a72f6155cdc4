#pragma once
// Code addresses of the emulated PC. A far address (segment:offset) that holds a routine maps to a C++
// function here, so interrupt vectors are plain 4-byte values in the vector table, hooked and restored by
// ordinary memory writes, exactly as on the PC.
#include <cstdint>
#include <vector>

namespace machine {

using Routine = void (*)(void* context);

class FarRoutines {
  public:
    void install(std::uint16_t segment, std::uint16_t offset, Routine routine, void* context) {
        const std::uint32_t key = static_cast<std::uint32_t>(segment) << 16 | offset;
        for (auto& entry : entries_)
            if (entry.key == key) {
                entry.routine = routine;
                entry.context = context;
                return;
            }
        entries_.push_back({key, routine, context});
    }
    // Runs the routine at segment:offset; false when nothing lives there.
    bool call(std::uint16_t segment, std::uint16_t offset) const {
        const std::uint32_t key = static_cast<std::uint32_t>(segment) << 16 | offset;
        for (const auto& entry : entries_)
            if (entry.key == key) {
                const Entry found = entry; // the routine may install others while it runs
                found.routine(found.context);
                return true;
            }
        return false;
    }

  private:
    struct Entry {
        std::uint32_t key;
        Routine routine;
        void* context;
    };
    std::vector<Entry> entries_;
};

} // namespace machine

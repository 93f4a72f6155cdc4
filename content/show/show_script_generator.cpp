// Build step: choreographs the show script from the song map and reports how many drum hits it made visible.
#include "binary_file.h"
#include "choreography.h"
#include "song_map.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    using namespace show_content;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <song_map.tsv> <show_script.bin>\n", argv[0]);
        return 2;
    }
    try {
        const SongMap map = read_song_map_file(argv[1]);
        if (map.size() != static_cast<std::size_t>(show_script_entries))
            throw std::runtime_error("song map has " + std::to_string(map.size()) + " rows, the show needs " +
                                     std::to_string(show_script_entries));
        const ShowScript script = make_show_script(map);
        // Every picture is carried in the program, so every picture must appear on screen at least once.
        const auto uses = frame_uses(script.entries);
        std::string unused;
        for (int f = 0; f < frame_count; ++f)
            if (uses[f] == 0) unused.append(" ").append(std::to_string(f));
        if (!unused.empty()) throw std::runtime_error("frames never shown:" + unused);
        write_binary_file(argv[2], serialise(script.entries));

        const int hits = script.kicks.hits + script.snares.hits;
        const int accented = script.kicks.accented + script.snares.accented;
        std::printf(
            "show script: %zu entries; drum hits with a visual accent: %d of %d (%.1f%%; kicks %d/%d, "
            "snares %d/%d)\n",
            script.entries.size(), accented, hits, hits ? 100.0 * accented / hits : 100.0,
            script.kicks.accented, script.kicks.hits, script.snares.accented, script.snares.hits);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_script_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}

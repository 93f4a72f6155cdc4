// song_generator OUTPUT_DIR: writes the song module and its map into OUTPUT_DIR.
#include "song.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void write_file(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: song_generator OUTPUT_DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        const song::SongFiles files = song::make_song_files();
        write_file(dir / "qelmorla.mod", reinterpret_cast<const char*>(files.module.data()),
                   files.module.size());
        write_file(dir / "song_map.tsv", files.map.data(), files.map.size());
    } catch (const std::exception& error) {
        std::cerr << "song_generator: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

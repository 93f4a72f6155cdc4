#include "song.h"

#include "composition.h"
#include "instruments.h"
#include "module_writer.h"
#include "song_map_writer.h"

namespace song {

Song make_song() {
    Song song;
    song.samples = make_samples();
    compose(song);
    return song;
}

SongFiles make_song_files() {
    const Song song = make_song();
    return {write_module(song), write_song_map(song)};
}

} // namespace song

#pragma once
#include "module_format.h"

namespace song {

// Writes the song's 42 patterns, its 52-entry order list and the section of every order into `song`.
// The samples are not touched.
void compose(Song& song);

} // namespace song

#pragma once
// The show's scenes, one per section of the song, each a function of the cue alone so that any entry can be
// reasoned about (and regenerated) on its own.
#include "choreography.h"

namespace show_content {

Look intro_scene(const Cue& cue);
Look build_scene(const Cue& cue);
Look theme_a_scene(const Cue& cue);
Look theme_b_scene(const Cue& cue);
Look bridge_scene(const Cue& cue);
Look breakdown_scene(const Cue& cue);
Look rebuild_scene(const Cue& cue);
Look climax_scene(const Cue& cue);
Look outro_scene(const Cue& cue);

// Picks the scene of the cue's section; a section the show does not know gets the climax's loop.
Look choreograph(const Cue& cue);

} // namespace show_content

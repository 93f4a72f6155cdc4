#pragma once
// The title lettering, drawn from geometry in the top band of the screen (rows 15 to 85).
#include "content/pictures/raster.h"

namespace pictures {

// The title in three layers: letters with speed stripes, the ring around them, an extruded shadow.
Bitmap draw_logo_letters();
Bitmap draw_logo_outline();
Bitmap draw_logo_shadow();

} // namespace pictures

#pragma once
// The two rotating objects: a cuboctahedron shown as shaded faces and, on a second layer, its edges; and a
// wireframe torus. Each loops after 16 frames by turning through one of the object's own symmetries.
#include "content/pictures/raster.h"

namespace pictures {

constexpr int object_frame_count = 16;

Bitmap draw_solid_faces(int frame);
Bitmap draw_solid_edges(int frame);
Bitmap draw_torus_wireframe(int frame);

} // namespace pictures

#include "content/pictures/objects3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace pictures {

namespace {

constexpr double pi = std::numbers::pi;

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(double s, Vec3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalised(Vec3 a) {
    return (1 / std::sqrt(dot(a, a))) * a;
}

struct Matrix {
    std::array<Vec3, 3> rows{};

    Vec3 operator*(Vec3 v) const { return {dot(rows[0], v), dot(rows[1], v), dot(rows[2], v)}; }
    Matrix operator*(const Matrix& other) const {
        Matrix out;
        for (int r = 0; r < 3; ++r) {
            const Vec3 columns[3] = {{other.rows[0].x, other.rows[1].x, other.rows[2].x},
                                     {other.rows[0].y, other.rows[1].y, other.rows[2].y},
                                     {other.rows[0].z, other.rows[1].z, other.rows[2].z}};
            out.rows[r] = {dot(rows[r], columns[0]), dot(rows[r], columns[1]), dot(rows[r], columns[2])};
        }
        return out;
    }
};

// Rodrigues' formula: turning by `angle` about the unit vector `axis`.
Matrix rotation(Vec3 axis, double angle) {
    const Vec3 a = normalised(axis);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    return {{Vec3{t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
             Vec3{t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x},
             Vec3{t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c}}};
}

// Camera on the +z side looking down -z; screen y grows downwards.
struct Camera {
    double distance;
    double focal;
    Vec2 centre;

    Vec2 project(Vec3 p) const {
        const double depth = distance - p.z;
        return {centre.x + focal * p.x / depth, centre.y - focal * p.y / depth};
    }
};

// ---- the solid: a cuboctahedron --------------------------------------------------------------------------

struct Solid {
    std::vector<Vec3> vertices;
    std::vector<std::vector<int>> faces; // counter-clockwise seen from outside
};

Solid make_cuboctahedron() {
    Solid solid;
    // Vertices are the midpoints of a cube's edges: two coordinates ±1, one zero.
    for (int zero_axis = 0; zero_axis < 3; ++zero_axis)
        for (int a : {-1, 1})
            for (int b : {-1, 1}) {
                Vec3 v;
                double* coords[3] = {&v.x, &v.y, &v.z};
                *coords[(zero_axis + 1) % 3] = a;
                *coords[(zero_axis + 2) % 3] = b;
                solid.vertices.push_back(v);
            }
    // A face is the set of vertices on one supporting plane; ordering them by angle around the face normal
    // gives the outline, which saves writing 14 index lists by hand.
    std::vector<Vec3> normals;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign : {-1, 1}) {
            Vec3 n;
            double* coords[3] = {&n.x, &n.y, &n.z};
            *coords[axis] = sign;
            normals.push_back(n);
        }
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1})
                normals.push_back(normalised({double(sx), double(sy), double(sz)}));
    for (const Vec3& n : normals) {
        double support = -1e9;
        for (const Vec3& v : solid.vertices)
            support = std::max(support, dot(v, n));
        std::vector<int> face;
        for (int i = 0; i < static_cast<int>(solid.vertices.size()); ++i)
            if (dot(solid.vertices[i], n) > support - 1e-6) face.push_back(i);
        Vec3 centre;
        for (int i : face)
            centre = centre + solid.vertices[i];
        centre = (1.0 / face.size()) * centre;
        const Vec3 u = normalised(solid.vertices[face[0]] - centre);
        const Vec3 w = cross(n, u);
        std::sort(face.begin(), face.end(), [&](int a, int b) {
            const Vec3 da = solid.vertices[a] - centre;
            const Vec3 db = solid.vertices[b] - centre;
            return std::atan2(dot(da, w), dot(da, u)) < std::atan2(dot(db, w), dot(db, u));
        });
        solid.faces.push_back(face);
    }
    return solid;
}

constexpr Camera solid_camera{6.0, 330.0, {160, 116}};

// The spin axis is a body diagonal, a threefold axis of the solid: a third of a turn over the loop brings
// it back onto itself. The fixed tilt shows that axis obliquely, so the motion reads as tumbling.
Matrix solid_orientation(int frame) {
    const double turn = (2 * pi / 3) * (frame % object_frame_count) / object_frame_count;
    return rotation({1, 0, 0}, 0.45) * rotation({0, 1, 0}, -0.5) * rotation({1, 1, 1}, turn);
}

struct ProjectedFace {
    std::vector<Vec2> outline;
    double brightness;
};

std::vector<ProjectedFace> visible_faces(int frame) {
    static const Solid solid = make_cuboctahedron();
    const Matrix m = solid_orientation(frame);
    const Vec3 light = normalised({-0.6, 0.7, 0.9});
    std::vector<Vec3> turned;
    for (const Vec3& v : solid.vertices)
        turned.push_back(m * v);
    std::vector<ProjectedFace> out;
    for (const auto& face : solid.faces) {
        const Vec3 a = turned[face[0]];
        const Vec3 normal = normalised(cross(turned[face[1]] - a, turned[face[2]] - a));
        // Back faces point away from the eye (which sits at +z, so compare with the view ray).
        const Vec3 eye{0, 0, solid_camera.distance};
        if (dot(normal, eye - a) <= 0) continue;
        ProjectedFace projected;
        for (int i : face)
            projected.outline.push_back(solid_camera.project(turned[i]));
        projected.brightness = 0.25 + 0.75 * std::max(0.0, dot(normal, light));
        out.push_back(std::move(projected));
    }
    return out;
}

} // namespace

Bitmap draw_solid_faces(int frame) {
    Bitmap bitmap;
    for (const ProjectedFace& face : visible_faces(frame)) {
        // Eight steps of shading keep each face one clean, repeating pattern.
        const int level = std::clamp(static_cast<int>(std::lround(face.brightness * 8)) * 8, 16, full_level);
        fill_polygon(bitmap, face.outline, shade_ink(level));
    }
    // A dark seam between faces lets the facets read even without the edge layer in front.
    for (const ProjectedFace& face : visible_faces(frame))
        for (std::size_t i = 0; i < face.outline.size(); ++i)
            draw_line(bitmap, face.outline[i], face.outline[(i + 1) % face.outline.size()], 1, erase_ink);
    return bitmap;
}

Bitmap draw_solid_edges(int frame) {
    Bitmap bitmap;
    for (const ProjectedFace& face : visible_faces(frame))
        for (std::size_t i = 0; i < face.outline.size(); ++i) {
            const Vec2 a = face.outline[i];
            draw_line(bitmap, a, face.outline[(i + 1) % face.outline.size()], 3.2);
        }
    return bitmap;
}

Bitmap draw_torus_wireframe(int frame) {
    constexpr int around = 16; // segments of the ring
    constexpr int section = 8; // segments of the tube
    constexpr double major = 1.0;
    constexpr double minor = 0.42;
    // Half a turn about an axis through the ring's plane flips the torus onto itself.
    const double flip = pi * (frame % object_frame_count) / object_frame_count;
    const Matrix m = rotation({0.25, 1, 0}, -0.55) * rotation({1, 0, 0}, 1.0) * rotation({1, 0, 0}, flip);
    const Camera camera{5.0, 260.0, {160, 100}};
    std::array<std::array<Vec3, section>, around> points{};
    for (int i = 0; i < around; ++i) {
        const double theta = 2 * pi * i / around;
        for (int j = 0; j < section; ++j) {
            const double phi = 2 * pi * j / section;
            const double radial = major + minor * std::cos(phi);
            points[i][j] =
                m * Vec3{radial * std::cos(theta), radial * std::sin(theta), minor * std::sin(phi)};
        }
    }
    Bitmap bitmap;
    // Far lines are thin, near lines heavy: depth without hidden-line removal.
    const auto stroke = [&](Vec3 a, Vec3 b) {
        const double depth = (a.z + b.z) / 2;
        draw_line(bitmap, camera.project(a), camera.project(b),
                  depth > 0.15 ? 2.6 : (depth > -0.45 ? 1.6 : 1));
    };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < section; ++j) {
            stroke(points[i][j], points[(i + 1) % around][j]);
            stroke(points[i][j], points[i][(j + 1) % section]);
        }
    return bitmap;
}

} // namespace pictures

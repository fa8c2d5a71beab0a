/*
 * Builds the marker's triangles once in model space, then places them by a pose for each drawing
 * and hands them to a renderer. Triangles are sent only between BeginMarker and EndMarker.
 */
#include "rules/MissileMarker.h"

#include <cmath>

#include "core/AffineMatrix.h"

namespace {

SePoint3 Place(const CAffineMatrix& pose, const SePoint3& p) {
    CVec3 v = CAffineMatrix::Transform(pose, CVec3{p.x, p.y, p.z});
    return {v.x, v.y, v.z};
}

}  // namespace

CMissileMarker::CMissileMarker() {
    const float a = kHalfWidth;
    const SePoint3 apex{0, -15, 0};
    // Corners of the tip's base (y = -10) and of the foot (y = 0).
    const SePoint3 b1{a, -10, a}, b2{-a, -10, a}, b3{-a, -10, -a}, b4{a, -10, -a};
    const SePoint3 f1{a, 0, a}, f2{-a, 0, a}, f3{-a, 0, -a}, f4{a, 0, -a};
    // Tip 4, shaft 8 and foot 2 triangles make 14, or 42 points. The order within each triple sets
    // its winding, which face culling and DrawnNormal depend on.
    m_points = {
        apex, b1, b2,  apex, b4, b1,  apex, b2, b3,  apex, b3, b4,  // tip
        b1, f1, b2,    b2, f1, f2,                                  // shaft, z = +a
        b4, f4, b1,    b1, f4, f1,                                  // shaft, x = +a
        b2, f2, b3,    b3, f2, f3,                                  // shaft, x = -a
        b3, f3, b4,    b4, f3, f4,                                  // shaft, z = -a
        f1, f4, f3,    f1, f3, f2,                                  // foot, y = 0
    };
}

SePoint3 CMissileMarker::DrawnNormal(const SePoint3& a, const SePoint3& b, const SePoint3& c) {
    float ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z;
    float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    SePoint3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area keeps a zero normal instead of dividing by 0. For (0,0,0), (1,0,0),
    // (0,1,0) the result is (0,0,-1).
    if (length != 0.0f) {
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
    return n;
}

void CMissileMarker::Draw(const CAffineMatrix& pose, IMissileMarkerRenderer& renderer) const {
    renderer.BeginMarker();
    for (size_t i = 0; i + 2 < m_points.size(); i += 3) {
        SePoint3 a = Place(pose, m_points[i]);
        SePoint3 b = Place(pose, m_points[i + 1]);
        SePoint3 c = Place(pose, m_points[i + 2]);
        // The normal comes from the placed points, so it already includes the pose's rotation.
        renderer.Triangle(DrawnNormal(a, b, c), a, b, c);
    }
    renderer.EndMarker();
}

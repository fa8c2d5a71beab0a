/*
 * Checks the fixed geometry of the missile marker and what it sends to a renderer. The expected
 * corners stand in a table that is compared with the marker's own points, and each triangle's
 * winding is then tested by calculation. For drawing, a recording renderer keeps the order of the
 * calls and the triangles received, so that the tests can look at normals and placed corners under
 * an identity, a moved and a collapsed matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/AffineMatrix.h"
#include "rules/MissileMarker.h"

namespace {

struct DrawnTriangle {
    SePoint3 normal, a, b, c;
};

class CRecordingRenderer : public IMissileMarkerRenderer {
public:
    void BeginMarker() override { m_calls += "B"; }
    void Triangle(const SePoint3& n, const SePoint3& a, const SePoint3& b, const SePoint3& c) override {
        m_calls += "T";
        m_triangles.push_back({n, a, b, c});
    }
    void EndMarker() override { m_calls += "E"; }

    // One letter per call, so a single string comparison checks both the number of calls and their
    // order.
    std::string m_calls;
    std::vector<DrawnTriangle> m_triangles;
};

// Half the width of the square body. The table builds a four-sided tip from y = -15 to -10, eight
// side triangles down to y = 0 and two that close the foot: 4 + 8 + 2 = 14.
constexpr float A = 1.8f;

// Every triangle of the marker, in drawing order.
const SePoint3 kTable[14][3] = {
    {{0, -15, 0}, {A, -10, A}, {-A, -10, A}},   {{0, -15, 0}, {A, -10, -A}, {A, -10, A}},
    {{0, -15, 0}, {-A, -10, A}, {-A, -10, -A}}, {{0, -15, 0}, {-A, -10, -A}, {A, -10, -A}},
    {{A, -10, A}, {A, 0, A}, {-A, -10, A}},     {{-A, -10, A}, {A, 0, A}, {-A, 0, A}},
    {{A, -10, -A}, {A, 0, -A}, {A, -10, A}},    {{A, -10, A}, {A, 0, -A}, {A, 0, A}},
    {{-A, -10, A}, {-A, 0, A}, {-A, -10, -A}},  {{-A, -10, -A}, {-A, 0, A}, {-A, 0, -A}},
    {{-A, -10, -A}, {-A, 0, -A}, {A, -10, -A}}, {{A, -10, -A}, {-A, 0, -A}, {A, 0, -A}},
    {{A, 0, A}, {A, 0, -A}, {-A, 0, -A}},       {{A, 0, A}, {-A, 0, -A}, {-A, 0, A}},
};

bool Same(const SePoint3& p, const SePoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

}  // namespace

TEST(MissileMarkerTest, HoldsTheFourteenTrianglesWoundOutward) {
    CMissileMarker marker;
    const std::vector<SePoint3>& pts = marker.GetPoints();
    ASSERT_EQ(pts.size(), 42u);
    EXPECT_EQ(marker.GetTriangleCount(), 14);
    for (int t = 0; t < 14; ++t) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(Same(pts[t * 3 + k], kTable[t][k])) << t << " " << k;
        // (Q - P) x (R - P) points away from a point inside the convex solid.
        const SePoint3 &p = pts[t * 3], &q = pts[t * 3 + 1], &r = pts[t * 3 + 2];
        float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
        float vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // The inside point is (0, -5, 0), hence the + 5 on y. Triangle 13 has the cross product
        // (0, 12.96, 0) and its centroid lies 5 above that point, so the dot product is 64.8 and
        // the winding faces outward.
        float cx = (p.x + q.x + r.x) / 3, cy = (p.y + q.y + r.y) / 3 + 5, cz = (p.z + q.z + r.z) / 3;
        EXPECT_GT(nx * cx + ny * cy + nz * cz, 0) << "triangle " << t + 1;
    }
}

TEST(MissileMarkerTest, DrawsPlacedTrianglesWithTheirNormals) {
    CMissileMarker marker;
    CRecordingRenderer r;
    marker.Draw(CAffineMatrix(), r);
    EXPECT_EQ(r.m_calls, "B" + std::string(14, 'T') + "E");
    const struct {
        int triangle;
        // The expected normals have length 1 and point against the cross product used in the
        // winding test. Triangle 1 has the product (0, -6.48, 18) of length about 19.13, which
        // gives (0, 0.3387, -0.9409) once negated.
        float x, y, z;
    } normals[] = {{1, 0, 0.3387f, -0.9409f}, {5, 0, 0, -1}, {6, 0, 0, -1}, {13, 0, -1, 0}, {14, 0, -1, 0}};
    for (auto n : normals) {
        const SePoint3& got = r.m_triangles[n.triangle - 1].normal;
        EXPECT_NEAR(got.x, n.x, 5e-5) << n.triangle;
        EXPECT_NEAR(got.y, n.y, 5e-5) << n.triangle;
        EXPECT_NEAR(got.z, n.z, 5e-5) << n.triangle;
    }

    CAffineMatrix pose;
    pose.SetTranslation(100, 50, 0);
    CRecordingRenderer moved;
    marker.Draw(pose, moved);
    const DrawnTriangle& tip = moved.m_triangles[0];
    // The tip (0, -15, 0) moved by (100, 50, 0) lands on (100, 35, 0).
    EXPECT_TRUE(Same(tip.a, {100, 35, 0}));
    const DrawnTriangle& foot = moved.m_triangles[12];
    // Corners a and c of triangle 13 are diagonal corners of the foot, so their midpoint is the
    // marker's origin after placing.
    EXPECT_FLOAT_EQ((foot.a.x + foot.c.x) / 2, 100);
    EXPECT_FLOAT_EQ((foot.a.y + foot.c.y) / 2, 50);

    CAffineMatrix flat;
    flat.Scale(0);
    flat.SetTranslation(3, 4, 5);
    CRecordingRenderer collapsed;
    marker.Draw(flat, collapsed);
    for (const DrawnTriangle& t : collapsed.m_triangles) {
        // All corners coincide, so there is no direction to normalise. The exact comparison also
        // rejects NaN, which a division by the zero length would produce.
        EXPECT_TRUE(Same(t.normal, {0, 0, 0}));
        EXPECT_TRUE(Same(t.b, {3, 4, 5}));
    }
}

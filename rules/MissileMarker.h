// CMissileMarker: the small lit 3-D arrow (a square shaft with a pyramid tip
// pointing toward negative y) that stands for a launched ballistic missile
// on the map. The geometry lives here; the drawing calls go through
// IMissileMarkerRenderer, which the map view implements over OpenGL.
#pragma once

#include <vector>

class CAffineMatrix;

struct SePoint3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Receives one marker drawing. The implementation over OpenGL 1.1:
// BeginMarker enables lighting, face culling and light 0; sets light 0 to
// kLightPosition, kLightDiffuse and kLightAmbient; enables colour material for
// ambient and diffuse of both faces; draws back faces as lines; sets the
// material of both faces to kMaterialAmbient and kMaterialDiffuse; and begins
// a triangle list. Triangle sends the normal before each vertex. EndMarker ends
// the list and disables colour material, light 0, face culling and lighting,
// in that order. Nothing else is restored (back faces stay outlines).
class IMissileMarkerRenderer {
public:
    virtual ~IMissileMarkerRenderer() = default;
    virtual void BeginMarker() = 0;
    virtual void Triangle(const SePoint3& normal, const SePoint3& a, const SePoint3& b, const SePoint3& c) = 0;
    virtual void EndMarker() = 0;
};

class CMissileMarker {
public:
    static constexpr float kHalfWidth = 1.8f;  // half the shaft's side
    static constexpr int kPointCount = 42;     // 14 triangles
    static constexpr float kLightPosition[4] = {1.0f, 1.0f, 1.0f, 0.0f};  // directional
    static constexpr float kLightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr float kLightAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    static constexpr float kMaterialAmbient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    static constexpr float kMaterialDiffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};

    // The 42 model points, three per triangle, each triangle wound outward.
    CMissileMarker();

    const std::vector<SePoint3>& GetPoints() const { return m_points; }
    int GetTriangleCount() const { return static_cast<int>(m_points.size()) / 3; }

    // Draws every triangle with its points placed by pose.
    void Draw(const CAffineMatrix& pose, IMissileMarkerRenderer& renderer) const;

    // The drawn normal of a placed triangle: (a - b) x (c - a), divided by its
    // length when that is not 0: the opposite of the outward normal, kept so
    // the marker keeps its shading.
    static SePoint3 DrawnNormal(const SePoint3& a, const SePoint3& b, const SePoint3& c);

private:
    std::vector<SePoint3> m_points;  // kPointCount points in triangle order
};

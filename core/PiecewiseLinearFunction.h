// CPiecewiseLinearFunction: a curve through (x, y) points, linear between
// neighbouring x values and flat beyond the ends. Points keep their insertion
// order; x values are meant to be distinct.
#pragma once

#include <cstddef>
#include <vector>

struct CFunctionPair {
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

class CPiecewiseLinearFunction {
public:
    // The curve's value at x; 0 without points.
    float GetValue(float x) const { return ValueOf(m_points.data(), m_points.size(), x); }
    // The same for points kept elsewhere (a curve given inline, without a vector).
    static float ValueOf(const CFunctionPair* points, size_t count, float x);
    // Sets y of the first point with exactly this x, else appends (x, y).
    void SetPoint(float x, float y);
    void Clear() { m_points.clear(); }
    const std::vector<CFunctionPair>& GetPoints() const { return m_points; }
    int GetCount() const { return static_cast<int>(m_points.size()); }

private:
    std::vector<CFunctionPair> m_points;  // in insertion order
};

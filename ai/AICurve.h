// The computer players' tuning curves, given inline as (x, y) points.
#pragma once

#include <initializer_list>
#include <utility>

#include "core/PiecewiseLinearFunction.h"

// Planning asks these by the million: the points are gathered on the stack,
// as SetPoint would keep them (a repeated x takes the later y in its first
// place), not in a curve's vector.
inline float AICurve(std::initializer_list<std::pair<float, float>> points, float x) {
    constexpr size_t kMost = 16;
    if (points.size() > kMost) {
        CPiecewiseLinearFunction f;
        for (const auto& [px, py] : points) f.SetPoint(px, py);
        return f.GetValue(x);
    }
    CFunctionPair kept[kMost];
    size_t count = 0;
    for (const auto& [px, py] : points) {
        size_t i = 0;
        while (i < count && kept[i].m_fX != px) ++i;
        if (i == count) kept[count++].m_fX = px;
        kept[i].m_fY = py;
    }
    return CPiecewiseLinearFunction::ValueOf(kept, count, x);
}

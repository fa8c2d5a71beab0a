// The computer players' tuning curves, given inline as (x, y) points.
#pragma once

#include <initializer_list>
#include <utility>

#include "core/PiecewiseLinearFunction.h"

inline float AICurve(std::initializer_list<std::pair<float, float>> points, float x) {
    CPiecewiseLinearFunction f;
    for (const auto& [px, py] : points) f.SetPoint(px, py);
    return f.GetValue(x);
}

/*
 * Turns a research level into points per turn by reading a curve built once on first use and
 * multiplying by the installed context's research rate. The way back from points to a level tries
 * levels upward from 0. Without a context the curve value is returned unscaled.
 */
#include "rules/ResearchPoints.h"

#include "core/PiecewiseLinearFunction.h"
#include "rules/RulesContext.h"

namespace {
// Level -> points per turn; steep at first, then one point per ten levels.
const CPiecewiseLinearFunction& ResearchCurve() {
    static const CPiecewiseLinearFunction curve = [] {
        static constexpr float kPoints[][2] = {
            {0, 2.0f},   {1, 3.0f},   {2, 3.8f},   {3, 4.5f},   {4, 5.1f},    {5, 5.6f},
            {6, 6.0f},   {7, 6.3f},   {8, 6.55f},  {9, 6.8f},   {10, 7.0f},   {11, 7.2f},
            {12, 7.4f},  {13, 7.6f},  {14, 7.8f},  {15, 8.0f},  {16, 8.15f},  {17, 8.3f},
            {18, 8.45f}, {19, 8.6f},  {20, 8.75f}, {21, 8.9f},  {121, 18.9f}, {521, 38.91f},
        };
        CPiecewiseLinearFunction f;
        for (const auto& p : kPoints) f.SetPoint(p[0], p[1]);
        return f;
    }();
    return curve;
}
}  // namespace

float ComputeResearchPoints(int level) {
    float points = ResearchCurve().GetValue(static_cast<float>(level));
    if (const IRulesContext* context = qel::GetRulesContext()) points *= context->GetResearchRate();
    return points;
}

// At rate 1.0, 7.1 points give level 11, since level 10 yields 7.0 and level 11 yields 7.2; at
// rate 2.0 level 2 already suffices with 7.6.
int GetResearchLevelForPoints(float points) {
    for (int level = 0; level < 100; ++level) {
        if (ComputeResearchPoints(level) >= points) return level;
    }
    return 100;
}

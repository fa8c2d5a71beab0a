#include "rules/ResearchPoints.h"

#include <cmath>

#include "rules/RulesContext.h"

namespace {
struct CurvePoint {
    float x;
    float y;
};

// Level -> points per turn; steep at first, then one point per ten levels.
constexpr CurvePoint kResearchCurve[] = {
    {0, 2.0f},   {1, 3.0f},   {2, 3.8f},   {3, 4.5f},   {4, 5.1f},     {5, 5.6f},
    {6, 6.0f},   {7, 6.3f},   {8, 6.55f},  {9, 6.8f},   {10, 7.0f},    {11, 7.2f},
    {12, 7.4f},  {13, 7.6f},  {14, 7.8f},  {15, 8.0f},  {16, 8.15f},   {17, 8.3f},
    {18, 8.45f}, {19, 8.6f},  {20, 8.75f}, {21, 8.9f},  {121, 18.9f},  {521, 38.91f},
};

// Linear between the neighbouring points, flat beyond the ends, with the
// float rounding of the program's curve type.
float CurveValue(float x) {
    const CurvePoint* below = nullptr;
    const CurvePoint* above = nullptr;
    for (const CurvePoint& p : kResearchCurve) {
        if (p.x == x) return p.y;
        if (p.x < x && (!below || p.x > below->x)) below = &p;
        if (p.x > x && (!above || p.x < above->x)) above = &p;
    }
    if (below && above) {
        float da = std::fabs(above->x - x);
        float db = std::fabs(below->x - x);
        float first = (da * below->y) / (da + db);
        float second = (db * above->y) / (da + db);
        return first + second;
    }
    if (below) return below->y;
    if (above) return above->y;
    return 0.0f;
}
}  // namespace

float ComputeResearchPoints(int level) {
    float points = CurveValue(static_cast<float>(level));
    if (const IRulesContext* context = qel::GetRulesContext()) points *= context->GetResearchRate();
    return points;
}

int GetResearchLevelForPoints(float points) {
    for (int level = 0; level < 100; ++level) {
        if (ComputeResearchPoints(level) >= points) return level;
    }
    return 100;
}

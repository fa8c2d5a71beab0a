// A circle on a grid and the truncation its rows and columns take.
#pragma once

#include <algorithm>

namespace qel {

// A circle as ForEachCircleSpan takes it.
struct SCircle {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

// (int) truncation of a float kept inside a range where int arithmetic stays sound.
inline int TruncateCoord(float v) {
    constexpr float kLimit = 16777216.0f;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace qel

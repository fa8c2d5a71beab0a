// Float-to-int conversion for positions that may come from outside bytes: a
// plain cast of NaN or of a value beyond the int range is undefined, so these
// give 0 for NaN and the nearest int for values out of range.
#pragma once

#include <cmath>
#include <limits>

// Truncates towards zero, as a C cast would for values in range.
inline int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

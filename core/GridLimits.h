// Bounds on grid sizes read from files and messages, checked before anything
// is allocated. Runs and row positions are saved as int16, so no side may pass
// 32767; the cell cap keeps a hostile header from claiming gigabytes.
#pragma once

#include <cstdint>

namespace qel {

constexpr int kMaxGridSide = 32767;
constexpr int64_t kMaxGridCells = int64_t{1} << 26;

// True when width x height is a size a grid may take.
inline bool IsGridSizeAllowed(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= kMaxGridSide && height <= kMaxGridSide &&
           width * height <= kMaxGridCells;
}

}  // namespace qel

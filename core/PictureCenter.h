// The centre of a keyed picture: the middle of the box round every pixel that
// is not the key colour. Shared by the rules' unit pictures and the toolkit's
// masked bitmaps, which store their pixels differently.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qel {

// pixelAt(x, y) gives the pixel's colour in the key's form.
template <class PixelAt>
void ComputeKeyedCenter(int width, int height, uint32_t key, PixelAt pixelAt, int& centerX, int& centerY) {
    int minX = width, maxX = 0, minY = height, maxY = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixelAt(x, y) != key) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    centerX = (minX + maxX) / 2;
    centerY = (minY + maxY) / 2;
}

}  // namespace qel

/*
 * Hands out one shared bitmap that grows but never shrinks; a larger request deletes the old one,
 * so earlier pointers must not be kept.
 */
#include "toolkit/BackBuffer.h"

#include <algorithm>

#include "toolkit/MaskedBitmap.h"

CMaskedBitmap* g_BackBuffer = nullptr;

CMaskedBitmap* GetBackBuffer(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (g_BackBuffer && g_BackBuffer->GetWidth() >= width && g_BackBuffer->GetHeight() >= height) return g_BackBuffer;
    int w = width, h = height;
    // Asking for 600 x 900 after 800 x 600 gives 800 x 900.
    if (g_BackBuffer) {
        w = std::max(w, g_BackBuffer->GetWidth());
        h = std::max(h, g_BackBuffer->GetHeight());
    }
    delete g_BackBuffer;
    g_BackBuffer = new CMaskedBitmap;
    g_BackBuffer->CreateCompatibleBitmap(nullptr, w, h);
    return g_BackBuffer;
}

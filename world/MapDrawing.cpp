/*
 * Holds the current drawing and the mark pictures as global pointers that own nothing. A scope
 * object swaps the drawing in and puts the previous one back, so nested scopes must end in reverse
 * order.
 */
#include "world/MapDrawing.h"

#include "rules/UnitImageFrame.h"

namespace {
IMapDrawing* g_pCurrentMapDrawing = nullptr;
IMarkPictures* g_pMarkPictures = nullptr;
}

IMarkPictures* GetMarkPictures() { return g_pMarkPictures; }

void SetMarkPictures(IMarkPictures* pictures) { g_pMarkPictures = pictures; }

IMapDrawing* GetCurrentMapDrawing() { return g_pCurrentMapDrawing; }

CMapDrawingScope::CMapDrawingScope(IMapDrawing& drawing) : m_pPrevious(g_pCurrentMapDrawing) {
    g_pCurrentMapDrawing = &drawing;
}

CMapDrawingScope::~CMapDrawingScope() { g_pCurrentMapDrawing = m_pPrevious; }

void IMapDrawing::DrawUnitFrameStretched(const CUnitImageFrame& frame, float x, float y, float, float height,
                                         float alpha) {
    CSpriteStyle style;
    style.m_fAlpha = alpha;
    // Only the height counts: a 50-pixel frame at height 25 gets scale 0.5. A frame without height
    // keeps scale 1.
    if (frame.GetImageHeight() > 0) style.m_fScale = height / static_cast<float>(frame.GetImageHeight());
    DrawUnitFrame(frame, x, y, style);
}

#include "world/MapDrawing.h"

namespace {
IMapDrawing* g_pCurrentMapDrawing = nullptr;
}

IMapDrawing* GetCurrentMapDrawing() { return g_pCurrentMapDrawing; }

CMapDrawingScope::CMapDrawingScope(IMapDrawing& drawing) : m_pPrevious(g_pCurrentMapDrawing) {
    g_pCurrentMapDrawing = &drawing;
}

CMapDrawingScope::~CMapDrawingScope() { g_pCurrentMapDrawing = m_pPrevious; }

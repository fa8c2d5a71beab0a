// The map editor's tool state: the current tool and its parameters, written
// by the tool panels and read by the map actions and the editor screen.
#pragma once

#include "platform/String.h"

// Tool modes.
enum EMapEditorTool : int {
    kToolNone = 0,
    kToolTerrainBrush = 1,
    kToolAddMountain = 2,
    kToolRemoveMountain = 3,
    kToolAddRoad = 4,  // laid by the editor screen itself
    kToolRemoveRoad = 5,
    kToolAddBorder = 6,
    kToolChangeBorderColour = 7,
    kToolDeleteBorder = 8,
    kToolSelect = 9,
    kToolDrag = 10,
    kToolNewCity = 11,
    kToolNewAirfield = 12,
    kToolNewFortification = 13,
    kToolNewGold = 14,
    kToolNewIron = 15,
    kToolNewOil = 16,
    kToolNewFood = 17,
    kToolNewUnit = 18,
    kToolNewReinforcementPoint = 19,
    kToolMarkDiscovered = 20,
    kToolClearDiscovered = 21,
    kToolNewLabel = 22,
    kToolEditLabel = 23,
    kToolColouring = 24,
};

struct CMapEditorToolState {
    int m_nToolMode = kToolNone;
    int m_nBrushSize = 5;           // 1 very small .. 5 very large
    int m_nElevationOperation = 1;  // 1 increase, 2 small increase, 3 none, 4 small decrease, 5 decrease
    int m_nTerrainKind = 4;         // 1 none, 2 arctic, 3 desert, 4 grass, 5 forest, 6 swamp, 7/8 (un)block
    int m_nColouringBrushSize = 1;  // 1 .. 4
    int m_nColouringColour = 0;     // 0 erase, 1 .. 4
    int m_nCurrentNation = 0;       // 0 unowned
    CString m_strUnitTemplate;      // internal name
    CString m_strUnitTemplateDisplayName;
    CString m_strOverlayImagePath;
    bool m_bShowOverlay = false;
    float m_fOverlayOpacity = 0.2f;
    float m_fOverlayOffsetX = 0.0f, m_fOverlayOffsetY = 0.0f;  // world units
    float m_fOverlayScaleX = 1.0f, m_fOverlayScaleY = 1.0f;    // 1.0 = 100 %
    bool m_bScenario = false;  // the edited file is a scenario
};

// Brush radius in cells by brush size (1 to 5).
int GetMapEditorBrushRadius(int brushSize);
// The terrain class a terrain kind paints, or -1 for none.
int GetMapEditorTerrainClass(int terrainKind);
// Colouring radius in cells by colouring brush size.
int GetMapEditorColouringRadius(int colouringSize);

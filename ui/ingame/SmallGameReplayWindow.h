// CSmallGameReplayWindow: a small picture of the whole map, the terrain in
// flat colours, with one marker per city and resource site showing who held
// it at a chosen turn (the owner's flag, or a neutral mark).
#pragma once

#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"

class CSmallGameReplayItemList;
class CWorldDesc;

class CSmallGameReplayWindow : public CBCStatic2 {
public:
    // Creates the control and builds the terrain picture from the shown world; true.
    bool CreateReplayWindow(DWORD style, const CRect& rect, CWnd* parent);
    // The markers for the turn over the terrain.
    void ShowTurn(int turn);
    // The world shown; null means the game screen's.
    void SetWorld(CWorldDesc* world) { m_pWorld = world; }
    // The owner history drawn (not owned); null draws no markers.
    void SetReplayList(const CSmallGameReplayItemList* list) { m_pList = list; }

    CMaskedBitmap m_bmpTerrain;
    CMaskedBitmap m_bmpItem;
    int m_nWorldWidth = 1000, m_nWorldHeight = 400;  // world units
    int m_nWidth = 0, m_nHeight = 0;
    int m_nOffsetX = 0, m_nOffsetY = 0;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;  // world units per picture pixel

private:
    CWorldDesc* ShownWorld() const;
    CWorldDesc* m_pWorld = nullptr;
    const CSmallGameReplayItemList* m_pList = nullptr;
};

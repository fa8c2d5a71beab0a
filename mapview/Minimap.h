// The minimap: a 104 x 104 picture of the whole world (terrain, black where
// nothing is known, city diamonds) with a white outline of the part the map
// window shows; a click or a drag in it moves the map's view there.
#pragma once

#include "mapview/MapWindowSeams.h"
#include "platform/gui/Wnd.h"

class CGLMapWindow2;
class CMaskedBitmap;
class CWorldDesc;

// Redraws the picture (104 x 104) from the world as its player knows it.
void DrawMinimapBitmap(CWorldDesc& world, CMaskedBitmap& picture);

class CMinimap : public CWnd, public IMapMinimap {
public:
    static constexpr UINT kControlId = 132;
    using CWnd::Create;
    BOOL Create(const CRect& rect, CWnd* parent);
    void SetView(int worldWidth, int worldHeight, bool wrapX, bool wrapY, float centreX, float centreY,
                 float viewWidth, float viewHeight) override;
    void Refresh(bool force) override;
    CMaskedBitmap* GetPicture() override { return m_pPicture; }
    // Centres the map window's view on the world point under a minimap pixel.
    void ScrollMapTo(int x, int y);
    // The view outlines to draw, clamped to the picture's map area (at most 9).
    int GetViewOutlines(CRect out[9]) const;

    CMaskedBitmap* m_pPicture = nullptr;  // kept by the owner
    CGLMapWindow2* m_pMapWindow = nullptr;
    bool m_bDragging = false;
    float m_fWorldWidth = 0, m_fWorldHeight = 0;
    bool m_bWrapX = false, m_bWrapY = false;
    float m_fCentreX = 0, m_fCentreY = 0;
    float m_fViewWidth = 0, m_fViewHeight = 0;
    float m_fDrawnCentreX = 0, m_fDrawnCentreY = 0;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
};

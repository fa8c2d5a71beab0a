/*
 * Draws the slider as two pictures on a button, the track at a fixed place and the thumb shifted
 * by the value. While a drag is on, the mouse handlers pass the client x to SetFromMouse, then let
 * the base button handle the event.
 */
#include "toolkit/Slider.h"

#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

void CSlider::Setup() {
    m_crBackground = RGB(255, 255, 255);
    m_nCaptionX = 20;
    m_nCaptionY = 4;
    SetHeight(20);
    m_nPressedOffsetX = m_nPressedOffsetY = 0;
    Refresh();
}

void CSlider::Refresh() {
    UpdateImages();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CSlider::UpdateImages() {
    ClearImages();
    if (CMaskedBitmap* track = ToolkitPicture(L"Data\\Images\\UI-ReplayTurn.bmp"))
        AddImage(track, 3, 1, kMagenta, FALSE);
    if (CMaskedBitmap* thumb = ToolkitPicture(L"Data\\Images\\UI-ReplayTurn-Thumb.bmp"))
        AddImage(thumb, m_nValue + 5, 3, kMagenta, FALSE);
}

void CSlider::SetFromMouse(int x) {
    // The thumb is drawn at m_nValue + 5, so an x of 61 gives value 50 and a thumb at 55. Offsets
    // 100 to 109 are held at 99.
    const int v = x - 11;
    if (v >= 110) return;
    m_nValue = v < 0 ? 0 : v < 100 ? v : 99;
    UpdateImages();
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, WPARAM(m_nUserData2), 0);
}

void CSlider::OnLButtonDown(UINT flags, CPoint point) {
    m_bDragging = 1;
    SetFromMouse(point.x);
    CBCButton::OnLButtonDown(flags, point);
}

void CSlider::OnMouseMove(UINT flags, CPoint point) {
    if (m_bDragging) SetFromMouse(point.x);
    CBCButton::OnMouseMove(flags, point);
}

void CSlider::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bDragging) {
        SetFromMouse(point.x);
        m_bDragging = 0;
    }
    CBCButton::OnLButtonUp(flags, point);
}

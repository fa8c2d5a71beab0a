// CBCSuperScroll: the map window's skinned scroll bar. Its thumb is built of
// picture tiles; a click beside the thumb scrolls half a view, dragging the
// thumb scrolls the map by the content's share of the bar.
#pragma once

#include "toolkit/BCButton.h"

// What the bar needs of the window it scrolls (the map window implements it).
class ISuperScrollTarget {
public:
    virtual ~ISuperScrollTarget() = default;
    virtual int GetContentWidth() const = 0;
    virtual int GetContentHeight() const = 0;
    virtual int GetScrollX() const = 0;
    virtual int GetScrollY() const = 0;
    virtual int GetViewWidth() const = 0;
    virtual int GetViewHeight() const = 0;
    virtual float GetZoom() const = 0;
    virtual bool WrapsX() const = 0;
    virtual bool WrapsY() const = 0;
    virtual void ScrollBy(int dx, int dy) = 0;
};

class CBCSuperScroll : public CBCButton {
public:
    enum { kVertical = 1, kHorizontal = 2 };
    // Rebuilds the thumb from the target's position and view; call after
    // placing the bar and after every scroll.
    void UpdateThumb();

    ISuperScrollTarget* m_pTarget = nullptr;
    int m_nOrientation = kVertical;
    BYTE m_bDragging = 0;
    int m_nLastCoord = 0;
    int m_nLastThumbStart = 0;
    int m_nLastThumbEnd = 0;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    struct Axis {
        float position, content, view, zoom;
        int length;  // the bar's client length
        bool wraps;
    };
    // The target's figures along the bar; false when they cannot place a
    // thumb (no target, nothing to show, no zoom).
    bool ReadAxis(Axis& axis) const;
    void DrawPass(int start, int end, int length);
    void ScrollAlong(int delta);
};

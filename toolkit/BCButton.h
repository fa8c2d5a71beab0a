// CBCButton: the owner-drawn button every label, image button, check box and
// thumb of the interface is made of. It paints through a memory DC in a fixed
// order (background, border, images, caption and text pieces, focus frame),
// tracks hover, can toggle as a check box, and posts commands for right and
// double clicks. Owners set the public members and invalidate.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/DC.h"
#include "toolkit/BCTooltipOwner.h"

class CMaskedBitmap;
class CBCButton;

inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;

// Painting through one process-wide back buffer that only grows.
class CMemDCMine : public CDC {
public:
    explicit CMemDCMine(CDC* target, const CRect* rect = nullptr);
    ~CMemDCMine() override;
    const CRect& PaintRect() const { return m_rect; }
    // The shared buffer's size (0 x 0 before the first paint).
    static CSize BackBufferSize();

private:
    CDC* m_pTarget;
    CRect m_rect;
};

// One picture a button shows; the button owns the descriptor.
struct CBitmapDesc {
    int m_nPlacement = 2;  // 2 left, 3 right, 4 top, 5 bottom, 6 centre, 7 at (x, y)
    int m_x = 0, m_y = 0;
    COLORREF m_crKey = RGB(255, 0, 255);
    BOOL m_bOwned = FALSE;       // the descriptor deletes the bitmap
    BYTE m_bMovesWhenPressed = 1;
    CMaskedBitmap* m_pBitmap = nullptr;
    ~CBitmapDesc();
};

// One free text piece; colour 1 means the caption's colour of the moment.
struct CTextDesc {
    CFont* m_pFont = nullptr;
    COLORREF m_crColor = 1;
    CString m_strText;
    int m_x = 0, m_y = 0;
    int m_nWidth = 0;  // 0: unclipped at the point; else the box width
};

class CBCButtonObserver {
public:
    virtual ~CBCButtonObserver() = default;
    virtual void OnButtonHover(CBCButton*) {}
};

// A sound a button plays (a name for the sound hook; empty plays nothing).
struct CBCSoundDesc {
    CString m_strName;
    bool IsEmpty() const { return m_strName.IsEmpty(); }
};

class CBCButton : public CButton, public CBCTooltip2Owner {
public:
    CBCButton();
    ~CBCButton() override;

    virtual BOOL Create(const wchar_t* caption, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    using CWnd::Create;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(DRAWITEMSTRUCT* dis) override;
    virtual BOOL SetCheck(int state, BOOL repaint);
    int GetCheck() const { return m_nCheck; }
    virtual BOOL DrawBackground(CDC* dc, CRect& rect);
    virtual BOOL DrawBorder(CDC* dc, const CRect& rect);
    virtual void DrawImages(CDC* dc, const std::list<std::unique_ptr<CBitmapDesc>>& images, int left, int top,
                            int right, int bottom);
    virtual void DrawCaption(CDC* dc, const CString& caption, int left, int top, int right, int bottom,
                             BOOL pressed, BOOL disabled);

    void AddPlacedImage(CMaskedBitmap* bitmap, int placement, COLORREF key, BOOL owned);
    void AddImage(CMaskedBitmap* bitmap, int x, int y, COLORREF key, BOOL owned);
    void AddFixedImage(CMaskedBitmap* bitmap, int x, int y, COLORREF key, BOOL owned);
    void AddHoverImage(CMaskedBitmap* bitmap, int x, int y, COLORREF key, BOOL owned);
    void RemoveImage(CMaskedBitmap* bitmap);
    void ClearImages();
    BOOL HasImage(CMaskedBitmap* bitmap) const;
    CTextDesc* AddText(const CString& text, int x, int y);
    CTextDesc* AddTextBox(const CString& text, int x, int y, int width);
    void ClearTexts();
    void SetTextOffsetX(int x);
    void SetAllowDoubleClick(int command) { m_nDoubleClickCommand = command; }
    BOOL SetHoverCursor(HCURSOR cursor);
    BOOL IsDefault() const { return m_bDefault; }
    void ResetColors();
    CSize SizeToContent();
    CSize SizeWidthToContent();
    void SetHeight(int height);
    void SetTooltipText(const CString& text);
    void SetTooltipOwner(CBCTooltip2Owner* owner);
    void RemoveTooltip();
    void TrackHover(BOOL leftHeld, CPoint point);
    void CancelHover();
    BOOL IsHovering() const { return m_bHovering; }
    // Whether hovering looks different from the normal look.
    bool HoverLookDiffers() const;
    const std::list<std::unique_ptr<CBitmapDesc>>& Images() const { return m_images; }
    const std::list<std::unique_ptr<CBitmapDesc>>& HoverImages() const { return m_hoverImages; }
    const std::list<std::unique_ptr<CTextDesc>>& Texts() const { return m_texts; }
    // How far right the caption and the unboxed drawn texts reach as painted,
    // in client coordinates (0 with none): reports find text cut at an edge.
    int DrawnTextRight() const;

    // Settings (a change shows at the next paint)
    CFont* m_pCaptionFont = nullptr;
    int m_nPressedOffsetX = 1, m_nPressedOffsetY = 1;
    CBCButtonObserver* m_pObserver = nullptr;
    int m_nRightClickCommand = 0;
    int m_nBorderStyle = 3;  // 0 classic 3-D, 1 thin 3-D, 2 flat raised on hover, 3 none
    int m_nAlignment = 2;    // 2 left, 3 right, 6 centred
    int m_nCaptionX = -1, m_nCaptionY = -1;
    BOOL m_bFocusRect = FALSE;
    BOOL m_bTransparent = FALSE;
    CPoint m_ptLastClick;
    COLORREF m_crBackground = 0;
    COLORREF m_crHoverBackground = 0;
    BOOL m_bUseHoverBackground = FALSE;
    COLORREF m_crText = 0;
    COLORREF m_crHoverText = 0;
    BOOL m_bUseHoverText = FALSE;
    int m_nDoubleClickCommand = 0;
    UINT m_nTextFormat = 0;
    int m_nButtonType = 15;
    CBCSoundDesc m_hoverSound, m_clickSound;
    intptr_t m_nUserData1 = 0, m_nUserData2 = 0, m_nUserData3 = 0;
    CString m_strName;

protected:
    virtual void PreSubclassWindow();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnCancelMode() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void OnEnable(BOOL enable) override;
    void OnDestroy() override;
    void PaintParentBackground(CDC* dc);
    CString CaptionForPaint() const { return WindowText(); }
    COLORREF CaptionColour() const;  // by state
    const std::list<std::unique_ptr<CBitmapDesc>>& ShownImages() const;
    // Where the caption goes (with the font selected): aligned beside the
    // images of its side, or centred, then the caption position and the
    // pressed offset applied.
    CPoint CaptionOrigin(CDC* dc, const CString& caption, int left, int top, int right, int bottom, BOOL pressed,
                         bool centred) const;

    BOOL m_bHovering = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bDefault = FALSE;
    BOOL m_bCheckBox = FALSE;
    BYTE m_nCheck = 0;
    HCURSOR m_hCursor = nullptr;

private:
    void AddDesc(std::list<std::unique_ptr<CBitmapDesc>>& list, CMaskedBitmap* bitmap, int placement, int x, int y,
                 COLORREF key, BOOL owned, BYTE moves);
    void Repaint();
    int ContentWidth(int textWidth) const;
    std::unique_ptr<CDC> m_cacheDC;
    std::unique_ptr<CBitmap> m_cacheBitmap;
    std::list<std::unique_ptr<CTextDesc>> m_texts;
    std::list<std::unique_ptr<CBitmapDesc>> m_images;
    std::list<std::unique_ptr<CBitmapDesc>> m_hoverImages;
};

// Text measuring; a null font means the default GUI font.
int GetTextWidth(const CString& text, CFont* font);
CSize GetTextSize(const CString& text, int maxWidth, CFont* font);
// Breaks the text at blanks so that lines stay below the width; the input's
// line breaks stay and a word wider than the width gets a line of its own.
CString WordWrapText(const CString& text, int maxWidth, CFont* font);

// CBCTooltip2: the one tooltip window of the application. Windows register
// with a fixed text or with an owner that supplies the text (or builds a
// tooltip of its own); a 50 ms timer watches the pointer, and after a rest of
// half a second over a registered window the tooltip is built from text
// lines, one label per line, kept on the screen and shown near the pointer.
// Any move or button press hides it again. Resting over a window with no
// tooltip, the timer slows to half a second until a move or a registration.
#pragma once

#include <list>
#include <map>
#include <memory>

#include "platform/gui/Wnd.h"
#include "toolkit/BCTooltipOwner.h"
#include "toolkit/GeneralSubWindow.h"

class CBCButton;

// One line of the tooltip being built.
struct CBCTooltip2Item {
    CString m_strText;
    int m_nWidth = 0;      // measured text width
    int m_nRowHeight = 0;  // text height + 2
};

class CBCTooltip2 : public CWnd, public ITooltipManager {
public:
    // Sets the global instance; the destructor clears it.
    CBCTooltip2();
    ~CBCTooltip2() override;
    // The instance, null before the main dialog made one.
    static CBCTooltip2* GetInstance() { return s_pInstance; }

    // Creates the hidden tooltip window owned by the parent and starts the timer.
    BOOL Create(CWnd* parent);
    using CWnd::Create;

    // Registration (each replaces what the window had before)
    void SetTooltipText(CWnd* wnd, const CString& text) override;
    void SetTooltipOwner(CWnd* wnd, CBCTooltip2Owner* owner) override;
    void RemoveWindow(CWnd* wnd) override;
    // Mouse messages of registered windows: a move or a press hides the tooltip.
    void RelayEvent(const MSG* msg) override;

    // Building and showing
    void Hide();
    void ClearItems();
    void AddLine(const CString& text);
    // A one-pixel grey line across the content panel at y; y moves past it.
    void AddSeparator(int& y);
    // Builds the tooltip from the lines and shows it with its corner at (x, y),
    // moved left of / above the point when it would leave the screen.
    void ShowAt(int x, int y);
    // One look at the pointer (the timer calls it every 50 ms).
    void CheckHover();
    // True while the pointer rests where no tooltip shows (the slow look).
    bool IsResting() const { return m_bResting; }

    static bool m_bShown;

    // State owners that build their own tooltip use
    int m_nTipWidth = 0, m_nTipHeight = 0;
    CGeneralSubWindow2 m_ContentPanel;  // holds the row labels
    std::list<std::unique_ptr<CBCButton>> m_Labels;
    CString m_strClassName = L"QelTooltip";
    COLORREF m_crTipBackground = RGB(255, 255, 225);
    CWnd* m_pHoverWnd = nullptr;
    CPoint m_ptLastCursor;
    double m_dLastMoveTime = 0;
    std::list<std::unique_ptr<CBCTooltip2Item>> m_Lines;

    // The colour text of `colour` is drawn in on the tip: one too close to
    // the pale background (lines made for the dark panels) is darkened,
    // keeping its hue.
    COLORREF ReadableTextColour(COLORREF colour) const;
    // Creates one row label in the content panel.
    CBCButton* AddLabel(const CString& text, const CRect& rect, COLORREF background);

protected:
    // Back to the 50 ms look after a rest with nothing to show.
    void WatchClosely();
    bool m_bResting = false;

    void OnTimer(uintptr_t id) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    static CBCTooltip2* s_pInstance;
    std::map<CWnd*, CString> m_TextMap;
    std::map<CWnd*, CBCTooltip2Owner*> m_OwnerMap;
};

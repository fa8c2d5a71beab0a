// CSpinButtonCtrl: the up-down control. Two arrows (up/down, or left/right
// with UDS_HORZ) that move a position within a range; held down, they repeat
// and speed up by the acceleration table. With UDS_SETBUDDYINT the buddy
// window (an edit) shows the position as an integer, and a step first takes
// what the buddy holds, typed or not; when an edit buddy loses the focus the
// typed number is taken the same way. Every step that moves the position asks the parent
// (UDN_DELTAPOS, which may refuse it) and then tells it (WM_VSCROLL or
// WM_HSCROLL with SB_THUMBPOSITION); letting go sends SB_ENDSCROLL.
#pragma once

#include <vector>

#include "platform/gui/Wnd.h"

// Up-down styles
constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

// From an edit buddy losing the focus: the control takes the typed number
// (kept inside the range; text that is no number gives the position back)
// and tells the parent as a step does.
constexpr UINT UDM_TAKEBUDDYTEXT = 0x0400 + 120;

// Sent to the parent before a step (WM_NOTIFY, NMUPDOWN); nonzero refuses it.
constexpr UINT UDN_DELTAPOS = 0u - 722u;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;    // the position before the step
    int iDelta = 0;  // the step asked for
};

// After nSec seconds held, each repeat moves by nInc.
struct UDACCEL {
    UINT nSec = 0;
    UINT nInc = 1;
};

class CSpinButtonCtrl : public CWnd {
public:
    CSpinButtonCtrl();
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    // Buddy: the window that shows the position (UDS_SETBUDDYINT). With
    // UDS_ALIGNRIGHT or UDS_ALIGNLEFT the control moves beside it, taking its
    // own width off the buddy's. Returns the previous buddy.
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;

    // Range: the up (right) arrow moves towards upper, which may be below lower.
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;

    // Position, kept inside the range; returns the previous one. Setting it
    // updates the buddy's text (one change when the text differs).
    int SetPos(int pos) { return SetPos32(pos); }
    int SetPos32(int pos);
    // The position; with UDS_SETBUDDYINT, what the buddy holds when it reads
    // as a number (kept inside the range).
    int GetPos() const { return GetPos32(); }
    int GetPos32() const;

    // Acceleration (default: 1 from the start, 5 after 2 s, 20 after 5 s).
    BOOL SetAccel(int count, const UDACCEL* accel);
    UINT GetAccel(int count, UDACCEL* accel) const;

    // With UDS_ARROWKEYS, Up and Down pressed in the buddy step like the
    // arrows (one step each, no acceleration). The buddy's dialog offers its
    // key messages here from PreTranslateMessage; true when one was taken.
    BOOL TranslateBuddyKey(const MSG* msg);

    // Repeat timing while an arrow is held.
    static constexpr UINT kFirstRepeatMs = 500;
    static constexpr UINT kRepeatMs = 100;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

private:
    enum class Arrow { None, Up, Down };
    Arrow ArrowAt(CPoint point) const;
    CRect ArrowRect(Arrow arrow) const;
    int Increment() const;  // for how long the arrow has been held
    void Step(Arrow arrow);
    void KeyStep(UINT key);
    void UpdateBuddy();
    void TakeBuddyText();
    bool ReadBuddy(int& value) const;
    void Release();
    void Align();

    HWND m_buddy = nullptr;
    int m_lower = 0, m_upper = 100;
    int m_pos = 0;
    std::vector<UDACCEL> m_accel;
    Arrow m_held = Arrow::None;  // arrow the left button went down on
    bool m_pressedLook = false;  // the pointer is over the held arrow
    uint32_t m_heldSince = 0;    // clock when the arrow went down
};

/*
 * A timer drives the tooltip: CheckHover compares the pointer and the window under it with the
 * last look, and after a rest looks the window up in two maps, texts first and then owners. The
 * answer goes through AddLine into m_Lines, and ShowAt measures those lines and turns them into
 * labels. The maps hold plain pointers, so a window or owner must be unregistered before it goes
 * away.
 */
#include "toolkit/BCTooltip2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gui/DC.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCButton.h"
#include "toolkit/EditBoxPopup.h"

CBCTooltip2* CBCTooltip2::s_pInstance = nullptr;
bool CBCTooltip2::m_bShown = false;

namespace {
constexpr uintptr_t kHoverTimer = 10;
constexpr UINT kHoverPeriod = 50;
constexpr int kRestMs = 500;
// Resting over a window with no tooltip, the pointer is looked at this often;
// moves over windows with one are relayed and bring the fast look back.
constexpr UINT kRestingPeriod = 500;
constexpr UINT kLabelId = 0xFFFF;

double NowSeconds() { return qel::gui::GetTickCount() / 1000.0; }
}  // namespace

CBCTooltip2::CBCTooltip2() {
    s_pInstance = this;
    g_pBCTooltip2 = this;
}

CBCTooltip2::~CBCTooltip2() {
    ClearItems();
    if (m_hWnd) DestroyWindow();
    // Cleared only if they still point here, so destroying an older instance leaves a newer one in
    // place.
    if (s_pInstance == this) s_pInstance = nullptr;
    if (g_pBCTooltip2 == this) g_pBCTooltip2 = nullptr;
    m_bShown = false;
}

BOOL CBCTooltip2::Create(CWnd* parent) {
    m_nTipWidth = m_nTipHeight = 0;
    if (!CreateEx(0, m_strClassName, L"", WS_POPUP, CRect(0, 0, 0, 0), parent, 0)) return FALSE;
    m_ContentPanel.m_crBackground = m_crTipBackground;
    m_ContentPanel.Create(CRect(1, 1, 97, 47), this);
    SetTimer(kHoverTimer, kHoverPeriod);
    return TRUE;
}

// ---- registration ----

void CBCTooltip2::SetTooltipText(CWnd* wnd, const CString& text) {
    // Leaves a window in one map at most; otherwise CheckHover would let an old text win over a
    // new owner.
    RemoveWindow(wnd);
    m_TextMap[wnd] = text;
    WatchClosely();
}

void CBCTooltip2::SetTooltipOwner(CWnd* wnd, CBCTooltip2Owner* owner) {
    RemoveWindow(wnd);
    m_OwnerMap[wnd] = owner;
    WatchClosely();
}

void CBCTooltip2::WatchClosely() {
    // Setting the timer anew on each mouse move would keep putting off the next look, so only a
    // resting timer is changed.
    if (!m_bResting) return;
    m_bResting = false;
    if (m_hWnd) SetTimer(kHoverTimer, kHoverPeriod);
}

void CBCTooltip2::RemoveWindow(CWnd* wnd) {
    m_TextMap.erase(wnd);
    m_OwnerMap.erase(wnd);
}

void CBCTooltip2::RelayEvent(const MSG* msg) {
    switch (msg->message) {
        case WM_MOUSEMOVE:
            // CheckHover records m_ptLastCursor, so a move message repeated for a still pointer
            // does not hide the tooltip.
            if (msg->pt != m_ptLastCursor) {
                Hide();
                WatchClosely();
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            Hide();
            WatchClosely();
            break;
        default: break;
    }
}

// ---- building ----

void CBCTooltip2::Hide() {
    m_bShown = false;
    // Counts as a move, so after a press or a change of window the tooltip needs another full rest
    // to appear.
    m_dLastMoveTime = NowSeconds();
    if (m_hWnd) ShowWindow(SW_HIDE);
}

void CBCTooltip2::ClearItems() {
    m_Labels.clear();  // each label's window goes with it
    m_Lines.clear();
}

void CBCTooltip2::AddLine(const CString& text) {
    auto line = std::make_unique<CBCTooltip2Item>();
    line->m_strText = text;
    m_Lines.push_back(std::move(line));
}

// m_Labels owns the button; the returned pointer is good until ClearItems.
CBCButton* CBCTooltip2::AddLabel(const CString& text, const CRect& rect, COLORREF background) {
    auto label = std::make_unique<CBCButton>();
    label->Create(text, WS_CHILD | WS_VISIBLE, rect, &m_ContentPanel, kLabelId);
    label->m_nPressedOffsetX = label->m_nPressedOffsetY = 0;
    label->m_crHoverText = RGB(0, 0, 0);
    label->m_bUseHoverText = TRUE;
    label->m_crBackground = background;
    m_Labels.push_back(std::move(label));
    return m_Labels.back().get();
}

COLORREF CBCTooltip2::ReadableTextColour(COLORREF colour) const {
    auto luma = [](COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; };
    // Against the default background, whose brightness is 251, a colour of up to 131 is kept; grey
    // 200 is too close and becomes 70, each channel scaled alike.
    if (std::abs(luma(colour) - luma(m_crTipBackground)) >= 120) return colour;
    auto dark = [](int channel) { return static_cast<BYTE>(channel * 35 / 100); };
    return RGB(dark(GetRValue(colour)), dark(GetGValue(colour)), dark(GetBValue(colour)));
}

void CBCTooltip2::AddSeparator(int& y) {
    AddLabel(L"", CRect(0, y, 1000, y + 1), RGB(200, 200, 200));
    ++y;
}

void CBCTooltip2::ShowAt(int x, int y) {
    // Labels are appended below, so ClearItems must have run since the last build or the old rows
    // would stay.
    if (!m_hWnd || GetCapture() || CEditBoxPopup::m_bOpen || m_Lines.empty()) return;
    m_bShown = true;
    int width = 0, height = 0;
    for (auto& line : m_Lines) {
        CSize size = GetTextSize(line->m_strText, 1000, nullptr);
        line->m_nWidth = size.cx;
        line->m_nRowHeight = size.cy + 2;
        width = std::max(width, size.cx + 9);
        height += line->m_nRowHeight;
    }
    // Lines measuring 60 x 13 and 100 x 13 give a width of 109 and a height of 30. The window then
    // becomes 110 x 32 and the panel 108 x 30, leaving one pixel all round for the frame drawn in
    // OnPaint.
    m_nTipWidth = width;
    m_nTipHeight = height;
    int top = 0;
    for (auto& line : m_Lines) {
        CBCButton* label = AddLabel(line->m_strText, CRect(0, top, m_nTipWidth - 1, top + line->m_nRowHeight),
                                    m_crTipBackground);
        label->m_nCaptionX = 4;
        label->m_nCaptionY = 1;
        top += line->m_nRowHeight;
    }
    const CSize screen = qel::gui::GetScreenSize();
    if (x + m_nTipWidth > screen.cx) x -= m_nTipWidth;
    if (y + m_nTipHeight > screen.cy) y -= m_nTipHeight;
    SetWindowPos(&wndTop, x, y, m_nTipWidth + 1, m_nTipHeight + 2, 0);
    m_ContentPanel.SetWindowPos(nullptr, 0, 0, m_nTipWidth - 1, m_nTipHeight, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(SW_SHOW);
}

// ---- the pointer ----

void CBCTooltip2::CheckHover() {
    CPoint cursor;
    GetCursorPos(&cursor);
    const bool moved = cursor != m_ptLastCursor;
    m_ptLastCursor = cursor;
    CWnd* under = WindowFromPoint(cursor);
    // The tooltip itself never counts as the window under the pointer.
    if (under && (under == this || IsChild(under))) under = m_pHoverWnd;
    if (under != m_pHoverWnd) {
        Hide();
        m_pHoverWnd = under;
        WatchClosely();
        return;
    }
    const double now = NowSeconds();
    if (moved) {
        m_dLastMoveTime = now;
        WatchClosely();
    }
    if (m_bShown) {
        if (moved) Hide();
        // Hide has cleared m_bShown if the pointer moved; a tooltip still shown is left as it is.
        if (m_bShown) return;
    }
    // Rounding keeps a rest of exactly 500 ms from falling short as 499.999 in floating point.
    if (moved || std::llround((now - m_dLastMoveTime) * 1000.0) < kRestMs) return;
    ClearItems();
    int offsetX = 0, offsetY = 20;
    if (auto it = m_TextMap.find(under); it != m_TextMap.end() && !it->second.IsEmpty()) {
        AddLine(it->second);
        ShowAt(cursor.x + offsetX, cursor.y + offsetY);
        return;
    }
    auto owned = m_OwnerMap.find(under);
    if (owned == m_OwnerMap.end() || !owned->second) {
        // Nothing to show here: look at the pointer seldom until it moves.
        if (!m_bResting && m_hWnd) SetTimer(kHoverTimer, kRestingPeriod);
        m_bResting = true;
        return;
    }
    CBCTooltip2Owner* owner = owned->second;
    if (!owner->m_bCustomTooltip) {
        offsetX = owner->m_nTooltipOffsetX;
        offsetY = owner->m_nTooltipOffsetY;
        CString text = owner->GetTooltipText();
        if (!text.IsEmpty()) AddLine(text);
    }
    // The owner may have switched to its own tooltip while answering.
    if (owner->m_bCustomTooltip) {
        // Unless the owner's code gets m_bShown set, as ShowAt does, it is called again at each
        // look while the pointer rests.
        owner->ShowCustomTooltip(under, cursor.x, cursor.y);
        return;
    }
    // With no line added ShowAt returns at once and m_bShown stays false, so an owner giving empty
    // text is asked again at each look.
    ShowAt(cursor.x + offsetX, cursor.y + offsetY);
}

void CBCTooltip2::OnTimer(uintptr_t id) {
    if (id == kHoverTimer) CheckHover();
    else CWnd::OnTimer(id);
}

// ---- painting ----

BOOL CBCTooltip2::OnEraseBkgnd(CDC*) { return TRUE; }

void CBCTooltip2::OnPaint() {
    CPaintDC dc(this);
    CRect r(0, 0, m_nTipWidth + 1, m_nTipHeight + 2);
    dc.FillSolidRect(r, m_crTipBackground);
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(r, &black);
}

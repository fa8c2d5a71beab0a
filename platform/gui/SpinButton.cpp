/*
 * Runs a two-arrow control that moves a number through a range and keeps the text of a linked
 * window, the buddy, in step with it. Mouse presses, timer ticks and arrow keys all end in Step,
 * which reads the buddy, asks the parent, limits the result, writes the text back and reports the
 * move. With UDS_SETBUDDYINT the buddy's text takes precedence over m_pos whenever it reads as a
 * number. A hold lives in m_held from button down until Release. Messages to the parent or buddy
 * can run code that ends the hold or destroys the window, so the state is tested again after them.
 */
#include "platform/gui/SpinButton.h"

#include <algorithm>
#include <string>

#include "platform/gui/DC.h"
#include "platform/gui/Edit.h"
#include "platform/gui/WindowSystem.h"

namespace {

// SetTimer with the same id replaces the running timer, so the first long wait and the later short
// ones share this one.
constexpr uintptr_t kRepeatTimer = 1;

// Works on the magnitude in 64 bits, because the lowest int has no positive counterpart in 32.
// Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567 and then 1,234,567.
std::wstring IntegerText(int value, bool thousands) {
    std::wstring digits = std::to_wstring(value < 0 ? -static_cast<long long>(value) : value);
    if (thousands)
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), L",");
    return value < 0 ? L"-" + digits : digits;
}

}  // namespace

// The default table is already in ascending order of nSec, which Increment relies on.
CSpinButtonCtrl::CSpinButtonCtrl() : m_accel{{0, 1}, {2, 5}, {5, 20}} {}

BOOL CSpinButtonCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"msctls_updown32", L"", style | WS_CHILD, rect, parent, id);
}

// The old edit is unlinked before the new one is linked; in the other order, setting the same edit
// again would leave it without its spin control. Null removes the buddy, and Align and UpdateBuddy
// then do nothing.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    CWnd* old = GetBuddy();
    if (auto* edit = dynamic_cast<CEdit*>(old)) edit->SetBuddySpin(nullptr);
    m_buddy = buddy ? buddy->GetSafeHwnd() : nullptr;
    if (auto* edit = dynamic_cast<CEdit*>(buddy)) edit->SetBuddySpin(this);
    Align();
    UpdateBuddy();
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle(m_buddy); }

// The ends are stored as given, since their order sets the direction of the arrows; clamping
// therefore needs min and max. Only m_pos is adjusted here, the buddy's text is not rewritten.
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

// The old position is read before the text is replaced, so a number typed into the buddy is what
// the caller gets back.
int CSpinButtonCtrl::SetPos32(int pos) {
    int old = GetPos32();
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    UpdateBuddy();
    return old;
}

int CSpinButtonCtrl::GetPos32() const {
    int value;
    if (ReadBuddy(value)) return std::clamp(value, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    return m_pos;
}

// Increment lets the last entry that applies win, so the table must be sorted by nSec. The stable
// sort keeps the caller's order among equal times, and the later of them takes effect. An empty or
// null table is refused and the current one stays.
BOOL CSpinButtonCtrl::SetAccel(int count, const UDACCEL* accel) {
    if (count <= 0 || !accel) return FALSE;
    m_accel.assign(accel, accel + count);
    std::stable_sort(m_accel.begin(), m_accel.end(), [](const UDACCEL& a, const UDACCEL& b) { return a.nSec < b.nSec; });
    return TRUE;
}

// Copies at most count entries but returns the full table size, so a call with a null pointer
// tells how much room is needed.
UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* accel) const {
    if (accel)
        for (int i = 0; i < count && i < static_cast<int>(m_accel.size()); ++i) accel[i] = m_accel[static_cast<size_t>(i)];
    return static_cast<UINT>(m_accel.size());
}

// Returns false, leaving value untouched, when there is no buddy, the style is missing or the text
// is no int. Commas and spaces are dropped first, so the output of IntegerText reads back:
// "-1,234" gives -1234.
bool CSpinButtonCtrl::ReadBuddy(int& value) const {
    CWnd* buddy = GetBuddy();
    if (!buddy || !(GetStyle() & UDS_SETBUDDYINT)) return false;
    std::wstring text;
    for (wchar_t c : std::wstring(buddy->WindowText().GetString()))
        if (c != L',' && c != L' ') text += c;
    // The longest int, -2147483648, has 11 characters. The limit also keeps the 64-bit sum below
    // from overflowing before the range test.
    if (text.empty() || text.size() > 11) return false;
    size_t i = text[0] == L'-' ? 1 : 0;
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        v = v * 10 + (text[i] - L'0');
    }
    if (text[0] == L'-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Text that already matches is left alone, so the buddy gets no needless WM_SETTEXT.
void CSpinButtonCtrl::UpdateBuddy() {
    CWnd* buddy = GetBuddy();
    if (!buddy || !(GetStyle() & UDS_SETBUDDYINT)) return;
    std::wstring text = IntegerText(m_pos, !(GetStyle() & UDS_NOTHOUSANDS));
    // Through the message, so an edit buddy sets its text its own way (and tells its parent).
    if (buddy->WindowText() != CString(text.c_str()))
        buddy->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CSpinButtonCtrl::TakeBuddyText() {
    CWnd* buddy = GetBuddy();
    // A read-only field or a disabled control holds what the program put there.
    if (!buddy || !(GetStyle() & UDS_SETBUDDYINT) || !IsWindowEnabled() || (buddy->GetStyle() & ES_READONLY)) return;
    int value;
    // Text that is no number falls back to m_pos, and UpdateBuddy then puts the old number back.
    // The text is also rewritten when the value is unchanged, so a typed 1234 becomes 1,234 unless
    // UDS_NOTHOUSANDS is set.
    const int next = ReadBuddy(value) ? std::clamp(value, std::min(m_lower, m_upper), std::max(m_lower, m_upper)) : m_pos;
    const bool moved = next != m_pos;
    m_pos = next;
    UpdateBuddy();
    CWnd* parent = GetParent();
    // Setting the text can run other handlers, so the window is tested again before its handle is
    // sent.
    if (moved && parent && m_hWnd)
        parent->SendMessage((GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, m_pos),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

// Does nothing unless an align style is set and both windows share a parent, because MoveWindow
// gets both rectangles in that parent's client coordinates. With a buddy from 10 to 110 and a
// control 16 wide, UDS_ALIGNRIGHT leaves the buddy 84 wide and puts the control at 94.
void CSpinButtonCtrl::Align() {
    CWnd* buddy = GetBuddy();
    DWORD side = GetStyle() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT);
    if (!buddy || !side || buddy->GetParent() != GetParent()) return;
    CRect b, own;
    buddy->GetWindowRect(&b);
    GetWindowRect(&own);
    if (CWnd* parent = GetParent()) {
        parent->ScreenToClient(&b);
    }
    int width = own.Width();
    if (side & UDS_ALIGNRIGHT) {
        buddy->MoveWindow(b.left, b.top, std::max(0, b.Width() - width), b.Height());
        MoveWindow(b.right - width, b.top, width, b.Height());
    } else {
        buddy->MoveWindow(b.left + width, b.top, std::max(0, b.Width() - width), b.Height());
        MoveWindow(b.left, b.top, width, b.Height());
    }
}

// Up is the right half when horizontal and the top half otherwise. The halves meet at mid without
// overlapping, and the second one takes the odd pixel: a height of 17 gives 8 rows to Up and 9 to
// Down.
CRect CSpinButtonCtrl::ArrowRect(Arrow arrow) const {
    CRect r;
    GetClientRect(&r);
    if (GetStyle() & UDS_HORZ) {
        int mid = r.Width() / 2;
        return arrow == Arrow::Up ? CRect(mid, 0, r.right, r.bottom) : CRect(0, 0, mid, r.bottom);
    }
    int mid = r.Height() / 2;
    return arrow == Arrow::Up ? CRect(0, 0, r.right, mid) : CRect(0, mid, r.right, r.bottom);
}

CSpinButtonCtrl::Arrow CSpinButtonCtrl::ArrowAt(CPoint point) const {
    if (ArrowRect(Arrow::Up).PtInRect(point)) return Arrow::Up;
    if (ArrowRect(Arrow::Down).PtInRect(point)) return Arrow::Down;
    return Arrow::None;
}

int CSpinButtonCtrl::Increment() const {
    // The unsigned difference stays right when the tick counter wraps around.
    uint32_t heldMs = qel::gui::GetTickCount() - m_heldSince;
    int inc = 1;
    // The last entry whose time has passed wins. With the default table, 3000 ms held passes 0 and
    // 2000 but not 5000, so the step is 5. An nInc of 0 is raised to 1 below.
    for (const UDACCEL& a : m_accel)
        if (static_cast<uint64_t>(a.nSec) * 1000 <= heldMs) inc = static_cast<int>(a.nInc);
    return std::max(inc, 1);
}

void CSpinButtonCtrl::Step(Arrow arrow) {
    int value;
    const int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    if (ReadBuddy(value)) m_pos = std::clamp(value, lo, hi);  // a typed value is where the step starts
    int delta = Increment();
    // Up moves towards m_upper even when that is the smaller end: with lower 100 and upper 0, Up
    // gives a negative step.
    if ((arrow == Arrow::Up) != (m_upper >= m_lower)) delta = -delta;

    NMUPDOWN nm;
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID());
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = m_pos;
    nm.iDelta = delta;
    CWnd* parent = GetParent();
    // A nonzero answer stops the step before anything moves. Otherwise iDelta is read back from
    // nm, so the parent can also change the size of the step.
    if (parent && parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
    if (!m_hWnd) return;

    // The sum is taken in 64 bits so that a position near the int limits cannot overflow. Wrapping
    // needs the position to be at the end already: in 0 to 100 with UDS_WRAP, a step of 5 from 98
    // stops at 100, and the next one goes to 0.
    long long next = static_cast<long long>(m_pos) + nm.iDelta;
    if (next > hi) next = (GetStyle() & UDS_WRAP) && m_pos == hi ? lo : hi;
    if (next < lo) next = (GetStyle() & UDS_WRAP) && m_pos == lo ? hi : lo;
    if (next == m_pos) {
        UpdateBuddy();  // a typed value outside the range shows where it was held
        return;
    }
    m_pos = static_cast<int>(next);
    UpdateBuddy();
    if (parent && m_hWnd)
        parent->SendMessage((GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, m_pos),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void CSpinButtonCtrl::Release() {
    if (m_held == Arrow::None) return;
    // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds no hold
    // and SB_ENDSCROLL goes out once.
    m_held = Arrow::None;
    m_pressedLook = false;
    KillTimer(kRepeatTimer);
    Invalidate();
    if (GetCapture() == this) ReleaseCapture();
    if (CWnd* parent = GetParent())
        parent->SendMessage((GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, m_pos),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CSpinButtonCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click and has to step like the
        // first.
        case WM_LBUTTONDBLCLK: {
            Arrow arrow = ArrowAt(pt);
            if (arrow == Arrow::None || m_held != Arrow::None) return 0;
            m_held = arrow;
            m_pressedLook = true;
            m_heldSince = qel::gui::GetTickCount();
            SetCapture();
            Invalidate();
            Step(arrow);
            // Step calls into the parent, which may have ended the hold or destroyed the window;
            // the timer starts only if neither happened.
            if (m_hWnd && m_held != Arrow::None) SetTimer(kRepeatTimer, kFirstRepeatMs);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_held != Arrow::None) {
                // Leaving the arrow pauses the repeat without ending the hold. m_heldSince is
                // kept, so time spent away still counts towards the acceleration.
                bool over = ArrowAt(pt) == m_held;
                if (over != m_pressedLook) {
                    m_pressedLook = over;
                    Invalidate();
                }
            }
            return 0;
        case WM_TIMER:
            if (wParam != kRepeatTimer) break;
            // Repeats only while the pointer stays on the arrow it pressed.
            if (m_held != Arrow::None && m_pressedLook) Step(m_held);
            // Armed again on each tick, which takes the interval from kFirstRepeatMs to kRepeatMs
            // after the first one.
            if (m_hWnd && m_held != Arrow::None) SetTimer(kRepeatTimer, kRepeatMs);
            return 0;
        case WM_LBUTTONUP: Release(); return 0;
        case WM_KEYDOWN:
            if (GetStyle() & UDS_ARROWKEYS) KeyStep(static_cast<UINT>(wParam));
            return 0;
        case WM_CAPTURECHANGED:
            // lParam is the window gaining the capture; losing it to another window ends the hold
            // as a button release would.
            if (m_held != Arrow::None && reinterpret_cast<HWND>(lParam) != m_hWnd) Release();
            return 0;
        case WM_CANCELMODE: Release(); return 0;
        case UDM_TAKEBUDDYTEXT: TakeBuddyText(); return 0;
        case WM_ENABLE:
            if (!wParam) Release();
            Invalidate();
            return 0;
        default: break;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CSpinButtonCtrl::KeyStep(UINT key) {
    // A key is ignored during a mouse hold, since resetting m_heldSince would restart that hold's
    // acceleration.
    if ((key != VK_UP && key != VK_DOWN) || m_held != Arrow::None) return;
    m_heldSince = qel::gui::GetTickCount();  // a key press takes the first step size
    Step(key == VK_UP ? Arrow::Up : Arrow::Down);
}

// Takes only key presses aimed at the buddy itself. During a mouse hold the key is still consumed,
// although KeyStep makes no step.
BOOL CSpinButtonCtrl::TranslateBuddyKey(const MSG* msg) {
    if (!msg || !m_hWnd || !m_buddy || msg->message != WM_KEYDOWN || msg->hwnd != m_buddy) return FALSE;
    if (!(GetStyle() & UDS_ARROWKEYS) || !IsWindowEnabled()) return FALSE;
    if (msg->wParam != VK_UP && msg->wParam != VK_DOWN) return FALSE;
    KeyStep(static_cast<UINT>(msg->wParam));
    return TRUE;
}

void CSpinButtonCtrl::OnPaint() {
    CPaintDC dc(this);
    const bool enabled = IsWindowEnabled();
    const bool horizontal = (GetStyle() & UDS_HORZ) != 0;
    for (Arrow arrow : {Arrow::Up, Arrow::Down}) {
        CRect r = ArrowRect(arrow);
        const bool pressed = m_held == arrow && m_pressedLook;
        dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
        if (pressed) dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        else dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        // A small solid triangle, one pixel row (or column) at a time.
        const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        // A pressed arrow is drawn one pixel down and to the right, to go with the sunken edge.
        const int shift = pressed ? 1 : 0;
        const int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
        const int size = std::max(1, std::min(r.Width(), r.Height()) / 3);
        // Row i is 2 * i + 1 pixels long, so a size of 3 gives 1, 3 and 5. The tip lies at the top
        // for Up and at the bottom for Down, or at the right and left when horizontal.
        for (int i = 0; i < size; ++i) {
            // i = 0 is the tip
            if (horizontal) {
                int x = arrow == Arrow::Up ? cx + size / 2 - i : cx - size / 2 + i;
                dc.FillSolidRect(x, cy - i, 1, 2 * i + 1, ink);
            } else {
                int y = arrow == Arrow::Up ? cy - size / 2 + i : cy + size / 2 - i;
                dc.FillSolidRect(cx - i, y, 2 * i + 1, 1, ink);
            }
        }
    }
}

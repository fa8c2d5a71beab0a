/*
 * Turns a position within a range into a painted fill width. SetRange and SetPos keep the position
 * inside the range and ask for a repaint once the window exists, so both may be called before
 * Create. OnPaint takes its width from FilledWidth, which also decides between the continuous and
 * the block fill.
 */
#include "platform/gui/ProgressBar.h"

#include <algorithm>

#include "platform/gui/DC.h"

BOOL CProgressCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"msctls_progress32", L"", style | WS_CHILD, rect, parent, id);
}

void CProgressCtrl::SetRange(int lower, int upper) {
    // An upper end below the lower one collapses the range to a single value, which FilledWidth
    // shows as empty.
    m_lower = lower;
    m_upper = std::max(lower, upper);
    m_pos = std::clamp(m_pos, m_lower, m_upper);
    if (m_hWnd) Invalidate();
}

int CProgressCtrl::SetPos(int pos) {
    int old = m_pos;
    m_pos = std::clamp(pos, m_lower, m_upper);
    if (m_hWnd && m_pos != old) Invalidate();
    return old;
}

int CProgressCtrl::FilledWidth() const {
    if (!m_hWnd || m_upper == m_lower) return 0;
    CRect r;
    GetClientRect(&r);
    int inner = std::max(0, r.Width() - 2);
    // The product is widened so that large ranges do not overflow. A client 102 wide and 20 high
    // at 50 of 0..100 gives 100 * 50 / 100 = 50 pixels; in blocks of 12 + 2 that rounds down to
    // 42.
    int width = static_cast<int>(static_cast<long long>(inner) * (m_pos - m_lower) / (m_upper - m_lower));
    if (GetStyle() & PBS_SMOOTH) return width;
    // Whole blocks only, as the segmented bar shows them.
    int block = std::max(1, (r.Height() - 2) * 2 / 3) + 2;
    return width / block * block;
}

void CProgressCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inside = r;
    inside.DeflateRect(1, 1);
    dc.FillSolidRect(inside, GetSysColor(COLOR_BTNFACE));
    int filled = FilledWidth();
    if (filled <= 0) return;
    if (GetStyle() & PBS_SMOOTH) {
        dc.FillSolidRect(CRect(inside.left, inside.top, inside.left + filled, inside.bottom), GetSysColor(COLOR_HIGHLIGHT));
        return;
    }
    // Must match the block size in FilledWidth, or the last block would be cut or one too many
    // drawn.
    int block = std::max(1, inside.Height() * 2 / 3);
    for (int x = inside.left; x < inside.left + filled; x += block + 2)
        dc.FillSolidRect(CRect(x, inside.top + 1, std::min(x + block, inside.right), inside.bottom - 1),
                         GetSysColor(COLOR_HIGHLIGHT));
}

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar lets the pointer through to what lies beneath.
    if (message == WM_NCHITTEST) return -1;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

/*
 * Draws a tab's outline with five labels that are children of the caller's window. Create makes
 * them at provisional places and keeps the row's limits, from which SetTabPosition works out each
 * label's rectangle. Pieces without a window are skipped when placing, showing and redrawing.
 */
#include "toolkit/TabOutline.h"

#include <algorithm>

#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

CTabOutline::~CTabOutline() {
    for (CBCStatic2* piece : m_pieces)
        if (piece->m_hWnd) piece->DestroyWindow();
}

BOOL CTabOutline::Create(int left, int right, int top, CWnd* parent) {
    m_nLeft = left;
    m_nRight = right;
    m_nTop = top;
    const DWORD style = WS_CHILD | WS_VISIBLE;
    const CRect line(left, top + 39, right, top + 40), edge(left, top, left + 5, top + 39);
    BOOL ok = TRUE;
    // The three lines all start as the full base line. A failure is collected in ok, and the
    // remaining pieces are still created.
    for (CBCStatic2* piece : {&m_LeftBase, &m_Top, &m_RightBase}) {
        ok &= piece->CreateStatic(L"", style, line, parent);
        piece->m_crBackground = RGB(100, 100, 100);
    }
    struct Edge {
        CBCStatic2* piece;
        const wchar_t* picture;
    } edges[] = {{&m_LeftEdge, L"Data\\Skins\\Default\\TabUpperLeft.bmp"},
                 {&m_RightEdge, L"Data\\Skins\\Default\\TabUpperRight.bmp"}};
    for (const Edge& e : edges) {
        ok &= e.piece->CreateStatic(L"", style, edge, parent);
        e.piece->m_crBackground = RGB(45, 255, 255);
        if (CMaskedBitmap* bmp = ToolkitPicture(e.picture)) e.piece->AddImage(bmp, 0, 0, kMagenta, FALSE);
    }
    return ok;
}

// For a row from 0 to 400 with top 10 and a tab from 100 to 180, the base lines lie at y 49, 100
// and 220 wide, the edges at x 100 and 175, and the top line at 105, 70 wide.
void CTabOutline::SetTabPosition(int a, int b) {
    struct Place {
        CBCStatic2* piece;
        int x, y, cx, cy;
    } places[] = {
        {&m_LeftBase, m_nLeft, m_nTop + 39, a - m_nLeft, 1},
        {&m_LeftEdge, a, m_nTop, 5, 39},
        {&m_Top, a + 5, m_nTop, b - a - 10, 1},
        {&m_RightEdge, b - 5, m_nTop, 5, 39},
        {&m_RightBase, b, m_nTop + 39, m_nRight - b, 1},
    };
    // A tab narrower than its edges, or outside the row, leaves a line empty
    // rather than giving it a negative width.
    for (const Place& p : places)
        if (p.piece->m_hWnd) p.piece->SetWindowPos(nullptr, p.x, p.y, std::max(p.cx, 0), p.cy, SWP_NOZORDER);
}

void CTabOutline::Show() {
    for (CBCStatic2* piece : m_pieces)
        if (piece->m_hWnd) piece->ShowWindow(SW_SHOW);
}

void CTabOutline::Redraw() {
    for (CBCStatic2* piece : m_pieces)
        if (piece->m_hWnd) piece->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

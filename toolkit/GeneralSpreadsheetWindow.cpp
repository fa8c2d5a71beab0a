/*
 * Builds a hidden grid of column header, row header and body, shares the client area out between
 * them and keeps their scroll positions in step. CreateSpreadsheet makes the panes, and Layout
 * sizes them then and at later resizes. The row header and the body report their scroll steps
 * here, and the handlers move the partner pane by the difference between the two positions.
 */
#include "toolkit/GeneralSpreadsheetWindow.h"

namespace {
constexpr COLORREF kDividerColour = 0xDCDCDC;
}

CGeneralSpreadsheetWindow::CGeneralSpreadsheetWindow() = default;

CGeneralSpreadsheetWindow::~CGeneralSpreadsheetWindow() {
    m_CellList1.clear();
    m_CellList2.clear();
    m_CellList3.clear();
}

BOOL CGeneralSpreadsheetWindow::CreateSpreadsheet(int left, int top, int right, int bottom, int h, int c,
                                                  CWnd* parent) {
    BOOL ok = CGeneralSubWindow2::Create(CRect(left, top, right, bottom), parent);
    if (!ok) return FALSE;
    ShowWindow(SW_HIDE);
    m_nHeaderHeight = h;
    m_nFirstColumnWidth = c;
    const int W = right - left, H = bottom - top;
    // Set before Create, because CreatePanel adds the scroll bar styles unless this flag is
    // already on.
    m_ColumnHeader.m_bNoScrollBars = true;
    m_ColumnHeader.Create(CRect(c + 1, 0, W - c, h), this);
    m_RowHeader.m_bNoScrollBars = true;
    m_RowHeader.Create(CRect(0, h + 1, c, H - h), this);
    m_RowHeader.m_pScrollListener = this;
    m_Body.Create(CRect(c + 1, h + 1, 100, 100), this);
    m_Body.m_pScrollListener = this;
    CreateRule(m_VerticalDivider, CRect(c, 0, c + 1, 2000), this, kDividerColour);
    CreateRule(m_HorizontalDivider, CRect(0, h, 2000, h + 1), this, kDividerColour);
    // The panes take their real sizes now rather than at the first resize.
    CRect client;
    GetClientRect(&client);
    Layout(SIZE_RESTORED, client.Width(), client.Height());
    return ok;
}

void CGeneralSpreadsheetWindow::OnSize(UINT type, int cx, int cy) { Layout(type, cx, cy); }

void CGeneralSpreadsheetWindow::Layout(UINT, int width, int height) {
    // A size message can arrive while the spreadsheet itself is being created, before the panes
    // exist.
    if (!m_Body.m_hWnd) return;
    const int h = m_nHeaderHeight, c = m_nFirstColumnWidth;
    struct Pane {
        CGeneralSubWindow2& pane;
        int w, h;
    };
    // With a 500 x 300 client, c = 80 and h = 20, the column header gets 419 x 20, the row header
    // 80 x 279 and the body 419 x 279; the pixel taken off is the divider's.
    for (Pane p : {Pane{m_ColumnHeader, width - c - 1, h}, Pane{m_RowHeader, c, height - h - 1},
                   Pane{m_Body, width - c - 1, height - h - 1}}) {
        p.pane.SetWindowPos(nullptr, 0, 0, p.w, p.h, SWP_NOMOVE | SWP_NOZORDER);
        p.pane.OnViewSizeChanged(p.w, p.h);
        p.pane.ScrollBy(0, 0);
    }
}

void CGeneralSpreadsheetWindow::SubWindowScrolledVertically(CGeneralSubWindow* sender) {
    // The partner's own report comes back here, but by then the positions agree, so the next step
    // is 0 and nobody is told again.
    if (sender == &m_RowHeader) m_Body.ScrollBy(0, m_RowHeader.m_nScrollY - m_Body.m_nScrollY);
    else if (sender == &m_Body) m_RowHeader.ScrollBy(0, m_Body.m_nScrollY - m_RowHeader.m_nScrollY);
}

void CGeneralSpreadsheetWindow::SubWindowScrolledHorizontally(CGeneralSubWindow* sender) {
    if (sender == &m_ColumnHeader) m_Body.ScrollBy(m_ColumnHeader.m_nScrollX - m_Body.m_nScrollX, 0);
    else if (sender == &m_Body) m_ColumnHeader.ScrollBy(m_Body.m_nScrollX - m_ColumnHeader.m_nScrollX, 0);
}

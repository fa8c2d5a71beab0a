// CGeneralSpreadsheetWindow: a grid panel with a frozen header row and first
// column. The body and the row header scroll together vertically, the body
// and the column header horizontally. Its users fill the panes and keep
// their cells in the three lists; the spreadsheet never reads them.
#pragma once

#include <vector>

#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PanelRule.h"

class CBCButton;

class CGeneralSpreadsheetWindow : public CGeneralSubWindow2, public CGeneralSubWindowParent {
public:
    CGeneralSpreadsheetWindow();
    ~CGeneralSpreadsheetWindow() override;

    // Creates the (hidden) spreadsheet on the corners with its three panes and
    // two dividers; the caller shows it once the panes are filled.
    BOOL CreateSpreadsheet(int left, int top, int right, int bottom, int headerHeight, int firstColumnWidth,
                           CWnd* parent);
    // Sizes the panes to the spreadsheet's client size (width x height).
    virtual void Layout(UINT type, int width, int height);

    void SubWindowScrolledVertically(CGeneralSubWindow* sender) override;
    void SubWindowScrolledHorizontally(CGeneralSubWindow* sender) override;

    CGeneralSubWindow2 m_ColumnHeader;  // right of the corner, no bars
    CGeneralSubWindow2 m_RowHeader;     // below the corner, no bars
    CGeneralSubWindow2 m_Body;
    std::vector<CBCButton*> m_CellList1, m_CellList2, m_CellList3;  // not owned
    CBCStatic2 m_VerticalDivider, m_HorizontalDivider;
    int m_nHeaderHeight = 0;
    int m_nFirstColumnWidth = 0;

protected:
    void OnSize(UINT type, int cx, int cy) override;
};

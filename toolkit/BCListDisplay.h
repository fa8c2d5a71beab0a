// CBCListDisplay: a framed list panel: four grey edge lines, a header band
// of the caller's, and below it a scrolling list area that holds the item
// buttons. The panel owns the buttons in its item list.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PanelRule.h"

class CBCListDisplay : public CGeneralSubWindow2 {
public:
    ~CBCListDisplay() override;

    // The panel on the corners with a header band h high above the list area.
    BOOL CreateListDisplay(int left, int top, int right, int bottom, int headerHeight, CWnd* parent);
    virtual void Layout(UINT type, int width, int height);
    // Empties the list area's content and deletes every item button.
    void Clear();

    CGeneralSubWindow2 m_ListArea;
    std::vector<std::unique_ptr<CBCButton>> m_ItemList;  // buttons on the list area
    CBCStatic2 m_TopLine, m_BottomLine, m_LeftLine, m_RightLine;
    int m_nHeaderHeight = 0;

protected:
    void OnSize(UINT type, int cx, int cy) override;
};

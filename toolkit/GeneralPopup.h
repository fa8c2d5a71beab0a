// CGeneralPopup: a short vertical menu of text items that opens at a screen
// point, reports the item clicked to its owner (sent, so the owner reads the
// chosen caption and value while the popup still exists) and deletes itself.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/PopupWnd.h"

class CBCButton;

class CGeneralPopup : public CPopupWnd {
public:
    // Creates the hidden popup at (x, y), `width` wide. Create with new; it
    // deletes itself after its one report.
    CGeneralPopup(int x, int y, int width, CWnd* owner, int notifyId);
    ~CGeneralPopup() override;

    // Appends an item 22 pixels high; the last item added has the focus.
    void AddItem(const CString& caption, int value);
    // Sizes the popup to its items, keeps it on the screen and shows it.
    void Show();
    // An item button was clicked.
    virtual void OnItemCommand(UINT id);

    // The chosen item, valid while the owner handles WM_POPUP_CHOSEN.
    static CString m_strChosenText;
    static int m_nChosenValue;

    int m_nNextItemY = 3;
    int m_nNextItemId = 10000;
    std::vector<std::unique_ptr<CBCButton>> m_Items;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

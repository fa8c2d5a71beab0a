// The list popups: borderless modeless dialogs that open at a screen point,
// list items (an optional small picture and a caption each, separators
// between groups), scroll when taller than allowed, and post the chosen item
// to the window that opened them. The report comes after the popup is gone;
// the chosen item stays in the class's static members. CGeneralPopup3 adds
// disabled items and a flag telling that one is open. Create with new, add
// the items, call ShowAt once; the popup deletes itself.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/PopupWnd.h"

// One row of a list popup.
struct CPopupListItem {
    bool m_bEnabled = true;
    bool m_bSeparator = false;
    CString m_strImageFile;  // shown at the row's left; empty: none
    CString m_strItemText;
    int m_nValue = 0;
    int m_nValue2 = 0;
    CString m_strExtra;
};
using CGeneralPopup2Item = CPopupListItem;
using CGeneralPopup3Item = CPopupListItem;

// Where a list popup class keeps the chosen row (its static members).
struct CPopupListChoice {
    CString* text;
    CString* extra;
    int* value;
    int* value2;
    void Reset() const;
    void Store(const CBCButton& row) const;
};

// What the two list popups share.
class CPopupList : public CCustomDialog {
public:
    ~CPopupList() override;

    // Lays the rows out, creates the popup and shows it at (x, y), at most
    // `maxHeight` high (scrolling beyond), moved left of / above the point
    // when it would leave the screen.
    void ShowAt(int x, int y, int maxHeight, CWnd* owner, int notifyId);
    // Appends an item: picture file, caption, the two values and the extra
    // text reported when it is chosen.
    void AddItem(const CString& imageFile, const CString& caption, int value, int value2, const CString& extra);
    void AddSeparator();

    int m_nTextMargin = 29;  // x of the captions; also added to the text width
    int m_nWidth = 0;        // width of the rows' area
    int m_nItemHeight = 22;
    std::vector<std::unique_ptr<CPopupListItem>> m_Items;
    CWnd* m_pOwner = nullptr;
    int m_nNotifyId = 0;
    bool m_bIsXPOrLater = true;
    bool m_bFlatMenu = true;
    CGeneralWindow m_Frame;
    int m_nHeight = 0;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;

protected:
    explicit CPopupList(CWnd* owner);
    void AddRecord(bool enabled, const CString& imageFile, const CString& caption, int value, int value2,
                   const CString& extra);
    // Hooks of the two classes: their static members, row inset and flag.
    virtual CPopupListChoice Choice() const = 0;
    virtual int RowWidthInset() const = 0;
    virtual void OnShowing() {}

    void OnButtonGroupClicked(UINT id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnNcHitTest(CPoint screen) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void PostNcDestroy() override { delete this; }

private:
    // Posts the report once and closes the popup.
    void Report(UINT message);
    HWND m_hOwner = nullptr;
    bool m_bReported = false;
};

class CGeneralPopup2 : public CPopupList {
public:
    explicit CGeneralPopup2(CWnd* owner);
    static CString m_strChosenText;
    static CString m_strChosenExtra;
    static int m_nChosenValue;
    static int m_nChosenValue2;

protected:
    CPopupListChoice Choice() const override {
        return {&m_strChosenText, &m_strChosenExtra, &m_nChosenValue, &m_nChosenValue2};
    }
    int RowWidthInset() const override { return 3; }
};

class CGeneralPopup3 : public CPopupList {
public:
    explicit CGeneralPopup3(CWnd* owner);
    ~CGeneralPopup3() override;
    void AddDisabledItem(const CString& imageFile, const CString& caption, int value, int value2,
                         const CString& extra);

    static CString m_strChosenText;
    static CString m_strChosenExtra;
    static int m_nChosenValue;
    static int m_nChosenValue2;
    // True while a CGeneralPopup3 is shown.
    static bool m_bOpen;

protected:
    CPopupListChoice Choice() const override {
        return {&m_strChosenText, &m_strChosenExtra, &m_nChosenValue, &m_nChosenValue2};
    }
    int RowWidthInset() const override { return 4; }
    void OnShowing() override { m_bOpen = true; }
};

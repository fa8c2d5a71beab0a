// CStartingResourcesDialog ("Starting Resources"): each scenario player's
// starting money, iron, oil and food, one column per player; a click on a
// cell asks for the number. -1 means the rules set's own amount.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSpreadsheetWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CPlayer;

class CStartingResourcesDialog : public CCustomDialog {
public:
    static constexpr UINT kFirstCell = 10000;
    static constexpr int kHeaderHeight = 31, kHeaderWidth = 50, kColumnWidth = 60, kRowHeight = 25;

    explicit CStartingResourcesDialog(CWnd* parent = nullptr);
    ~CStartingResourcesDialog() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    // The player's field for a resource key ("Money", "Iron", "Oil", "Food").
    static int* ResourceField(CPlayer& player, const CString& key);
    CBCButton* FindCell(int player, const CString& key) const;
    CGeneralSpreadsheetWindow& GetSheet() { return m_Sheet; }

private:
    struct SCell {
        std::unique_ptr<CBCButton> button;
        int player = 0;
        CString key, caption;
    };
    CGeneralWindow m_wndFrame;
    CGeneralSpreadsheetWindow m_Sheet;
    CBCStatic2 m_lblNote;
    std::vector<std::unique_ptr<CBCButton>> m_Headers;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Flags;
    std::vector<SCell> m_Cells;
};

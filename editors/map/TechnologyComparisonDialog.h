// CTechnologyComparisonDialog ("Free Technology"): which technologies each
// scenario player owns from the start, one check cell per player and
// technology of the rules set, rows by display name. A click adds or removes
// the pair in the edited world at once.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSpreadsheetWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CTechnologyDesc;
class CUnitset;

class CTechnologyComparisonDialog : public CCustomDialog {
public:
    static constexpr UINT kFirstCell = 10000, kTechTree = 8404;
    static constexpr int kHeaderWidth = 180, kHeaderHeight = 31, kColumnWidth = 50, kRowHeight = 25;

    explicit CTechnologyComparisonDialog(CWnd* parent = nullptr);
    ~CTechnologyComparisonDialog() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    // The rules set's technologies by display name; equal names keep the
    // rules set's order.
    static std::vector<const CTechnologyDesc*> SortedTechnologies(const CUnitset& unitset);

    CBCButton* FindCell(int player, const CString& technology) const;
    // The technology names of the rows, top to bottom.
    const std::vector<CString>& GetRowNames() const { return m_RowNames; }
    int GetColumnCount() const { return m_nColumns; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct SCell {
        std::unique_ptr<CBCButton> button;
        int player = 0;
        CString technology;
    };
    void ShowCheck(CBCButton& cell, bool on);

    CGeneralWindow m_wndFrame;
    CGeneralSpreadsheetWindow m_Sheet;
    CBCButton m_btnTechTree;
    std::vector<std::unique_ptr<CBCButton>> m_Headers;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Flags;
    std::vector<SCell> m_Cells;
    std::vector<CString> m_RowNames;
    CMaskedBitmap m_bmpCheckOn, m_bmpCheckOff;
    int m_nColumns = 0;
};

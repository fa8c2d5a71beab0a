// CForeignRelationsDialog2 ("Foreign Relations"): the edited scenario's
// starting relations, one cell per ordered pair of players. A click offers
// War, Neutral or Alliance and sets the pair both ways; teammates change only
// through their teams.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSpreadsheetWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CForeignRelationsDialog2 : public CCustomDialog {
public:
    static constexpr UINT kFirstCell = 10000;
    static constexpr int kRelationPopupNotify = 1;

    explicit CForeignRelationsDialog2(CWnd* parent = nullptr);
    ~CForeignRelationsDialog2() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;
    LRESULT OnPopupResult(WPARAM notifyId);

    // The dialog's size for n players.
    static CSize SizeFor(int players);
    static CString RelationCaption(int state);
    static COLORREF RelationColour(int state);

    // The cell of (row player a, column player b), or null.
    CBCButton* FindCell(int a, int b) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct SCell {
        std::unique_ptr<CBCButton> button;
        int a = 0, b = 0;
    };
    void ShowState(CBCButton& cell, int state);

    CGeneralWindow m_wndFrame;
    CGeneralSpreadsheetWindow m_Sheet;
    std::vector<std::unique_ptr<CBCButton>> m_Headers;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Flags;
    std::vector<SCell> m_Cells;
    CMaskedBitmap m_bmpOwnCell;
    int m_nClickedA = 0, m_nClickedB = 0;
};

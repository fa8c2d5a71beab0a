// CNonAggressionPactDialog: asks for the end turn of a non-aggression pact
// being added to a new agreement. The opener sets the earliest and the
// proposed end turn, runs DoModal and, after IDOK, reads m_nResultTurn: the
// number typed (0 for text that is not one). The opener keeps the pact from
// ending before the earliest turn; a number above the arrows' upper end is
// taken as typed.
#pragma once

#include <memory>

#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"

class CEdit;
class CSpinButtonCtrl;

class CNonAggressionPactDialog : public CCustomDialog {
public:
    static constexpr UINT kTurnEdit = 8729, kSpin = 1000;
    static constexpr int kStep = 5;

    explicit CNonAggressionPactDialog(CWnd* parent = nullptr);
    ~CNonAggressionPactDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The arrows' range: from the earliest turn to the earliest + 100,
    // rounded down to a multiple of the step.
    static int UpperTurn(int earliest) { return (earliest + 100) / kStep * kStep; }

    int m_nMinimumTurn = 0;  // set by the opener
    int m_nInitialTurn = 0;  // set by the opener
    int m_nResultTurn = 0;   // after IDOK

    CEdit* GetTurnEdit() const { return m_pEdit.get(); }
    CSpinButtonCtrl* GetSpin() const { return m_pSpin.get(); }

private:
    CBCButton m_lblEndTurn;
    std::unique_ptr<CEdit> m_pEdit;
    std::unique_ptr<CSpinButtonCtrl> m_pSpin;
};

// CNewReinforcementUnitDialog: edits one scheduled reinforcement: player,
// unit name, unit type, arrival place and turn. The caller sets the values,
// runs it and reads them after IDOK. OK is refused (with a beep) until the
// unit type is one of the rules set's templates and a place is chosen.
#pragma once

#include <memory>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;

class CNewReinforcementUnitDialog : public CCustomDialog {
public:
    static constexpr UINT kPlayerButton = 8168;
    static constexpr UINT kUnitButton = 8078;
    static constexpr UINT kLocationButton = 8907;
    static constexpr UINT kNameEdit = 8981;
    static constexpr UINT kTurnEdit = 8982;

    // The unit type starts as the current rules set's first template.
    explicit CNewReinforcementUnitDialog(CWnd* parent);
    ~CNewReinforcementUnitDialog() override;

    int m_nPlayer = 1;
    CString m_strUnitName;
    CString m_strUnitType;
    int m_nLocation = 0;
    int m_nTurn = 2;

    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblPlayer, m_lblName, m_lblUnit, m_lblLocation, m_lblTurn;
    CBCStatic2 m_btnPlayer;
    CBCStatic2 m_btnUnit;
    CBCStatic2 m_btnLocation;
    std::unique_ptr<CEdit> m_pNameEdit;
    std::unique_ptr<CEdit> m_pTurnEdit;

    // Whether OK would be taken: a known unit type and an existing place.
    bool CanAccept() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void ShowPlayer();
    void ShowUnitType();
    void ShowLocation();
    void OpenPopup(UINT button);
    void OnPopupItemChosen(UINT notifyId);
};

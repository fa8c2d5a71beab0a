// CUnitCombatSandboxUnitDialog: the simulator's small "Unit State" dialog.
// It edits one participant in place (terrain, entrenched, landed or docked)
// or asks the simulator to remove it; there is no cancel.
#pragma once

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CPoiObjectCombatState;

class CUnitCombatSandboxUnitDialog : public CCustomDialog {
public:
    static constexpr UINT kEntrenched = 8091;
    static constexpr UINT kLandedOrDocked = 8310;
    static constexpr UINT kRemoveUnit = 8503;
    static constexpr UINT kTerrain = 8794;
    static constexpr UINT kTerrainPopup = 1;

    explicit CUnitCombatSandboxUnitDialog(CWnd* parent = nullptr);
    ~CUnitCombatSandboxUnitDialog() override;

    BOOL OnInitDialog() override;
    void OnChooseTerrain();
    void OnToggleEntrenched();
    void OnToggleLandedOrDocked();
    void OnRemoveUnit();
    LRESULT OnPopupItemChosen(WPARAM notifyId);
    void UpdateTerrainText();

    BYTE m_bRemove = 0;
    CPoiObjectCombatState* m_pParticipant = nullptr;  // the opener's; its template must be set
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblName, m_lblCost, m_lblIron, m_lblResearch;
    CBCButton m_btnTerrain, m_btnEntrenched, m_btnLandedOrDocked;
    CBCButton m_btnRemove;
    CMaskedBitmap m_bmpBlank90;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowCheck(CBCButton& toggle, bool set);
    CMaskedBitmap m_bmpChecked, m_bmpUnchecked;
};

// CUnitCombatSandboxDialog: the modal "Unit Combat Simulator". Up to five
// attackers and five defenders (a city among them if chosen) fight one turn
// of the game's own combat many times over copies; each row then shows the
// spread of the damage its unit took, and each side its average losses.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/rules/RetiredWindows.h"
#include "ui/rules/UnitCombatSandbox.h"

class CUnitset;

class CUnitCombatSandboxDialog : public CCustomDialog {
public:
    static constexpr UINT kAddAttacker = 8787;
    static constexpr UINT kAddDefender = 8788;
    static constexpr UINT kCalculate = 8789;
    static constexpr UINT kAddLocation = 8791;
    static constexpr UINT kResetAll = 8792;
    static constexpr UINT kResetResults = 8793;
    static constexpr UINT kCalculations = 8795;
    static constexpr UINT kLocationPopup = 1;
    static constexpr int kMaxPerSide = 5;
    static constexpr int kAttackerRowIds = 10000;
    static constexpr int kDefenderRowIds = 11000;

    explicit CUnitCombatSandboxDialog(CWnd* parent = nullptr);
    ~CUnitCombatSandboxDialog() override;

    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    // Commands
    void OnAddAttacker() { AddUnit(0); }
    void OnAddDefender() { AddUnit(1); }
    void OnAddLocation();
    void OnChooseCalculations();
    void OnResetAll();
    void OnResetResults();
    void OnCalculateOneTurn();
    LRESULT OnPopupItemChosen(WPARAM notifyId);

    // Side 0 the attackers, 1 the defenders.
    void RefreshSide(int side);
    void RefreshAttackers() { RefreshSide(0); }
    void RefreshDefenders() { RefreshSide(1); }
    CUnitCombatSandboxResult* FindResult(const CPoiObjectCombatState* participant) const;
    CUnitCombatSandboxResult* FindOrCreateResult(CPoiObjectCombatState* participant);

    // The unit set the dialog works on (the common state's current one).
    CUnitset* GetUnitset() const;

    int m_bResultsShown = 0;
    SSandboxRange m_Range;
    SandboxParticipants m_Participants[2];
    std::vector<std::unique_ptr<CBCButton>> m_RowButtons[2];
    std::vector<std::unique_ptr<CBCStatic2>> m_TotalsLabels[2];
    int m_nColumnHeight[2] = {0, 0};
    SandboxResults m_Results;

    CGeneralWindow m_wndFrame;
    CGeneralSubWindow m_wndPanel;
    CBCButton m_btnAddAttacker, m_btnCalculations, m_btnAddDefender, m_btnAddLocation;
    CBCButton m_btnResetAll, m_btnResetResults, m_btnCalculate;
    CBCStatic2 m_lineTop, m_lineResults, m_lineTotals;
    CBCStatic2 m_lblResults;
    CBCStatic2 m_lblTotalsRows[6];
    CMaskedBitmap m_bmpBlank90, m_bmpBlank110;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void AddUnit(int side);
    void AddCity();
    // Deletes the side's participant and forgets its name.
    void RemoveParticipant(int side, CPoiObjectCombatState* participant);
    int FillCityRow(CBCButton& row, CPoiObjectCombatState& city, double totals[6]);
    int FillUnitRow(CBCButton& row, CPoiObjectCombatState& unit, double totals[6]);
    void ShowTotals(int side, const double totals[6]);
    void ShowSummary();
    // The unit pictures of the rows, kept while the dialog lives.
    CMaskedBitmap* PictureOf(const CUnitTemplate& unitTemplate);
    std::vector<std::pair<const CUnitTemplate*, std::unique_ptr<CMaskedBitmap>>> m_Pictures;
    CMaskedBitmap m_bmpCity;
    CRetiredWindows m_Retired;
};

// The text of a terrain code as the simulator's rows show it (an empty text
// for codes it has none for); the unit dialog uses its own "In The Air".
CString SandboxTerrainText(int terrain, bool unitDialog = false);

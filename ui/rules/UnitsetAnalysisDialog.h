// CUnitsetAnalysisDialog: the modal "Unit Analysis" dialog. The user picks
// Unit X and a situation (the others fight X, or X fights them), which unit
// types to compare and under what conditions; every change recalculates the
// chart and the list of unit types on the right, best first.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/rules/RetiredWindows.h"
#include "ui/rules/UnitsetAnalysisWindow2.h"

class CUnitTemplate;
class CUnitset;

// One entry of the list on the right.
struct CRightColumnItem {
    CString m_strName;   // internal name of the compared unit type
    int m_nKind = 0;     // 0 neither faster, 1 the evaluated unit faster, 2 it has trouble catching
    float m_fRatio = 0;  // 0: only the other side does damage; -1: neither does
    float m_fTime = 0;   // turns for the evaluated unit to destroy the other
    BYTE m_bCanFight = 0;
};

class CUnitsetAnalysisDialog : public CCustomDialog, public CBCButtonObserver {
public:
    static constexpr UINT kCategory = 8590;
    static constexpr UINT kGraphType = 8591;
    static constexpr UINT kSituation = 8592;
    static constexpr UINT kChooseUnitX = 8593;
    static constexpr UINT kXEntrenched = 8594;
    static constexpr UINT kXLandedOrDocked = 8595;
    static constexpr UINT kXTerrain = 8596;
    static constexpr UINT kGraphPoints = 8597;
    static constexpr UINT kOthersEntrenched = 8598;
    static constexpr UINT kOthersLandedOrDocked = 8599;
    static constexpr UINT kOthersTerrain = 8600;
    static constexpr UINT kTechLevel = 8601;
    static constexpr UINT kNationalPlayer = 8602;
    static constexpr UINT kRangedFirst = 8611;
    static constexpr UINT kBothInRange = 8612;
    static constexpr int kFirstRowId = 20000;

    explicit CUnitsetAnalysisDialog(CWnd* parent = nullptr);
    ~CUnitsetAnalysisDialog() override;

    BOOL OnInitDialog() override;
    void SetUnitX(const CUnitTemplate* unitTemplate) { m_pUnitX = unitTemplate; }
    void OnButtonHover(CBCButton* button) override;

    // Options and their handlers
    void BuildOptions();
    void UpdateSituationTexts();
    void OnGraphType() { ShowPopup(kGraphType); }
    void OnSituation() { ShowPopup(kSituation); }
    void OnChooseUnitX();
    void OnToggleUnitXEntrenched();
    void OnToggleUnitXLandedOrDocked();
    void OnUnitXTerrain() { ShowPopup(kXTerrain); }
    void OnGraphPoints() { ShowPopup(kGraphPoints); }
    void OnToggleOthersEntrenched();
    void OnToggleOthersLandedOrDocked();
    void OnOthersTerrain() { ShowPopup(kOthersTerrain); }
    void OnTechLevel();
    void OnNationalPlayer() { ShowPopup(kNationalPlayer); }
    void OnCategory() { ShowPopup(kCategory); }
    void OnHandleRangedFirst();
    void OnBothWithinRange();
    LRESULT OnPopupItemChosen(WPARAM notifyId);

    // The comparison: the chart's points and the list on the right.
    void Recalculate();
    // A before B: the greater ratio, or the same ratio and no longer time.
    static bool CompareRightColumnItems(const CRightColumnItem& a, const CRightColumnItem& b);
    // The unit types compared with Unit X under the current graph points.
    void CollectGraphPoints(const CUnitset& unitset, std::vector<const CUnitTemplate*>& out) const;
    // The text of a terrain code on the terrain buttons (empty for others).
    static CString TerrainText(int terrain);
    CBCButton* FindOptionButton(UINT id) const;

    // State
    const CUnitTemplate* m_pUnitX = nullptr;
    int m_nGraphType = 0;
    int m_nSituation = 0;
    BYTE m_bXEntrenched = 0;
    BYTE m_bXLandedOrDocked = 0;
    int m_nXTerrain = 5;
    int m_nGraphPoints = 3;
    int m_nNationalPlayer = 0;
    int m_nTechLevel = 0;
    CString m_strCategory;
    BYTE m_bOthersEntrenched = 0;
    BYTE m_bOthersLandedOrDocked = 0;
    int m_nOthersTerrain = 5;
    int m_nCombatRangeMode = 1;

    // Widgets
    CGeneralWindow m_wndFrame;
    CUnitsetAnalysisWindow2 m_wndChart;
    CBCButton m_btnGraphType, m_btnSituation;
    CBCStatic2 m_lblGreen, m_lblRed;
    std::vector<std::unique_ptr<CBCButton>> m_XOptions;
    std::vector<std::unique_ptr<CBCButton>> m_OtherOptions;
    std::vector<std::unique_ptr<CBCButton>> m_RightWidgets;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    CString UnitXName() const;
    CString SituationText(int situation) const;
    void ShowPopup(UINT notifyId);
    CBCButton& AddOption(std::vector<std::unique_ptr<CBCButton>>& list, const CString& text, UINT id, int& x, int y,
                         int check);
    CMaskedBitmap& PointPicture(int kind);
    CMaskedBitmap m_bmpRed, m_bmpGreen, m_bmpBlack;
    CMaskedBitmap m_bmpChecked, m_bmpUnchecked;
    CRetiredWindows m_Retired;
};

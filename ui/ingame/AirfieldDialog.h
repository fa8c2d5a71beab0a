// CAirfieldDialog: the modal dialog in which the player orders improvements
// for an airfield, in the city dialog's frame: for the owner (or a viewer
// without a player) the improvements he may build and the queue on the left;
// on the right a world map, the Summary and the Description of the hovered
// improvement. Anybody else gets a narrow form with the map and the Summary.
// Every decision goes straight into the airfield; Cancel undoes nothing.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/BCToggleButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TabOutline.h"
#include "ui/ingame/RowButton.h"

class CAirfield;
class CAirfieldImprovement;
class CAirfieldImprovementWindow;

class CAirfieldDialog : public CCustomDialog {
public:
    // Commands
    static constexpr UINT kShowWorldMap = 8532;
    static constexpr UINT kShowSummary = 8216;
    static constexpr UINT kShowDescription = 8291;
    static constexpr UINT kOpenRulesBrowser = 8238;
    static constexpr UINT kAutoSwitchTab = 8686;
    static constexpr UINT kRefreshResourceBar = 1050;
    static constexpr UINT kFirstOption = 10000;
    static constexpr UINT kFirstQueueEntry = 20000;
    static constexpr UINT kFirstImprovement = 30000;
    static constexpr int kRowHeight = 44;

    // The airfield's own operation passes the x offset -1 (default position).
    CAirfieldDialog(CAirfield* airfield, int xOffset, CWnd* parent = nullptr);
    ~CAirfieldDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(uintptr_t id) override;
    void OnButtonGroupClicked(UINT id) override;

    // Pages
    void RebuildImprovementOptions();
    void RebuildImprovementQueue();
    void RebuildSummary();
    void ShowImprovementDescription(const CString& name);
    void SelectRightTab(int tab);
    // A description page asked for an address: only the program's own
    // schemes ("page:", "gen:") reach the rules browser; false otherwise.
    bool OnDescriptionLink(const CString& address);

    // State
    CAirfield* m_pAirfield;  // not owned
    int m_nXOffset;
    bool m_bOwnForm = true;
    int m_nHeight = 400;
    int m_nRightTab = 1;  // 1 world map, 2 summary, 3 description
    CString m_strRulesBrowserAddress;
    CString m_strDescriptionName;
    bool m_bMarkerPhase = true;
    int m_nRightTabX[4] = {5, 0, 0, 0};

    // Controls
    CGeneralWindow m_wndLeft;
    CBCStatic2 m_lblBuildOptions;
    CGeneralSubWindow2 m_wndOptions;
    CGeneralWindow m_wndProduction;
    CBCStatic2 m_lblInProduction, m_lblCompleted;
    CGeneralSubWindow2 m_wndQueue;
    CGeneralWindow m_wndRight;
    CTabOutline m_RightOutline;
    CBCButton m_btnWorldMapTab, m_btnSummaryTab, m_btnDescriptionTab;
    CGeneralWindow m_wndWorldMap;
    CBCStatic2 m_lblMap, m_lblMarker;
    CGeneralSubWindow2 m_wndSummary;
    CBCStatic2 m_lblSummary;
    std::unique_ptr<CAirfieldImprovementWindow> m_pDescription;
    CBCToggleButton m_btnAutoSwitch;
    std::vector<RowControlPtr> m_OptionButtons;  // rows, and the "(none)" label
    std::vector<RowControlPtr> m_QueueButtons;
    std::vector<RowControlPtr> m_ImprovementButtons;
    CMaskedBitmap m_bmpInProduction, m_bmpMap;
    int m_nMapOffsetX = 0, m_nMapOffsetY = 0, m_nMapWidth = 0, m_nMapHeight = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CreateOwnColumn();
    void CreateRightColumn(int columnX);
    void BuildMapPicture();
    void PlaceMarker();
    void DrawAirfieldDot();
    void AddImprovement(const CString& name);
    const CAirfieldImprovement* FindImprovement(const CString& name) const;
    CDeferredRowButton* MakeRow(CWnd* parent, UINT id, int y, int width, int height = kRowHeight);
};

// Runs the dialog for the airfield while the game screen exists.
void RunAirfieldDialog(CAirfield& airfield);

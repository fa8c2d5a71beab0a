// CCityDialog: the modal dialog in which the player reads a city and sets
// what it produces. The owner (or a viewer without a player) gets the own
// form: build options of two tabs, the queue, the production toggles, and on
// the right a world map, the City Summary and the Description; anybody else
// gets a narrow read-only form. Every decision is written straight into the
// city; Cancel undoes nothing. While one is open, g_bCityDialogOpen holds, so
// the main window defers the game screen's commands.
#pragma once

#include <functional>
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

class CBuildOption;
class CBuildingDescription;
class CBuildingDescriptionWindow;
class CCity;
class IUnitTemplatePage;
class CWorldDesc;

// The world's map preview in the dialogs' 302-pixel square: the picture, its
// size and its offset to centre it; false when the world gives none.
bool BuildWorldMapPicture(CWorldDesc& world, CMaskedBitmap& bitmap, int& width, int& height, int& offsetX,
                          int& offsetY);

// A generated row. The rebuild a row's own click starts takes it off the
// screen at once but frees it only after that message (in PostNcDestroy).
class CCityRowButton : public CBCButton {
public:
    const CBuildOption* m_pOption = nullptr;
    CString m_strOptionName;
    bool m_bFreeWhenDestroyed = false;

protected:
    void PostNcDestroy() override {
        if (m_bFreeWhenDestroyed) delete this;
    }
};

struct SCityRowDeleter {
    void operator()(CCityRowButton* row) const;
};
using CityRowPtr = std::unique_ptr<CCityRowButton, SCityRowDeleter>;

class CCityDialog : public CCustomDialog {
public:
    // Commands
    static constexpr UINT kShowWorldMap = 8532;
    static constexpr UINT kShowCitySummary = 8216;
    static constexpr UINT kShowDescription = 8291;
    static constexpr UINT kShowUnitOptions = 8078;
    static constexpr UINT kShowImprovementOptions = 8215;
    static constexpr UINT kOpenRulesBrowser = 8238;
    static constexpr UINT kRepeatLastBuildItem = 8011;
    static constexpr UINT kPauseProduction = 8989;
    static constexpr UINT kAutoSwitchTab = 8686;
    static constexpr UINT kRefreshResourceBar = 1050;
    static constexpr UINT kFirstOption = 10000;
    static constexpr UINT kFirstQueueEntry = 20000;
    static constexpr UINT kFirstImprovement = 30000;
    static constexpr UINT kFirstDestroyToggle = 31000;
    static constexpr int kRowHeight = 44;

    CCityDialog(CCity* city, CWnd* parent = nullptr);
    ~CCityDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(uintptr_t id) override;
    void OnButtonGroupClicked(UINT id) override;

    // Pages
    void RebuildBuildOptions(int tab);
    void RebuildBuildQueue();
    void RebuildCitySummary();
    void ShowOptionDescription(const CBuildOption* option);
    void UpdateOptionHighlights();
    void RemoveMoneyFromQueue();
    // Walk mode: the next city whose queue ends within the turn; false when none is left.
    bool OpenNextCityNeedingOrders();
    void ReloadCity(CCity* city);
    void SelectRightTab(int tab);
    // A description page asked for an address: only the program's own
    // schemes ("page:", "gen:") reach the rules browser; false otherwise.
    bool OnDescriptionLink(const CString& address);

    // State
    CCity* m_pCity;                      // not owned
    bool m_bWalkCitiesNeedingOrders = false;
    bool m_bOwnForm = true;
    int m_nHeight = 400;
    int m_nLeftTab = 0;                  // 0 units and money, 1 improvements
    int m_nRightTab = 1;                 // 1 world map, 2 summary, 3 description
    CString m_strRulesBrowserAddress;
    const CBuildOption* m_pDescriptionOption = nullptr;
    bool m_bMarkerPhase = true;
    int m_nRightTabX[4] = {5, 0, 0, 0};
    // Where walk mode takes its cities from (the game screen's list); null: nothing to walk.
    std::function<CCity*()> m_pfnNextCityNeedingOrders;

    // Controls
    CGeneralWindow m_wndLeftTabs;
    CTabOutline m_LeftOutline;
    CGeneralSubWindow2 m_wndOptions;
    CBCButton m_btnUnitsTab, m_btnImprovementsTab;
    CGeneralWindow m_wndProduction;
    CBCStatic2 m_lblInProduction, m_lblCompleted;
    CGeneralSubWindow2 m_wndQueue;
    CGeneralWindow m_wndRightTabs;
    CTabOutline m_RightOutline;
    CBCButton m_btnWorldMapTab, m_btnSummaryTab, m_btnDescriptionTab;
    CGeneralWindow m_wndWorldMap;
    CBCStatic2 m_lblMap, m_lblMarker;
    CGeneralSubWindow2 m_wndSummary;
    CBCStatic2 m_lblSummary;
    CGeneralWindow m_wndMoney;
    CBCStatic2 m_lblMoney;
    CGeneralSubWindow2 m_wndUnitDescription;
    CBCStatic2 m_lblUnitDescription;
    std::unique_ptr<IUnitTemplatePage> m_pUnitPage;  // the unit's statistics, when the rules tools are installed
    CWnd* m_pUnitPageWnd = nullptr;
    std::unique_ptr<CBuildingDescriptionWindow> m_pBuildingDescription;
    CBCToggleButton m_btnRepeat, m_btnPause, m_btnAutoSwitch;
    std::vector<CityRowPtr> m_OptionButtons;
    std::vector<CityRowPtr> m_ImprovementButtons;
    std::vector<CityRowPtr> m_QueueButtons;
    CMaskedBitmap m_bmpInProduction, m_bmpDelete, m_bmpDeath, m_bmpMap;
    int m_nMapOffsetX = 0, m_nMapOffsetY = 0, m_nMapWidth = 0, m_nMapHeight = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CreateOwnColumn();
    void CreateRightColumn(int columnX);
    void SetCaptionText();
    void BuildMapPicture();
    void PlaceMarker();
    void DrawCityDot();
    void RefreshResourceBar();
    void AddOption(const CString& name);
    const CBuildOption* FindOption(const CString& name) const;
    CCityRowButton* MakeRow(CWnd* parent, UINT id, int y, int width);
};

// The open city dialog, and the flag the main window tests, while one exists.
extern CCityDialog* g_pCityDialog;

// CReportsWindow: the side panel beside the map. It shows the date, the
// mail and trade buttons, the connected players, the replay controls and one
// of three views: the turn summary (what happened last turn and what waits
// for orders), the Reports view (buttons that open the tools) and the
// selection view (what is selected on the map). The turn summary is rebuilt
// only when the text fingerprint of what it shows changes.
#pragma once

#include <memory>
#include <vector>

#include "net/MessageManagerObserver.h"
#include "platform/String.h"
#include "toolkit/GeneralWindow.h"
#include "ui/ingame/ReportSeams.h"

class CBCButton;
class CCombatReport;
class IGameScreen;
class CGeneralSubWindow;
class CMaskedBitmap;
class CPoiCombatRecord;
class CPoiObject;
class CReplayLastTurn;
class CWorldDesc;
class CWorldDescPlayer;
class IWorldPoi;

// Row kinds: what a click on a row of the turn summary stands for.
inline constexpr int kRowKindCity = 8071;
inline constexpr int kRowKindMobile = 8553;
inline constexpr int kRowKindResource = 8296;

// An object sighted or discovered during the last turn.
class CEnemySighting {
public:
    CEnemySighting(int objectId) : m_nObjectId(objectId) {}
    ~CEnemySighting();
    void CreateButton(CWorldDesc& world, CWnd* parent, int x, int y);
    int m_nRowId = 0;
    int m_nObjectId;
    std::unique_ptr<CBCButton> m_pButton;
};

// A building, improvement or unit completed during the last turn.
class CNewBuildReport {
public:
    CNewBuildReport(const CString& text, int objectId) : m_strText(text), m_nObjectId(objectId) {}
    ~CNewBuildReport();
    void CreateButton(CWorldDesc& world, CWnd* parent, int x, int y);
    int m_nRowId = 0;
    CString m_strText;
    int m_nObjectId;
    std::unique_ptr<CBCButton> m_pButton;
};

class CReportsWindow : public CGeneralWindow, public CMessageManagerObserver, public IReportsPanel {
public:
    // Tags of the rows.
    static constexpr const wchar_t* kTagTradeOffer = L"TradeOffer";
    static constexpr const wchar_t* kTagBlue = L"DefaultBlueHighlightColor";

    explicit CReportsWindow(IGameScreen* screen);
    ~CReportsWindow() override;

    using CGeneralWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;
    void OnChildCommand(UINT id) override;

    // Views: 1 turn summary, 2 Reports, 3 selection.
    void SelectView(int view);
    int GetView() const { return m_nView; }
    int GetLastTabView() const { return m_nLastTabView; }
    void LayoutPanel();
    void LayoutReportsTab();

    // IReportsPanel
    CWnd* GetPanelWindow() override { return this; }
    void Refresh() override;
    void OnNewTurn() override;
    void ShowSelection() override;
    void RefreshRowHighlights() override;
    void UpdateMessagesButton(CWorldDescPlayer* world) override;
    void UpdateTradeButton(CWorldDescPlayer* world) override;
    void UpdatePlayersConnected() override;
    void UpdateDateLabel() override;
    void UpdateHotKeyTooltips() override;
    void UpdateResignButton();
    void UpdateViewAsButton();

    // The turn summary's reports
    void AddSighting(IWorldPoi* object);
    void AddCombatReport(const CPoiCombatRecord& record);
    void AddNewBuildReport(const CString& text, int objectId);
    void AddReinforcements(int unitId);
    // Fills the lists from the shown world's last turn.
    void CollectTurnReports();
    void ClearReports();
    CString BuildSummaryFingerprint();
    bool RebuildTurnSummary();
    CString GetResearchProgressText();
    // (all, without an upgrade order, of those in a city or at an airfield)
    void CountUpgradableUnits(int& all, int& withoutOrder, int& placed);

    // The selection view
    void BuildSelectionView();

    // Commands
    void OnTurnSummary();
    void OnCityNeedsOrders();
    void OnIdleUnits();
    void OnUpgradeAll();
    void OnUnitAnalysis();
    void OnCombatSimulator();
    void OnResign();
    void OnViewAs();
    void OnReplayRange();
    void OnReplaySpeed();
    void OnZoomMap();
    void OnCityList();
    void ApplyPopupChoice(int notifyId, int value);

    // Read by tests and the game screen.
    CBCButton* FindFixed(int id) const;
    CGeneralSubWindow* GetSummaryView() const { return m_pSummaryView.get(); }
    CGeneralSubWindow* GetSelectionView() const { return m_pSelectionView.get(); }
    CGeneralSubWindow* GetReportsView() const { return m_pReportsView.get(); }
    CGeneralSubWindow* GetReplayGroup() const { return m_pReplayGroup.get(); }
    CReplayLastTurn* GetReplayBar() const { return m_pReplayBar.get(); }
    const std::vector<std::unique_ptr<CBCButton>>& GetSummaryRows() const { return m_SummaryRows; }
    const std::vector<std::unique_ptr<CBCButton>>& GetSelectionRows() const { return m_SelectionRows; }
    const std::vector<std::unique_ptr<CEnemySighting>>& GetSightings() const { return m_Sightings; }
    const std::vector<std::unique_ptr<CCombatReport>>& GetCombatReports() const { return m_CombatReports; }
    const std::vector<std::unique_ptr<CNewBuildReport>>& GetNewBuildReports() const { return m_NewBuilds; }
    const CString& GetFingerprint() const { return m_strFingerprint; }
    int GetRebuildCount() const { return m_nRebuilds; }
    float GetTurnsLeft(int good) const { return m_fTurnsLeft[good]; }
    bool HasPlayersRow() const { return m_bPlayersRow; }
    // Shows or hides the connected-players row and lays the panel out for it.
    void ShowPlayersRow(bool show);
    // Wall-clock time in ms for the pings (tests set it).
    static unsigned (*s_NowMs)();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    CWorldDesc* ShownWorld() const;
    CWorldDescPlayer* PlayerWorld() const;
    int ShownPlayer() const;
    bool IsShownGameOver() const;
    bool IsPlayerGameOver() const;
    bool IsActivePlay() const;
    CMaskedBitmap* Picture(const wchar_t* file);
    CBCButton* MakeFixed(CWnd* parent, const CString& text, int id, const CRect& rect, bool visible);
    CBCButton* MakeHeader(CWnd* parent, const CString& text);
    CBCButton* AddRow(const CString& text, int id, const CRect& rect, COLORREF background, int captionX);
    void CreateReportsView();
    void CreateReplayGroup();
    void UpdateReplayRangeCaption(int span);
    void UpdateSpeedCaption(float speed);
    void AddViewAsRow(int& y);
    void SelectObjectFromRow(CPoiObject& object, bool clearList, bool keepSelection);
    void OpenObjectDialog(CPoiObject& object);
    bool HandleObjectRow(UINT id);
    // A listed trade offer: the trade offer dialog on its record.
    void OnTradeOfferRow(UINT id);
    void AddPings(const std::vector<std::pair<int, std::pair<float, float>>>& pings);
    void AddSelectionLabel(const CString& text, int x, int& y, int height, int captionX);
    void AddCitySelection(CPoiObject& city, int& y);
    void AddAirfieldSelection(CPoiObject& airfield, int& y);
    void AddMobileSelection(CPoiObject& mobile, int& y);

    IGameScreen* m_pScreen;
    int m_nView = 0;
    int m_nLastTabView = 1;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::vector<std::unique_ptr<CBCButton>> m_Fixed;  // every fixed control of panel and views
    CBCButton* m_pTab1 = nullptr;
    CBCButton* m_pTab2 = nullptr;
    CBCButton* m_pDate = nullptr;
    CBCButton* m_pMail = nullptr;
    CBCButton* m_pTrade = nullptr;
    CBCButton* m_pNewTrade = nullptr;
    CBCButton* m_pCityViewButton = nullptr;
    CBCButton* m_pCityListButton = nullptr;
    CBCButton* m_pPlayersRow = nullptr;
    CBCButton* m_pLine = nullptr;
    CBCButton* m_pRangeButton = nullptr;
    CBCButton* m_pSpeedButton = nullptr;
    CBCButton* m_pResign = nullptr;
    CBCButton* m_pViewAs = nullptr;
    std::unique_ptr<CGeneralSubWindow> m_pReplayGroup, m_pSummaryView, m_pSelectionView, m_pReportsView;
    std::unique_ptr<CReplayLastTurn> m_pReplayBar;
    CString m_strFingerprint;
    std::vector<std::unique_ptr<CEnemySighting>> m_Sightings;
    std::vector<std::unique_ptr<CCombatReport>> m_CombatReports;
    std::vector<std::unique_ptr<CNewBuildReport>> m_NewBuilds;
    std::vector<int> m_Reinforcements;  // arrived unit ids
    std::vector<std::unique_ptr<CBCButton>> m_SelectionRows;
    std::vector<std::unique_ptr<CBCButton>> m_SummaryRows;
    int m_nNextObjectId = 20000;
    int m_nUnreadMessages = -1;
    int m_nUnreadTrades = -1;
    bool m_bInGame = true;
    int m_nViewAsPlayer = -1;
    float m_fTurnsLeft[3] = {0, 0, 0};  // iron, oil, food
    bool m_bPlayersRow = false;
    int m_nRebuilds = 0;
};

// The panel's maker for the game screen.
std::unique_ptr<IReportsPanel> MakeReportsWindow(IGameScreen& screen, CWnd* parent, const CRect& rect);

// The current panel and its replay bar (null when there is none).
extern CReportsWindow* g_pReportsWindow;

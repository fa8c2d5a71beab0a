// CNationalSummaryDialog ("National Summary"): for one viewed player, five
// pages behind tabs: units by type, buildings, every player's current income
// with a production chart, the totals collected over the game, and an
// animated history of who held which region. It reads the world the local
// player sees; in a game of computers only the server world, whose player
// the user chooses with "View As:". It changes nothing in the game.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCCanvas.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TabOutline.h"
#include "ui/ingame/ReplayLastTurn.h"
#include "ui/ingame/SmallGameReplayWindow.h"

class CNationalSummary;
class CNationalSummary_PlayerRecord;
class CSmallGameReplayItemList;
class CWorldDesc;

// A player's colour in rows and charts.
COLORREF GetPlayerColor(int player);

class CNationalSummaryDialog : public CCustomDialog {
public:
    static constexpr UINT kUnitsTab = 8597, kImprovementsTab = 8215, kIncomeTab = 8618, kCollectedTab = 8694,
                          kHistoryTab = 8619, kViewAs = 8723;
    static constexpr UINT kHistoryTimer = 10;

    explicit CNationalSummaryDialog(CWnd* parent = nullptr);
    ~CNationalSummaryDialog() override;
    BOOL OnInitDialog() override;

    void ShowPage(int page);
    void BuildUnitsPage();
    void BuildCityImprovementsPage();
    void BuildCurrentIncomePage();
    void BuildTotalCollectedPage();
    // Server-world mode: the player list to view as; then the chosen player.
    void OnViewAs();
    void SetViewedPlayer(int player);
    // One tick of the history's timer.
    void StepHistory();

    CWorldDesc* m_pWorld = nullptr;  // not owned
    // The sites' owner history the history page shows (the server world's
    // own when it is viewed); not owned.
    const CSmallGameReplayItemList* m_pReplayList = nullptr;
    bool m_bServerWorld = false;
    int m_nViewedPlayer = 0;
    int m_nPage = 0;
    int m_TabStart[6] = {5, 0, 0, 0, 0, 0};
    CBCStatic2 m_lblViewAs, m_lblViewAsLine;
    CBCButton m_btnTabs[5];
    CTabOutline m_Outline;
    CGeneralWindow m_wndContainer;
    CGeneralSubWindow2 m_Pages[5];
    // The current page's rows, deleted by every rebuild.
    std::vector<std::unique_ptr<CBCButton>> m_Rows;
    // The income pages' headers (pages 2 and 3), made once.
    std::unique_ptr<CBCStatic2> m_Header[2][3];
    CBCCanvas m_Chart;
    CBCStatic2 m_lblFirstTurn, m_lblLastTurn;
    CMaskedBitmap m_bmpHeader, m_bmpColumnHeader, m_bmpRow;
    CSmallGameReplayWindow m_wndReplay;
    CReplayLastTurn m_ReplayBar;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CBCStatic2* AddRow(int page, const CRect& rect, COLORREF background);
    void MakeIncomeHeader(int page);
    bool IsGameOver() const;
    // The summary the income pages read: the player world's, or one made
    // from the server world (held in made).
    const CNationalSummary* Summary(std::unique_ptr<CNationalSummary>& made) const;
    void AddIncomeRow(int player, int y);
    void AddCollectedRow(const CNationalSummary_PlayerRecord& record, int y);
    int AddGroupLabel(int page, const CString& text, int y, int height);
    void PlayerRowFrame(int page, int player, int y, bool grey, const CString& name, int nameWidth,
                        CBCStatic2*& row);
    void UpdateViewAsText();
    // Fits the pages into the container, which a short screen makes shorter.
    void FitPages();
    CString m_strViewAs;
    int m_nTabRowY = 5;
};

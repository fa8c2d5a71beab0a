// CForeignRelationsDialog3: where every nation stands towards the others, on
// four tabs: the per-player relations panel, the relations circle (flags on a
// circle joined by coloured lines), the formed teams with Create Team, and
// which nation knows which technology. It reads the local player's world (or
// the server world) and changes nothing itself. While open it is registered
// for the teams refresh (command 8539); Close stores its rectangle.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Wnd.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TabOutline.h"

class CBCCanvas;
class CForeignRelationsPlayersWindow;
class CGeneralSubWindow2;
class CWorldDesc;

class CForeignRelationsDialog3 : public CCustomDialog {
public:
    static constexpr UINT kPlayersTab = 8533, kCircleTab = 8719, kTeamsTab = 8534, kTechnologyTab = 8127,
                          kCreateTeam = 8535, kRefreshTeams = 8539, kHelp = 57670;
    enum EPage { enumPlayersPage = 0, enumCirclePage = 1, enumTeamsPage = 2, enumTechnologyPage = 3 };
    static constexpr COLORREF kTeamLine = RGB(0, 0, 255), kAllianceLine = RGB(200, 200, 255),
                              kWarLine = RGB(255, 0, 0), kPactLine = RGB(255, 255, 0);

    explicit CForeignRelationsDialog3(CWnd* parent = nullptr);
    ~CForeignRelationsDialog3() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Where player i (1..count) stands on the circle: player 1 at the top,
    // the others clockwise. Single precision throughout, as the flags have
    // always been placed. On a canvas of the full 620 x 315 the circle's
    // centre is (320, 157) and its radius 130; a shorter or narrower canvas
    // (a smaller dialog) draws it smaller, names and all within the canvas.
    static CPoint GetCirclePosition(int player, int count, CSize canvas = CSize(620, 315));
    // Where player i stands on the canvas as it is now.
    CPoint CirclePositionNow(int player, int count) const;

    void ShowPage(int page);
    int GetShownPage() const { return m_nPage; }
    void RebuildTeams();
    // Puts the flags and the lines on the circle's canvas afresh.
    void BuildCircle();
    void OnCreateTeam();

    // The world shown; set before the window is made to show another than
    // the local player's.
    CWorldDesc* m_pWorld = nullptr;

    // For readers and tests.
    CBCCanvas* GetCanvas() const { return m_pCanvas.get(); }
    CMaskedBitmap* GetDeathPicture() { return &m_bmpDeath; }
    const std::vector<std::unique_ptr<CBCButton>>& GetCircleNames() const { return m_CircleNames; }
    CWnd* GetPage(int page) const;
    const std::vector<std::unique_ptr<CBCButton>>& GetTeamRows() const { return m_TeamRows; }
    CBCButton* GetCreateTeamButton() const { return m_pCreateTeam.get(); }
    const std::vector<std::unique_ptr<CBCButton>>& GetTechnologyRows() const { return m_TechnologyRows; }
    CForeignRelationsPlayersWindow* GetPlayersPage() const { return m_pPlayers.get(); }

    // The open dialog, or null.
    static CForeignRelationsDialog3* GetOpenDialog();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    void PlaceFromPreferences();
    void BuildTabs(CWnd* content);
    void BuildTechnology();
    void LayoutPages(int cx, int cy);
    CBCButton& AddTeamLabel(const CString& text, const CRect& rect, CWnd* parent);
    void Unregister();

    int m_nPage = enumPlayersPage;
    bool m_bRegistered = false;
    // Set while Create Team's dialog runs inside its button's click; a
    // refresh arriving then waits, since it would delete that button.
    bool m_bCreatingTeam = false;
    bool m_bTeamsStale = false;
    CGeneralWindow m_wndContent;
    CTabOutline m_TabOutline;
    CBCButton m_btnTabs[4];
    std::unique_ptr<CForeignRelationsPlayersWindow> m_pPlayers;
    std::unique_ptr<CGeneralSubWindow2> m_pCirclePage, m_pTeamsPage, m_pTechnologyPage, m_pTechnologyList;
    std::unique_ptr<CBCCanvas> m_pCanvas;
    std::vector<std::unique_ptr<CBCButton>> m_Legend, m_Headers, m_TeamRows, m_TeamLabels, m_TechnologyRows;
    std::vector<std::unique_ptr<CBCButton>> m_CircleNames;  // each nation's name under its place on the circle
    std::unique_ptr<CBCButton> m_pCreateTeam;
    CMaskedBitmap m_bmpFlags2, m_bmpFlags3, m_bmpMicroscope, m_bmpWhiteFace, m_bmpTeam, m_bmpAllies, m_bmpPact,
        m_bmpWar, m_bmpDeath, m_bmpChecked;
};

// The game-settings panel's modal dialogs. Each works on copies of the
// panel's values; the panel takes them back only after IDOK.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

// These are declared but not defined here, so the unique_ptr members below can name them. Deleting
// such an object needs its full definition, which is why the dialogs' destructors are declared
// here and must be defined in a source file that includes CEdit and CPlayerTeamSetup.
class CEdit;
class CMapSettingsWindow;
class CPlayerTeamSetup;

using TeamList = std::vector<std::unique_ptr<CPlayerTeamSetup>>;
// Replaces `to` with copies of the teams of `from`.
void CopyTeams(const TeamList& from, TeamList& to);

// Rules modifiers: starting state, victory and research.
class CMapSettingsRulesModifiersDialog : public CCustomDialog {
public:
    static constexpr UINT kTeams = 8534, kResources = 8881, kStartingCities = 8879, kRandomCities = 8883,
                          kAllAtWar = 8893, kCustomCities = 8880, kVictory = 8817, kEndTurn = 8858,
                          kResearchRate = 8697, kFreeResearchCost = 8864, kFreeResearchEdit = 1000;

    explicit CMapSettingsRulesModifiersDialog(CWnd* parent = nullptr);
    ~CMapSettingsRulesModifiersDialog() override;
    // Takes copies of the teams, so edits in the dialog leave the panel's own list alone. After
    // IDOK the panel copies m_Teams back with CopyTeams.
    void SetTeams(const TeamList& teams) { CopyTeams(teams, m_Teams); }
    BOOL OnInitDialog() override;
    void OnOK() override;

    void UpdateResourcesButton();
    void UpdateChecks();
    void UpdateVictoryButton();
    void UpdateEndTurnButton();
    void UpdateResearchRateButton();
    void UpdateFreeResearchCostButton();
    void UpdateStartingCitiesButton();
    void UpdateTeamsButton();
    void OnCustomStartingCities();
    void OnEditTeams();
    LRESULT OnPopupResult(WPARAM notifyId);

    // Set by the panel to itself before DoModal. The dialog does not own it, and the panel
    // outlives the dialog because DoModal returns inside the panel's own method.
    CMapSettingsWindow* m_pSettingsWindow = nullptr;
    bool m_bResourcesOn = false;
    // The panel takes 2 as the ordinary number and shows a modifier line for anything else.
    int m_nStartingCities = 0;
    bool m_bRandomCityLocations = false;
    int m_nFreeResearch = 0;
    int m_nFreeProduction = 0;
    // 1 is the last player or team left in the game. 2, 3 and 4 are control of 90, 80 and 70
    // percent of the map's population.
    int m_nVictoryCondition = 1;
    // 0 means that the game has no closing turn.
    int m_nEndTurn = 0;
    // A factor, not a percentage: 1.0f is the normal rate and 1.5f is shown by the panel as 150%.
    float m_fResearchRate = 1.0f;
    // 0 gives no free technology. Another value is the highest cumulative cost that is given for
    // free.
    int m_nFreeResearchAllTechCost = 0;
    bool m_bAllAtWar = false;
    TeamList m_Teams;
    // Eleven places let a player number from 1 to 10 be used as the index without subtracting one.
    int m_anStartingCities[11] = {};
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblImage1, m_lblHeader1, m_lblHeader2, m_lblImage3, m_lblHeader3, m_lblFreeResearch,
        m_lblFreeProduction;
    CBCButton m_btnTeams, m_btnResources, m_btnStartingCities, m_btnRandomCities, m_btnAllAtWar, m_btnVictory,
        m_btnEndTurn, m_btnResearchRate, m_btnFreeResearchCost;
    std::unique_ptr<CEdit> m_editFreeResearch, m_editFreeProduction;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPopup(CBCButton& button, UINT id);
    CMaskedBitmap m_bmpFlags, m_bmpMicroscope, m_bmpCheckOn, m_bmpCheckOff;
};

// Each player's own number of starting cities.
class CMapSettingsCustomNumberOfCitiesDialog : public CCustomDialog {
public:
    explicit CMapSettingsCustomNumberOfCitiesDialog(CWnd* parent = nullptr);
    ~CMapSettingsCustomNumberOfCitiesDialog() override;
    BOOL OnInitDialog() override;
    void BuildRows();
    LRESULT OnPopupResult(WPARAM notifyId);

    int m_nStartingCities = 0;
    CMapSettingsWindow* m_pSettingsWindow = nullptr;
    // The size leaves room for the player numbers 1 to 10 as indexes, as in the rules modifiers
    // dialog.
    int m_anStartingCities[11] = {};
    int m_nCurrentPlayer = 0;
    CGeneralWindow m_wndFrame;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;
    CBCButton m_aCityButtons[11];

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The players' starting teams.
class CInitialTeamsDialog : public CCustomDialog {
public:
    static constexpr UINT kCreateTeam = 8882;
    static constexpr int kTeamPopupNotify = 8168;

    explicit CInitialTeamsDialog(CWnd* parent = nullptr);
    ~CInitialTeamsDialog() override;
    // Copies the teams, so a cancelled dialog has changed nothing in the list it was given.
    void SetTeams(const TeamList& teams) { CopyTeams(teams, m_Teams); }
    BOOL OnInitDialog() override;
    void BuildRows();
    void OnCreateTeam();
    LRESULT OnPopupResult(WPARAM notifyId);

    CMapSettingsWindow* m_pSettingsWindow = nullptr;
    std::vector<std::unique_ptr<CBCButton>> m_RowButtons;
    TeamList m_Teams;
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblPlayers, m_lblTeam;
    int m_nCurrentPlayer = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// How many computer players join at random, their level and production.
class CAddRandomNumberOfAIPlayersDialog : public CCustomDialog {
public:
    static constexpr UINT kMinimum = 8855, kMaximum = 8856, kLevel = 8857, kProduction = 8307, kUnits = 8289;

    explicit CAddRandomNumberOfAIPlayersDialog(CWnd* parent = nullptr);
    ~CAddRandomNumberOfAIPlayersDialog() override;
    BOOL OnInitDialog() override;
    void UpdateCaptions();
    LRESULT OnPopupResult(WPARAM notifyId);

    // When minimum and maximum are both 0, no random computer players join. The panel's
    // GetSettings limits both to the free places on the map before they go into a record.
    int m_nMinRandomAI = 0;
    int m_nMaxRandomAI = 0;
    // A player kind as the panel numbers them: 3 is Novice, 4 is Veteran and 5 is Elite.
    int m_nRandomAIKind = 3;
    // A factor, where 1.0f stands for 100% production.
    float m_fRandomAIProduction = 1.0f;
    CGeneralWindow m_wndFrame;
    CBCButton m_btnMinimum, m_btnMaximum, m_btnLevel, m_btnProduction, m_btnUnits;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Custom city and resource densities of a random map, in percent.
class CCityAndResourceDensityDialog : public CCustomDialog {
public:
    static constexpr UINT kCities = 8836;  // then gold, food, iron, oil

    explicit CCityAndResourceDensityDialog(CWnd* parent = nullptr);
    ~CCityAndResourceDensityDialog() override;
    BOOL OnInitDialog() override;
    void UpdateCaptions();
    LRESULT OnPopupResult(WPARAM notifyId);
    int* Member(UINT id);

    // Signed differences from the normal density, so 0 is normal and not empty. A cities value of
    // 20 is shown by the panel as "Cities +20%", and -10 as "Cities -10%".
    int m_nCitiesDensity = 0, m_nGoldDensity = 0, m_nFoodDensity = 0, m_nIronDensity = 0, m_nOilDensity = 0;
    CGeneralWindow m_wndFrame;
    CBCButton m_btnDensity[5];

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

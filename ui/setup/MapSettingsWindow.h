// CMapSettingsWindow: the scrolling panel that shows, and where its mode
// allows edits, every setting of one game: the player rows, the map, the
// calendar and turn timer, the rules set with its modifiers and teams, and
// the random computer players. The new-game dialog, the multiplayer setup,
// the in-game settings view and the map editor host it; it never starts a
// game itself.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCBox.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CMapSettingsWindow;
class CPlayerTeamSetup;
class CSpinButtonCtrl;
class CUnitset;
class CWorldBuildDesc;

// One player row (numbers 1 to 10) with its five buttons in the player table.
class CMapSettingsPlayer {
public:
    CMapSettingsPlayer(CMapSettingsWindow* owner, int number, const CString& flag, const CString& name, int kind,
                       const CString& unitsubset);
    ~CMapSettingsPlayer();
    CMapSettingsPlayer(const CMapSettingsPlayer&) = delete;
    CMapSettingsPlayer& operator=(const CMapSettingsPlayer&) = delete;

    // Defaults: Novice AI, 100%, no target, generated name.
    void Reset();
    void CreateControls(CWnd* table);
    // Puts the values into the buttons and places them.
    void Refresh();
    CString GetKindCaption() const;
    CString GetGeneratedName() const;
    void UpdateFlagImage();
    CString GetProductionCaption() const;
    bool IsHuman() const { return m_nKind == 0 || m_nKind == 1 || m_nKind == 6; }
    // Command id of one of the row's buttons.
    UINT ButtonId(int column) const { return static_cast<UINT>(20000 + 10 * m_nNumber + column); }

    CMapSettingsWindow* m_pOwner;
    bool m_bAccepted = false;
    int m_nNumber;
    CString m_strTargetName;
    int m_nTargetId = -1;
    bool m_bLocked = false;  // out of the game
    int m_nSavedTurn = 0;
    CString m_strFlag;
    CString m_strName;
    CString m_strFixedName;  // the record's name for a computer player
    int m_nKind = 3;
    float m_fProduction = 1.0f;
    CString m_strUnitsubset;
    int m_anStartingResources[4] = {-1, -1, -1, -1};
    int m_nOwnStartingCities = -1;
    bool m_abPlayerFlags[2] = {false, false};
    CMaskedBitmap* m_pFlagBitmap = nullptr;  // owned
    CString m_strFlagBitmapFile;             // the file m_pFlagBitmap came from
    CBCButton m_btnFlag, m_btnKind, m_btnName, m_btnProduction, m_btnUnits;
};

class CMapSettingsWindow : public CGeneralSubWindow2 {
public:
    // The mode flags: what is shown and what its command may change.
    struct Flags {
        bool loadedGameShown = false, mapTypeShown = false, mapButtonShown = true, descriptionShown = false,
             descriptionEditable = false, widthEnabled = true, heightEnabled = true, wrapXEditable = true,
             wrapYEditable = true, mapIsKnownShown = true, mapIsKnownEditable = true, geographyShown = true,
             geographyEditable = true, densitiesShown = true, densitiesEditable = true, calendarShown = true,
             calendarEditable = true, timeLimitsShown = true, timeLimitsEditable = true, rulesShown = true,
             rulesEditable = true, modifiersEditable = true, playersShown = true, playerCountEditable = true,
             rowsEditable = true, rowKindsEditable = true, rowFlagsEditable = true, kindColumnShown = true,
             nameColumnShown = true, unitsColumnShown = true, randomAIEditable = true, randomAIShown = true;
        int tableIndent = 20;
    };

    // Command ids
    static constexpr UINT kMapTypeButton = 8105, kMapButton = 8019, kDescription = 8104, kWidthField = 8111,
                          kHeightField = 8112, kSpin = 1000, kWrapX = 1302, kWrapY = 1303, kMapIsKnown = 8079,
                          kGeography = 8647, kLandDensity = 8834, kDensities = 8835, kCustomDensities = 8850,
                          kCalendarMode = 8247, kMonth = 8248, kDay = 8249, kYear = 8250, kTurnLength = 8251,
                          kUseTimer = 8287, kSecondsField = 8288, kRules = 8020, kRulesMissing = 8714,
                          kRulesModifiers = 8816, kRandomAI = 8854, kPlayerCount = 8012, kEnterPlayerName = 8870;
    // Notify ids of the "Generate Random Map" / maps popup of the map button.
    static constexpr int kMapPopupNotify = 8019;

    CMapSettingsWindow();
    ~CMapSettingsWindow() override;

    // Building and laying out
    void CreateControls();
    void RefreshControls();
    void SetLoadedGame(const CString& name, int turn);
    void SetGameId(const CString& id) { m_strGameId = id; }
    const Flags& GetFlags() const { return m_Flags; }

    // The settings record: shown in the panel (only read), and the panel
    // written back (its players rebuilt, the random computer players limited
    // to the places left).
    void SetSettings(const CWorldBuildDesc& settings);
    void GetSettings(CWorldBuildDesc& settings);

    // Player rows
    CMapSettingsPlayer* FindRow(int number) const;
    CMapSettingsPlayer* FindRowByName(const CString& name) const;
    void GetRowTargetNames(std::vector<CString>& names) const;
    int CountHumanPlayers() const;
    int CountLocalPlayers() const;
    bool HasDuplicateFlags() const;
    void SetLocalPlayerName(const CString& name);
    void ResetPlayerRows();
    void AssignPlayerRow(int number, const CString& userName, int targetId, int savedTurn);
    void SetPlayerCount(int count);
    void ShowPlayerCount();
    CBCBox& PlayerTable() { return m_PlayerTable; }

    // Map and world
    // A map (".map") or a scenario (".scen") of the user's maps-and-scenarios
    // folder; false, with its box and nothing changed, when it cannot be played.
    bool LoadMap(const CString& fileName);
    void SetWrapLeftRight(bool on);
    void SetWrapTopBottom(bool on);
    void SetMapIsKnown(bool on);
    void ShowMapButton();
    void ShowGeography();
    void ShowLandDensity();
    void ShowDensities();
    void ShowRecommendedPlayers();
    CString GetSummaryText() const;
    static CString GeographyCaption(int geography);

    // Calendar and timer
    void ShowCalendarMode();
    void ShowMonth();
    void ShowDay();
    void ClampDay();
    void ShowYear();
    void ShowTurnLength();
    void ShowTimer();
    static CString MonthName(int month);
    static CString TurnLengthCaption(int days);

    // Rules, modifiers and random computer players
    void SetRulesSet(const CString& fileName);
    void ShowRulesName();
    CString GetRulesCaption() const;
    CString GetRulesTitle() const;
    void RefreshUnitSubsets();
    void ShowRulesMissing(bool missing);
    bool HasTeams() const;
    bool HasCustomStartingCities() const;
    void ShowRulesModifiersLabel();
    void ShowModifierLines();
    void ShowRandomAIPlayers();
    void OnRulesModifiers();
    void OnAddRandomAIPlayers();
    void OnCustomDensities();
    void OnEnterPlayerName();
    static CString VictoryCaption(int condition);

    // Dispatch
    void OnChildCommand(UINT id) override;
    LRESULT OnPopupResult(WPARAM notifyId);

    // Settings (defaults of every host)
    int m_nMode = 0;
    bool m_bChanged = false;
    CString m_strGameId;
    CString m_strLoadedGameName;
    int m_nLoadedGameTurn = 0;
    int m_nMapKind = 0;
    CString m_strMapTitle;
    CString m_strMapFileName;
    int m_nCalendarMode = 0;
    int m_nStartMonth = 1;
    int m_nStartDay = 1;
    int m_nStartYear = 1900;
    int m_nDaysPerTurn = 1;
    int m_nMinRandomAI = 0;
    int m_nMaxRandomAI = 0;
    int m_nRandomAIKind = 3;
    float m_fRandomAIProduction = 1.0f;
    CString m_strRandomAIUnits;
    int m_nMaxPlayers = 10;
    CString m_strDescription;
    int m_nWidth = 1000, m_nHeight = 1000;
    bool m_bWrapLeftRight = false, m_bWrapTopBottom = false;
    bool m_bMapIsKnown = false;
    int m_nGeography = 0;
    int m_nLandDensity = 50;
    int m_nDensityMode = 0;
    int m_nCitiesDensity = 0, m_nGoldDensity = 0, m_nFoodDensity = 0, m_nIronDensity = 0, m_nOilDensity = 0;
    bool m_bUseGameTimer = false;
    int m_nSecondsPerTurn = 120;
    CString m_strUnitsetName;
    CString m_strUnitsetFileId;
    bool m_bResourcesOn = true;
    int m_nStartingCities = 2;
    bool m_bRandomCityLocations = false;
    bool m_bAllAtWar = false;
    int m_nFreeResearch = 0;
    int m_nFreeProduction = 0;
    int m_nVictoryCondition = 1;
    int m_nEndTurn = 0;
    float m_fResearchRate = 1.0f;
    int m_nFreeResearchAllTechCost = 0;
    int m_nPlayerCount = 2;
    bool m_bSettingsGiven = false;  // a record came before CreateControls
    std::vector<std::unique_ptr<CMapSettingsPlayer>> m_Rows;
    std::vector<std::unique_ptr<CPlayerTeamSetup>> m_Teams;
    CBCBox m_PlayerTable;

    // Controls
    CBCStatic2 m_lblLoadIcon, m_lblLoadedGame, m_lblCurrentTurn, m_lblMapIcon, m_lblMapSettings;
    CBCButton m_btnMapType, m_btnMap;
    CBCStatic2 m_lblDescription;
    std::unique_ptr<CEdit> m_editDescription, m_editWidth, m_editHeight, m_editSeconds;
    std::unique_ptr<CSpinButtonCtrl> m_spinWidth, m_spinHeight, m_spinSeconds;
    CBCStatic2 m_lblWidth, m_lblHeight;
    CBCButton m_btnWrapX, m_btnWrapY, m_btnMapIsKnown;
    CBCStatic2 m_lblGeography, m_lblLandDensity, m_lblDensities;
    CBCButton m_btnGeography, m_btnLandDensity, m_btnDensities;
    CBCStatic2 m_lblCalendar;
    CBCButton m_btnCalendarMode, m_btnMonth, m_btnDay, m_btnYear, m_btnTurnLength;
    CBCStatic2 m_lblTimeLimits;
    CBCButton m_btnUseTimer;
    CBCStatic2 m_lblSeconds;
    CBCStatic2 m_lblRulesIcon, m_lblRules;
    CBCButton m_btnRules, m_btnRulesMissing, m_btnRulesModifiers;
    // Modifier lines, in layout order: resources, teams, starting cities,
    // random city locations, permanent war, free research, free production,
    // victory, last turn, research rate, free technologies.
    static constexpr int kModifierLines = 11;
    CBCStatic2 m_lblModifier[kModifierLines];
    CBCStatic2 m_lblPlayersIcon, m_lblPlayers;
    CBCButton m_btnPlayerCount;
    CBCStatic2 m_lblRecommended;
    CBCStatic2 m_lblHeaders[5];
    CBCButton m_btnRandomAI;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;

private:
    bool ModifierLineShown(int line) const;
    void ComputeFlags();
    void OnRowCommand(int number, int column);
    void OnRowPopupResult(int notifyId);
    void OnChooseMap();
    void OnMapPopupResult();
    bool LoadScenarioRecord(const CString& fileName, CWorldBuildDesc& record);
    void ShowCheck(CBCButton& button, bool on, int x);
    void FillTeamsLine();
    void FillStartingCitiesLine();
    CUnitset* SelectCurrentUnitset(bool ask) const;
    void RefreshRows();

    Flags m_Flags;
    bool m_bRulesMissing = false;
    bool m_bCreated = false;
    CMaskedBitmap m_bmpCheckOn, m_bmpCheckOff, m_bmpLoadIcon, m_bmpMap, m_bmpTimer, m_bmpTank, m_bmpFlags,
        m_bmpRandomAI;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_LineImages;  // flags drawn on the modifier lines
};

// The row a row button's popup concerns, read by the popup's result.
extern CMapSettingsPlayer* g_pMapSettingsEditedRow;

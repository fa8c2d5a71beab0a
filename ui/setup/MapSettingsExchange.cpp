// The panel's side of the settings record: a record shown in the panel
// (defaults, the last game, a loaded game, the host's settings, a map being
// edited) and the panel written back into one.
#include <algorithm>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "net/MessageTarget.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "rules/Unitset.h"
#include "ui/setup/MapSettingsDialogs.h"
#include "ui/setup/MapSettingsWindow.h"
#include "world/WorldBuildDesc.h"

namespace {

// Gives -1 when there is no target manager, the same value that a row uses for having no message
// target.
int OwnTargetId() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets ? targets->GetOwnId() : -1;
}

// Falls back to the caller's value while the field has no window. Once the window exists its text
// decides, and wcstol turns empty text into 0.
int FieldValue(const std::unique_ptr<CEdit>& field, int fallback) {
    if (!field || !field->m_hWnd) return fallback;
    return std::wcstol(field->WindowText().GetString(), nullptr, 10);
}

// A number typed and never left is kept to the range, as leaving does.
int SpinFieldValue(const std::unique_ptr<CEdit>& field, const std::unique_ptr<CSpinButtonCtrl>& spin, int fallback) {
    // The spin is asked only when the user can edit the field. RefreshControls makes the field
    // read-only and disables the spin together, and then the text is read as it stands, so a size
    // that a record gave is not forced into the spin's range.
    if (field && field->m_hWnd && !(field->GetStyle() & ES_READONLY) && spin && spin->m_hWnd &&
        spin->IsWindowEnabled())
        return spin->GetPos32();
    return FieldValue(field, fallback);
}

// Copies what new and existing rows have in common. Kind, unit subset and flag are left to the
// caller. For a new row this must run after the constructor, whose Reset would put these fields
// back to their defaults.
void CopyEntryIntoRow(const CPlayer& entry, CMapSettingsPlayer& row) {
    // A locked row keeps its kind: OnRowCommand opens no kind popup for it and Refresh shows it in
    // grey.
    row.m_bLocked = entry.IsEliminatedOrResigned();
    row.m_strTargetName = entry.m_strMessageTargetName;
    // The record marks a missing target with 0 and the panel marks it with -1.
    row.m_nTargetId = entry.m_iMessageTargetId == 0 ? -1 : entry.m_iMessageTargetId;
    // A local player is this machine's user whoever stored the record.
    if (entry.m_iKind == 0) row.m_nTargetId = OwnTargetId();
    row.m_strName = entry.m_strName;
    // Kept apart from the shown name so that GetGeneratedName gives a computer player this name
    // back instead of drawing a random one.
    row.m_strFixedName = entry.m_strName;
    row.m_fProduction = entry.m_fProductionMultiplier;
    // The order money, iron, oil, food is a convention shared with GetSettings. Changing it on one
    // side alone would swap a player's resources on the way through the panel.
    row.m_anStartingResources[0] = entry.m_iStartingMoney;
    row.m_anStartingResources[1] = entry.m_iStartingIron;
    row.m_anStartingResources[2] = entry.m_iStartingOil;
    row.m_anStartingResources[3] = entry.m_iStartingFood;
    // -1 means that the player gets the common number of starting cities.
    row.m_nOwnStartingCities = entry.m_iStartingCities;
    // Index 0 is the ban on making peace and index 1 the ban on declaring war, in the same order
    // as GetSettings writes them.
    row.m_abPlayerFlags[0] = entry.m_bCannotMakePeace;
    row.m_abPlayerFlags[1] = entry.m_bCannotDeclareWar;
}

}  // namespace

// Works both before and after the controls exist. The values and rows are stored first, and
// without a height field the method stops there, leaving CreateControls to show them later. With
// controls, it goes on to bring every section up to date.
void CMapSettingsWindow::SetSettings(const CWorldBuildDesc& settings) {
    // Tells CreateControls that a record has been given, so that it does not load the demo map
    // over it.
    m_bSettingsGiven = true;
    m_strLoadedGameName = settings.m_strGameName;
    m_nLoadedGameTurn = settings.m_iGameTurn;
    // 0 is a random map, 1 a map file and 2 a scenario.
    m_nMapKind = settings.m_iMapKind;
    // A random map has room for every player; a map's own limit stays.
    if (m_nMapKind == 0) m_nMaxPlayers = 10;
    m_strMapTitle = settings.m_strMapTitle;
    m_strMapFileName = settings.m_strMapFileName;
    m_nCalendarMode = settings.m_Calendar.m_iDisplayMode;
    // The start date, not the current turn's: a loaded game sent on again
    // must keep the day it began.
    CGameCalendar start = settings.m_Calendar;
    // The copy is set back to turn 1, so the month and day read from it are those of the first
    // turn. The record's own calendar stays untouched.
    start.m_iCurrentTurn = 1;
    start.GetMonthAndDay(m_nStartMonth, m_nStartDay);
    m_nStartYear = settings.m_Calendar.m_iStartYear;
    m_nDaysPerTurn = settings.m_Calendar.m_iDaysPerTurn;
    m_bWrapLeftRight = settings.m_bWrapX;
    m_bWrapTopBottom = settings.m_bWrapY;
    m_bUseGameTimer = settings.m_bUseGameTimer;
    m_nSecondsPerTurn = settings.m_iSecondsPerTurn;
    m_nGeography = settings.m_iLandForm;
    m_nLandDensity = settings.m_iLandDensity;
    m_nDensityMode = settings.m_iDensityMode;
    m_nCitiesDensity = settings.m_iCityDensity;
    m_nGoldDensity = settings.m_iGoldDensity;
    m_nFoodDensity = settings.m_iFoodDensity;
    m_nIronDensity = settings.m_iIronDensity;
    m_nOilDensity = settings.m_iOilDensity;
    m_nFreeProduction = settings.m_iFreeProduction;
    m_nFreeResearch = settings.m_iFreeResearch;
    m_nPlayerCount = settings.m_iPlayerCount;
    CopyTeams(settings.m_Teams, m_Teams);
    m_nMinRandomAI = settings.m_iMinRandomAIPlayers;
    m_nMaxRandomAI = settings.m_iMaxRandomAIPlayers;
    m_nRandomAIKind = settings.m_iRandomAIPlayerKind;
    m_fRandomAIProduction = settings.m_fRandomAIProduction;
    m_strRandomAIUnits = settings.m_strRandomAIUnitsubset;
    // Any non-zero mode counts as a known map, and GetSettings writes it back as 1.
    m_bMapIsKnown = settings.m_iVisibilityMode != 0;
    m_nWidth = settings.m_iWorldWidth;
    m_nHeight = settings.m_iWorldHeight;
    m_strDescription = settings.m_strDescription;
    m_strUnitsetName = settings.m_strUnitsetFileName;
    if (m_strUnitsetName.IsEmpty() && g_pCommonState && g_pCommonState->GetUnitset())
        m_strUnitsetName = g_pCommonState->GetUnitset()->GetFileName();
    // The record's title field carries the panel's file id of the rules set, and GetSettings
    // stores it there again.
    m_strUnitsetFileId = settings.m_strUnitsetTitle;
    m_bResourcesOn = settings.m_bResources;
    m_nStartingCities = settings.m_iStartingCities;
    m_bRandomCityLocations = settings.m_bRandomCityLocations;
    m_bAllAtWar = settings.m_bPermanentWar;
    m_nVictoryCondition = settings.m_iVictoryCondition;
    m_nEndTurn = settings.m_iEndTurn;
    m_fResearchRate = settings.m_fResearchRate;
    m_nFreeResearchAllTechCost = settings.m_iFreeResearchCost;

    bool added = false;
    for (int number = 1; number <= settings.m_iPlayerCount; ++number) {
        const CPlayer* entry = settings.FindPlayer(number);
        // A number without an entry leaves the row of that number as it was.
        if (!entry) continue;
        // An existing row is updated in place. That keeps its buttons, and a
        // g_pMapSettingsEditedRow that points to it stays valid.
        if (CMapSettingsPlayer* row = FindRow(number)) {
            row->m_nKind = entry->m_iKind;
            row->m_strUnitsubset = entry->m_strUnitsubset;
            row->m_strFlag = entry->m_strFlagFile;
            CopyEntryIntoRow(*entry, *row);
            continue;
        }
        // The unit subset too: the rules set checks it once the controls exist.
        auto row = std::make_unique<CMapSettingsPlayer>(this, number, entry->m_strFlagFile, entry->m_strName,
                                                        entry->m_iKind, entry->m_strUnitsubset);
        CopyEntryIntoRow(*entry, *row);
        m_Rows.push_back(std::move(row));
        added = true;
    }
    // GetSettings numbers the players by their position in m_Rows, so the rows must stay in the
    // order of their numbers.
    if (added)
        std::sort(m_Rows.begin(), m_Rows.end(),
                  [](const auto& a, const auto& b) { return a->m_nNumber < b->m_nNumber; });

    // Without controls there is nothing to show yet. CreateControls reads the members stored above
    // and keeps the rows that were made here.
    if (!m_editHeight || !m_editHeight->m_hWnd) return;
    ShowMapButton();
    if (m_nMapKind == 0) {
        // Computer players of a random map get names of their own again.
        for (auto& row : m_Rows) row->m_strFixedName.Empty();
    } else if (m_btnMapType.m_hWnd) {
        m_btnMapType.SetWindowText(m_nMapKind == 2 ? GetLanguageText(919, L"Map Type: Scenario")
                                                   : GetLanguageText(917, L"Map Type: Map"));
        m_btnMapType.SizeToContent();
        m_btnMapType.Invalidate();
    }
    // The text is set directly and not through the spins, which would keep the size to their own
    // range.
    m_editHeight->SetWindowText(FormatString(L"%d", m_nHeight));
    m_editWidth->SetWindowText(FormatString(L"%d", m_nWidth));
    SetWrapLeftRight(m_bWrapLeftRight);
    SetWrapTopBottom(m_bWrapTopBottom);
    SetMapIsKnown(m_bMapIsKnown);
    ShowLandDensity();
    ShowDensities();
    ShowGeography();
    ShowCalendarMode();
    ShowMonth();
    ShowDay();
    ShowYear();
    ShowTurnLength();
    ShowTimer();
    // Comes after the rows are filled in, because it ends in RefreshUnitSubsets, which checks each
    // row's unit subset against the rules set.
    SetRulesSet(m_strUnitsetName);
    ShowRulesModifiersLabel();
    ShowModifierLines();
    if (m_editDescription) m_editDescription->SetWindowText(m_strDescription);
    ShowPlayerCount();
    ShowRandomAIPlayers();
    // Comes last, since the flags and the layout depend on the map kind, the loaded game's name
    // and the modifiers set above.
    RefreshControls();
}

// Reads the typed fields into the members first and then writes the members into the record. It
// also changes the panel itself: the numbers of random computer players are cut to the free
// places, so panel and record agree afterwards.
void CMapSettingsWindow::GetSettings(CWorldBuildDesc& settings) {
    m_nWidth = SpinFieldValue(m_editWidth, m_spinWidth, m_nWidth);
    m_nHeight = SpinFieldValue(m_editHeight, m_spinHeight, m_nHeight);
    m_nSecondsPerTurn = SpinFieldValue(m_editSeconds, m_spinSeconds, m_nSecondsPerTurn);
    // Typing in the description does not update m_strDescription, because OnCommand ignores that
    // change message. The text has to be fetched here.
    if (m_editDescription && m_editDescription->m_hWnd) m_strDescription = m_editDescription->WindowText();

    settings.m_strGameName = m_strLoadedGameName;
    settings.m_iGameTurn = m_nLoadedGameTurn;
    settings.m_iMapKind = m_nMapKind;
    settings.m_strMapTitle = m_strMapTitle;
    settings.m_strMapFileName = m_strMapFileName;
    settings.m_Calendar.m_iDisplayMode = m_nCalendarMode;
    settings.m_Calendar.SetStartDate(m_nStartMonth, m_nStartDay);
    settings.m_Calendar.m_iStartYear = m_nStartYear;
    settings.m_Calendar.m_iDaysPerTurn = m_nDaysPerTurn;
    settings.m_bWrapX = m_bWrapLeftRight;
    settings.m_bWrapY = m_bWrapTopBottom;
    settings.m_bUseGameTimer = m_bUseGameTimer;
    settings.m_iSecondsPerTurn = m_nSecondsPerTurn;
    settings.m_iLandForm = m_nGeography;
    settings.m_iLandDensity = m_nLandDensity;
    settings.m_iDensityMode = m_nDensityMode;
    settings.m_iCityDensity = m_nCitiesDensity;
    settings.m_iGoldDensity = m_nGoldDensity;
    settings.m_iFoodDensity = m_nFoodDensity;
    settings.m_iIronDensity = m_nIronDensity;
    settings.m_iOilDensity = m_nOilDensity;
    settings.m_iFreeProduction = m_nFreeProduction;
    settings.m_iFreeResearch = m_nFreeResearch;
    settings.m_iPlayerCount = m_nPlayerCount;
    CopyTeams(m_Teams, settings.m_Teams);
    settings.m_iVisibilityMode = m_bMapIsKnown ? 1 : 0;
    settings.SetWorldSize(m_nWidth, m_nHeight);
    settings.m_strDescription = m_strDescription;
    settings.m_strUnitsetFileName = m_strUnitsetName;
    settings.m_strUnitsetTitle = m_strUnitsetFileId;
    settings.m_bResources = m_bResourcesOn;
    settings.m_iStartingCities = m_nStartingCities;
    settings.m_bRandomCityLocations = m_bRandomCityLocations;
    settings.m_bPermanentWar = m_bAllAtWar;
    settings.m_iVictoryCondition = m_nVictoryCondition;
    settings.m_iEndTurn = m_nEndTurn;
    settings.m_fResearchRate = m_fResearchRate;
    settings.m_iFreeResearchCost = m_nFreeResearchAllTechCost;

    // The entries are built anew from the rows, so none of the record's earlier players survive.
    settings.m_Players.clear();
    int number = 0;
    for (const auto& row : m_Rows) {
        // Rows above the player count stay in the panel with their settings but do not go into the
        // record.
        if (number >= m_nPlayerCount) break;
        // Numbers come from the position among the rows, so those in the record run 1, 2, 3
        // without a gap.
        ++number;
        auto entry = std::make_unique<CPlayer>(number, row->m_strName, 0, row->m_nKind, row->m_strFlag,
                                               row->m_strUnitsubset);
        entry->m_iKind = row->m_nKind;
        entry->m_strUnitsubset = row->m_strUnitsubset;
        entry->m_fProductionMultiplier = row->m_fProduction;
        entry->m_iStartingMoney = row->m_anStartingResources[0];
        entry->m_iStartingIron = row->m_anStartingResources[1];
        entry->m_iStartingOil = row->m_anStartingResources[2];
        entry->m_iStartingFood = row->m_anStartingResources[3];
        entry->m_iStartingCities = row->m_nOwnStartingCities;
        entry->m_bCannotMakePeace = row->m_abPlayerFlags[0];
        entry->m_bCannotDeclareWar = row->m_abPlayerFlags[1];
        // The turn that AssignPlayerRow noted for the player, or 0 after a reset.
        entry->m_iSetupValue = row->m_nSavedTurn;
        // A computer player has no message target, so its entry keeps what the CPlayer constructor
        // set.
        if (row->IsHuman()) {
            entry->m_iMessageTargetId = row->m_nTargetId;
            entry->m_strMessageTargetName = row->m_strTargetName;
        }
        settings.m_Players.push_back(std::move(entry));
    }

    // More players than the map has places leave no room for random ones;
    // a negative count would reach the world builder otherwise.
    if (m_nPlayerCount + m_nMaxRandomAI > m_nMaxPlayers) m_nMaxRandomAI = m_nMaxPlayers - m_nPlayerCount;
    // The maximum is settled before the minimum, because clamp needs a lower bound that is not
    // above the upper one. With 10 places and 8 players, a range of 4 to 5 becomes 2 to 2. With 6
    // players on 4 places the maximum would be -2 and becomes 0.
    m_nMaxRandomAI = std::max(0, m_nMaxRandomAI);
    m_nMinRandomAI = std::clamp(m_nMinRandomAI, 0, m_nMaxRandomAI);
    // A scenario brings its own players, so no random ones are added to it.
    if (m_nMapKind == 2) m_nMinRandomAI = m_nMaxRandomAI = 0;
    settings.m_iMinRandomAIPlayers = m_nMinRandomAI;
    settings.m_iMaxRandomAIPlayers = m_nMaxRandomAI;
    settings.m_iRandomAIPlayerKind = m_nRandomAIKind;
    settings.m_fRandomAIProduction = m_fRandomAIProduction;
    settings.m_strRandomAIUnitsubset = m_strRandomAIUnits;
}

// The settings record through the game-settings panel: a record shown and
// read back, the start date of a loaded game, names and targets of the rows,
// and the limits on the random computer players.
#include <filesystem>

#include "common/CommonStateTestKit.h"
#include "core/ByteStream.h"
#include "mapview/images/AppImages.h"
#include "net/MessageTarget.h"
#include "platform/gui/Edit.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/setup/MapSettingsWindow.h"
#include "world/PlayerTeamSetup.h"
#include "world/WorldBuildDesc.h"

namespace qel::gui::test {
namespace {

using qel::test::CommonStateKit;

// Hosts the settings panel in a plain frame over a common state. Tests fill the panel from a
// record or through its fields and then read a record back with GetSettings.
class SettingsExchangeTest : public DialogTest {
protected:
    // The base comes first because it sets up the windows the rest relies on. The fixed seed keeps
    // generated computer names the same from run to run.
    void SetUp() override {
        DialogTest::SetUp();
        m_images.LoadFlags();
        qel::SRand(7);
    }
    // The panel is a child of the frame, so it goes first, and both go before the base takes its
    // window support down.
    void TearDown() override {
        m_panel.reset();
        m_frame.reset();
        DialogTest::TearDown();
    }
    // The panel of a mode with its controls; built=false leaves them unmade.
    CMapSettingsWindow& Open(int mode, bool built = true) {
        // An earlier panel must be gone before its parent frame is replaced on the next line.
        // References returned by a previous Open are dead from here on.
        m_panel.reset();
        m_frame = std::make_unique<CRecorder>();
        m_frame->CreateEx(0, L"Host", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0);
        m_panel = std::make_unique<CMapSettingsWindow>();
        m_panel->Create(CRect(0, 0, 440, 690), m_frame.get());
        // The mode has to be set before CreateControls, which builds the controls for it.
        m_panel->m_nMode = mode;
        if (built) m_panel->CreateControls();
        Pump();
        return *m_panel;
    }
    // Members are destroyed in reverse order, so the common state declared first outlives the
    // images, the frame and the panel.
    CommonStateKit kit;
    CAppImages m_images;
    std::unique_ptr<CRecorder> m_frame;
    std::unique_ptr<CMapSettingsWindow> m_panel;
};

// The target id of -1 means that no message target is attached. A test that wants one sets it
// afterwards, as FullRecord does for Ann.
void AddPlayer(CWorldBuildDesc& record, int number, int kind, const wchar_t* name, const wchar_t* flag) {
    auto player = std::make_unique<CPlayer>(number, name, 0, kind, flag, CString());
    player->m_iMessageTargetId = -1;
    record.AddPlayer(std::move(player));
}

// A record where every field the panel exchanges differs from its default.
std::unique_ptr<CWorldBuildDesc> FullRecord() {
    auto record = std::make_unique<CWorldBuildDesc>();
    CWorldBuildDesc& r = *record;
    r.m_strGameName = L"Campaign";
    r.m_iGameTurn = 7;
    r.m_iMapKind = 1;
    r.m_strMapTitle = L"Isles";
    r.m_strMapFileName = L"Isles.map";
    r.m_Calendar.m_iDisplayMode = 1;
    r.m_Calendar.SetStartDate(3, 10);
    r.m_Calendar.m_iStartYear = 1936;
    r.m_Calendar.m_iDaysPerTurn = 7;
    r.m_bWrapX = true;
    r.m_bWrapY = true;
    r.m_bUseGameTimer = true;
    r.m_iSecondsPerTurn = 240;
    r.m_iLandForm = 4;
    r.m_iLandDensity = 60;
    r.m_iDensityMode = 2;
    r.m_iCityDensity = 10;
    r.m_iGoldDensity = -10;
    r.m_iFoodDensity = 20;
    r.m_iIronDensity = -20;
    r.m_iOilDensity = 30;
    r.m_iFreeProduction = 3;
    r.m_iFreeResearch = 4;
    // Must agree with the three players added below, since the panel takes its count from here and
    // its rows from the player list.
    r.m_iPlayerCount = 3;
    r.m_iMinRandomAIPlayers = 1;
    r.m_iMaxRandomAIPlayers = 2;
    r.m_iRandomAIPlayerKind = enumEliteAI;
    r.m_fRandomAIProduction = 1.2f;
    r.m_strRandomAIUnitsubset = L"Axis";
    r.m_iVisibilityMode = 1;
    // Also sets the size in cells, at 4 units a cell: 1600 wide gives 400 cells.
    r.SetWorldSize(1600, 1200);
    r.m_strDescription = L"Three shores";
    r.m_strUnitsetFileName = CommonStateKit::kDefaultUnitset;
    r.m_bResources = false;
    r.m_iStartingCities = 3;
    r.m_bRandomCityLocations = true;
    r.m_bPermanentWar = true;
    r.m_iVictoryCondition = 3;
    r.m_iEndTurn = 90;
    r.m_fResearchRate = 1.5f;
    r.m_iFreeResearchCost = 500;
    AddPlayer(r, 1, enumLocalPlayer, L"Ann", L"Canada (Allied).bmp");
    AddPlayer(r, 2, enumVeteranAI, L"Bo", L"France.bmp");
    AddPlayer(r, 3, enumNoviceAI, L"Cy", L"Brazil.bmp");
    CPlayer& ann = *r.m_Players[0];
    // The panel gives the local player's row the own target id whatever the record held, so
    // another id here would not survive the round trip.
    ann.m_iMessageTargetId = GetMessageTargetManager()->GetOwnId();
    ann.m_strMessageTargetName = L"Me";
    ann.m_fProductionMultiplier = 1.5f;
    ann.m_iStartingMoney = 100;
    ann.m_iStartingIron = 200;
    ann.m_iStartingOil = 300;
    ann.m_iStartingFood = 400;
    ann.m_iStartingCities = 4;
    ann.m_bCannotMakePeace = true;
    r.m_Players[1]->m_bCannotDeclareWar = true;
    // Rows keep only unit subsets the rules set has.
    const std::vector<CString>& subsets =
        g_pCommonState->SelectUnitset(CommonStateKit::kDefaultUnitset, CString(), false)->GetUnitsubsetNames();
    // The first two players take the first subset and the third the last one. Where the rules set
    // has several, a mix-up of rows would show.
    for (auto& player : r.m_Players) player->m_strUnitsubset = subsets.front();
    r.m_Players[2]->m_strUnitsubset = subsets.back();
    auto team = std::make_unique<CPlayerTeamSetup>();
    team->m_strName = L"North";
    // Members are player numbers, not positions in the player list: this team holds Bo and Cy.
    team->m_Members.AddTail(2);
    team->m_Members.AddTail(3);
    r.AddTeam(std::move(team));
    return record;
}

// Serializes a record so that two can be compared over all the data they store, without naming
// fields. The length is passed explicitly because the data may contain zero bytes, which would
// otherwise end the string early.
std::string Bytes(const CWorldBuildDesc& record) {
    CByteStream s;
    record.Serialize(s);
    return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// Runs with and without controls, because the settings must be held by the panel itself and not
// just by its edit fields and buttons.
TEST_F(SettingsExchangeTest, ARecordShownAndReadBackKeepsEveryField) {
    auto record = FullRecord();
    // The panel takes the rules set's id from the rules it loads.
    record->m_strUnitsetTitle =
        g_pCommonState->SelectUnitset(CommonStateKit::kDefaultUnitset, CString(), false)->GetFileUID();
    for (bool built : {true, false}) {
        CMapSettingsWindow& panel = Open(0, built);
        // Three players and up to two random ones fit in ten places, so GetSettings has no reason
        // to lower the random limits.
        panel.m_nMaxPlayers = 10;  // a random map's, whatever the demo map left
        panel.SetSettings(*record);
        if (built) {
            EXPECT_EQ(panel.m_editWidth->WindowText(), CString(L"1600"));
            EXPECT_EQ(panel.m_btnMonth.WindowText(), CString(L"March"));
            EXPECT_EQ(panel.m_btnDay.WindowText(), CString(L"10"));
        }
        CWorldBuildDesc back;
        // The target starts with a player of its own; the comparison below fails unless
        // GetSettings replaces the list instead of adding to it.
        AddPlayer(back, 1, enumEliteAI, L"Old", L"India.bmp");
        back.m_strGameId = L"kept";
        panel.GetSettings(back);
        EXPECT_EQ(back.m_strGameId, CString(L"kept"));
        // The panel does not exchange the game id and left it as it was. Copying it over now keeps
        // it from spoiling the byte comparison.
        back.m_strGameId = record->m_strGameId;
        EXPECT_EQ(Bytes(back), Bytes(*record)) << (built ? "built" : "not built");
        EXPECT_EQ(back.m_iCellsX, 400);
    }
}

// By turn 7 the current date has moved past March 10. If the panel took the current date for the
// start, each save and load would push the start of the game later.
TEST_F(SettingsExchangeTest, ALoadedGameKeepsItsStartDate) {
    auto record = FullRecord();
    record->m_Calendar.m_iCurrentTurn = 7;  // a week a turn: 7 turns on is April 21
    CMapSettingsWindow& panel = Open(1);
    panel.SetSettings(*record);
    EXPECT_EQ(panel.m_nStartMonth, 3);
    EXPECT_EQ(panel.m_nStartDay, 10);
    CWorldBuildDesc back;
    panel.GetSettings(back);
    EXPECT_EQ(back.m_Calendar.m_iStartDay, record->m_Calendar.m_iStartDay);
}

TEST_F(SettingsExchangeTest, RowsTakeNamesAndTargetsByMapKind) {
    auto record = FullRecord();
    record->m_Players[0]->m_iMessageTargetId = 5;  // stored on another machine
    for (int kind : {0, 1}) {
        record->m_iMapKind = kind;
        CMapSettingsWindow& panel = Open(0);
        panel.SetSettings(*record);
        const CMapSettingsPlayer& computer = *panel.FindRow(2);
        EXPECT_EQ(computer.m_strName, CString(L"Bo"));
        // Computer players of a random map get generated names again.
        EXPECT_EQ(computer.m_strFixedName.IsEmpty(), kind == 0) << kind;
        // The stored id 5 means nothing on this machine, so the local player's row is tied to this
        // machine's own target.
        EXPECT_EQ(panel.FindRow(1)->m_nTargetId, GetMessageTargetManager()->GetOwnId());
    }
}

// SetSettings may run before the controls exist. CreateControls must then fill up to ten rows
// without replacing the three already there, and must not load its default map.
TEST_F(SettingsExchangeTest, RowsOfARecordComeBeforeTheControlsAndTheRestAfter) {
    auto record = FullRecord();
    CMapSettingsWindow& panel = Open(0, false);
    panel.SetSettings(*record);
    ASSERT_EQ(panel.m_Rows.size(), 3u);
    EXPECT_EQ(panel.m_Rows[1]->m_nKind, enumVeteranAI);
    panel.CreateControls();
    EXPECT_EQ(panel.m_Rows.size(), 10u);
    EXPECT_EQ(panel.FindRow(3)->m_strName, CString(L"Cy"));
    // The record's map stays: no demo map over it.
    EXPECT_EQ(panel.m_strMapFileName, CString(L"Isles.map"));
}

// The room for random players is the places minus the players, and both limits are cut to it. Four
// places with three players leave 1, so 2 to 3 becomes 1 to 1; with five players the room is -1
// and counts as 0.
TEST_F(SettingsExchangeTest, RandomComputerPlayersAreLimitedToThePlacesLeft) {
    const struct {
        int players, places, minimum, maximum, mapKind;
        int wantMin, wantMax;
    } cases[] = {
        {3, 4, 2, 3, 1, 1, 1},  // one place left
        {5, 4, 1, 2, 1, 0, 0},  // more players than places: none, never negative
        {2, 10, 1, 3, 0, 1, 3},
        {2, 10, 1, 3, 2, 0, 0},  // a scenario has its own players
    };
    for (const auto& c : cases) {
        CMapSettingsWindow& panel = Open(0);
        // Set after Open, because creating the controls loads the demo map and that sets the
        // number of places.
        panel.m_nMaxPlayers = c.places;
        panel.m_nPlayerCount = c.players;
        panel.m_nMinRandomAI = c.minimum;
        panel.m_nMaxRandomAI = c.maximum;
        panel.m_nMapKind = c.mapKind;
        CWorldBuildDesc back;
        panel.GetSettings(back);
        EXPECT_EQ(back.m_iMinRandomAIPlayers, c.wantMin) << c.players << "/" << c.places;
        EXPECT_EQ(back.m_iMaxRandomAIPlayers, c.wantMax) << c.players << "/" << c.places;
        // The player count itself is not cut to the places: five players in four places still give
        // five entries.
        EXPECT_EQ(static_cast<int>(back.m_Players.size()), c.players);
    }
    CMapSettingsWindow& panel = Open(0);
    // A random map's size is free, unlike a loaded map's, so the width typed below is taken.
    panel.m_nMapKind = 0;
    panel.RefreshControls();
    panel.m_editWidth->SetWindowText(L"1001");
    CWorldBuildDesc back;
    panel.GetSettings(back);
    EXPECT_EQ(back.m_iWorldWidth, 1001);
    // Cells are whole: 1001 / 4 is cut to 250, while the world width keeps the odd unit.
    EXPECT_EQ(back.m_iCellsX, 250);
}

// This fixture writes no map of its own, so the six places can only come from the map delivered
// with the program and copied into the user's folder.
TEST_F(SettingsExchangeTest, TheShippedDemoMapIsCopiedAndLoadedFirst) {
    CMapSettingsWindow& panel = Open(0);
    EXPECT_EQ(panel.m_nMapKind, 1);
    EXPECT_EQ(panel.m_strMapFileName, CString(L"DemoMap.map"));
    EXPECT_EQ(panel.m_nMaxPlayers, 6);
    EXPECT_TRUE(std::filesystem::exists(qel::NativePath(kit.Folder("MapsAndScenarios") + L"DemoMap.map")));
}

}  // namespace
}  // namespace qel::gui::test

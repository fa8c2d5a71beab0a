// "PBEM Settings" against the real web-server stand-in: which notification
// the seat may set, what OK sends and stores, the poll minutes, the list of
// all games with its failures, and the events of the shown world.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppState.h"
#include "app/Preferences.h"
#include "common/CommonStateTestKit.h"
#include "core/DocumentFolders.h"
#include "core/ProfileData.h"
#include "net/BCCurl.h"
#include "net/PBEMGameState.h"
#include "net/StandInWebServer.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/lobby/PBEMSettingsDialog.h"

namespace qel::gui::test {
namespace {

using qel::test::CommonStateKit;

// The game screen as the dialog sees it: the shown world.
class ShownWorldState : public CAppState {
public:
    CWorldDesc* GetWorldDesc() override { return world; }
    // Borrowed from the common state and not owned; null until StartGame sets it.
    CWorldDesc* world = nullptr;
};

// A test calls StartServer, StartGame and Open in that order: the game is registered at the
// server's address, and the dialog looks at the shown world and the tracked password when it is
// used.
class PBEMSettingsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Set before the preferences are loaded, so that they are read from the profile the tests
        // also check.
        qel::SetProfileIniPath(qel::GetUserDataFolder() + L"/Profile.ini");
        preferences = std::make_unique<CPreferences>();
        preferences->Load();
        SetPBEMFolder(kit.Folder("PBEM"));
        std::filesystem::create_directories(qel::NativePath(kit.Folder("PBEM")));
        log = qel::NativePath(kit.Folder("")) + "requests.log";
    }
    // Takes things down in reverse order of use. The dialog goes while the world and the server
    // still exist, and the global pointer is cleared before the state it points to is destroyed.
    void TearDown() override {
        dialog.reset();
        g_pGameAppState = nullptr;
        state.reset();
        server.reset();
        SetPBEMFolder(CString());
        preferences.reset();
        qel::SetProfileIniPath(CString());
        DialogTest::TearDown();
    }
    void StartServer(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--request-log", log});
        // A second call starts the new server before the old one is destroyed, since the
        // assignment comes after the start.
        server = StartStandInForClients(extra);
        // An ASSERT in a helper leaves only the helper; the calling test still runs on after the
        // failure.
        ASSERT_TRUE(server->IsRunning());
    }
    // A game of a local and a play-by-email player named "Spring" on the
    // server, its seat 1 with that password, tracked here with `tracked`.
    void StartGame(bool pbem, const std::string& tracked) {
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
        // The AI thread is stopped before the settings are changed below, so it cannot be reading
        // them at the same time.
        kit.state.StopAIThread();
        CWorldDescPlayer& world = *g_pCommonState->GetPlayerWorlds().front();
        // The world hands out its settings as const; the cast lets the test rename the running
        // game.
        auto& settings = const_cast<CWorldBuildDesc&>(*world.GetSettings());
        settings.m_strGameName = L"Spring";
        // The game is created with a computer player in the second place, who is turned into a
        // play-by-email player only afterwards.
        if (pbem) settings.m_Players[1]->m_iKind = enumPBEMPlayer;
        state = std::make_unique<ShownWorldState>();
        state->world = &world;
        g_pGameAppState = state.get();
        // Registers the game with seat 1 under "seatpw". A test passing another word as `tracked`
        // gets a client whose password the server refuses.
        CBCCurl add;
        add.SetURL(server->Url("/ServerAssets/PBEM/AddNewGame.php"));
        add.AddFormField("GameName", "Spring");
        add.AddFormField("Player0Password", "hostpw");
        add.AddFormField("Player1Password", "seatpw");
        add.Perform();
        ASSERT_NE(add.GetResponseString().find("Success"), std::string::npos);
        CPBEMGameStateList trackers;
        trackers.AddNewGame(L"Spring-P01", CString(qel::Utf8ToWide(tracked).c_str()), CString(), std::string());
        trackers.SaveAll();
        // Removes the record of the registration above, so that the log holds only what the dialog
        // itself requests.
        std::filesystem::remove(log);
    }
    // Opening again destroys the previous dialog, so a reference returned earlier must not be used
    // after the next call.
    CPBEMSettingsDialog& Open() {
        dialog = std::make_unique<CPBEMSettingsDialog>();
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return *dialog;
    }
    // Gives the requests in the order they were logged; a log that does not exist gives an empty
    // list.
    std::vector<std::string> LogLines() {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::vector<CString> RowTexts(const CBCButton& row) {
        std::vector<CString> texts;
        for (const auto& t : row.Texts()) texts.push_back(t->m_strText);
        return texts;
    }

    CommonStateKit kit;
    std::unique_ptr<CPreferences> preferences;
    std::unique_ptr<StandInWebServer> server;
    std::unique_ptr<ShownWorldState> state;
    std::unique_ptr<CPBEMSettingsDialog> dialog;
    std::string log;
};

TEST_F(PBEMSettingsTest, OutsidePlayByEmailBothChecksAreOffAndOKStillSends) {
    StartServer();
    StartGame(false, "seatpw");
    CPBEMSettingsDialog& d = Open();
    EXPECT_FALSE(d.m_btnNotifySubmitted.IsWindowEnabled());
    EXPECT_FALSE(d.m_btnNotifyProcessed.IsWindowEnabled());
    Screenshot("pbem_settings_this_game");
    d.m_editEmail->SetWindowText(L"ann@example.org");
    d.OnOK();
    // Two requests in all: opening the dialog fetched the settings, and OK sent them, with both
    // notifications as 0.
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "POST\t/ServerAssets/PBEM/GetEmailNotifications.php\tGameName=Spring\tFromPlayer=1\t"
                        "Password=*");  // the log hides it
    EXPECT_EQ(lines[1], "POST\t/ServerAssets/PBEM/SetEmailNotifications.php\tGameName=Spring\tFromPlayer=1\t"
                        "Password=*\tEmail=ann@example.org\tNotifyOnTurnsSubmitted=0\tNotifyOnTurnProcessed=0");
    // The address is also kept in the local profile, once the server has taken it.
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"BugSubmitEmail"), CString(L"ann@example.org"));
}

TEST_F(PBEMSettingsTest, TheHostSetsTheFirstNotificationAndAClientTheSecond) {
    StartServer();
    StartGame(true, "seatpw");
    CPBEMSettingsDialog& host = Open();
    EXPECT_TRUE(host.m_btnNotifySubmitted.IsWindowEnabled());
    EXPECT_FALSE(host.m_btnNotifyProcessed.IsWindowEnabled());
    // Only the click sets the flag; the address is typed in, and both go to the server with OK.
    ClickWindow(&host.m_btnNotifySubmitted);
    host.m_editEmail->SetWindowText(L"host@example.org");
    host.OnOK();

    // The server keeps it: a new dialog reads it back.
    CPBEMSettingsDialog& again = Open();
    EXPECT_TRUE(again.m_bNotifySubmitted);
    EXPECT_EQ(again.m_editEmail->WindowText(), CString(L"host@example.org"));

    // A client holds no server world.
    CWorldDescServer* serverWorld = kit.state.GetServerWorld();
    // The pointer is kept aside and put back at the end. The checks between are EXPECTs, since a
    // failing ASSERT would return with the server world still missing.
    kit.state.SetServerWorld(nullptr);
    CPBEMSettingsDialog& client = Open();
    EXPECT_FALSE(client.m_btnNotifySubmitted.IsWindowEnabled());
    EXPECT_TRUE(client.m_btnNotifyProcessed.IsWindowEnabled());
    // The client's dialog is closed before the server world comes back, so it never sees the
    // change.
    dialog.reset();
    kit.state.SetServerWorld(serverWorld);
}

TEST_F(PBEMSettingsTest, AWrongPasswordLeavesTheStoredEmail) {
    StartServer();
    // The server knows the seat by "seatpw", so both the fetch on opening and the sending on OK
    // fail.
    StartGame(true, "guessed");
    SetProfileDataValue(GetProfileDataPath(), L"BugSubmitEmail", L"old@example.org");
    CPBEMSettingsDialog& d = Open();
    // With no answer from the server to use, the box falls back to the address in the profile.
    EXPECT_EQ(d.m_editEmail->WindowText(), CString(L"old@example.org"));
    d.m_editEmail->SetWindowText(L"new@example.org");
    d.OnOK();
    // A refused OK must not store the new address, or the profile would differ from what the
    // server holds.
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"BugSubmitEmail"), CString(L"old@example.org"));
}

TEST_F(PBEMSettingsTest, PollMinutesAreKeptBetweenFiveAndSixty) {
    StartServer();
    StartGame(false, "seatpw");
    const struct {
        const wchar_t* typed;
        int stored;
    } cases[] = {{L"3", 5}, {L"75", 60}, {L"abc", 5}, {L"20", 20}};
    for (const auto& c : cases) {
        CPBEMSettingsDialog& d = Open();
        d.m_editMinutes->SetWindowText(c.typed);
        d.OnOK();
        EXPECT_EQ(preferences->GetPBEMUpdateTimer(), c.stored) << qel::WideToUtf8(CString(c.typed));
        // The value must be in the profile as well as in memory, or it would be lost at the next
        // start.
        EXPECT_EQ(qel::GetProfileString(L"Preferences", L"PBEMUpdateTimer"), FormatString(L"%d", c.stored));
    }
}

TEST_F(PBEMSettingsTest, AllGamesAreListedWithTheirDates) {
    StartServer();
    StartGame(false, "seatpw");
    CPBEMSettingsDialog& d = Open();
    ClickWindow(&d.m_btnTabs[2]);
    // Checked straight after the click: by then the request is over, so neither the loading nor
    // the failure label may remain.
    EXPECT_FALSE(d.m_lblCouldNotConnect.IsWindowVisible());
    EXPECT_FALSE(d.m_lblLoading.IsWindowVisible());
    ASSERT_EQ(d.m_lstGames.m_ItemList.size(), 1u);
    const std::vector<CString> texts = RowTexts(*d.m_lstGames.m_ItemList[0]);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], CString(L"Spring"));
    EXPECT_FALSE(texts[1].IsEmpty());  // the day it was added
    EXPECT_TRUE(texts[2].IsEmpty());   // no event yet
    Screenshot("pbem_settings_all_games");
    // The list is fetched by the click on the tab, so its request is the last in the log, and it
    // carries no game name or password.
    EXPECT_EQ(LogLines().back(), "GET\t/ServerAssets/PBEM/GetAllPBEMGames.php");
}

TEST_F(PBEMSettingsTest, AFailedOrStalledListSaysItCouldNotConnect) {
    for (const std::string option : {"--fail-page", "--delay-page"}) {
        // The first pass has the page fail outright; the second holds its answer back long enough
        // that the dialog must give up by itself.
        StartServer({option, option == "--fail-page" ? "GetAllPBEMGames.php" : "GetAllPBEMGames.php=30000"});
        StartGame(false, "seatpw");
        CPBEMSettingsDialog& d = Open();
        // The steady clock is used because a change of the system time cannot distort the measured
        // wait.
        const auto started = std::chrono::steady_clock::now();
        ClickWindow(&d.m_btnTabs[2]);
        // The cast cuts off fractions, so 24.9 seconds count as 24 and still pass the limit of 25.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(d.m_lblCouldNotConnect.IsWindowVisible()) << option;
        EXPECT_FALSE(d.m_lblLoading.IsWindowVisible());
        EXPECT_TRUE(d.m_lstGames.m_ItemList.empty());
        // A stalled server ends in the time-out, not in a hang.
        EXPECT_LT(seconds, 25) << option;
        // Clears the way for the next pass: the dialog goes first, then the global pointer to the
        // state that StartGame will replace, then the game.
        dialog.reset();
        g_pGameAppState = nullptr;
        kit.state.Clear();
    }
}

TEST_F(PBEMSettingsTest, DatesAndEventStatesAsShown) {
    // Both forms are read, fourteen bare digits and the dashed form with a time; only the day is
    // shown, with two digits, as in Mar 01.
    EXPECT_EQ(FormatEventDate(ParseTimestampText("20261216134500")), CString(L"Dec 16, 2026"));
    EXPECT_EQ(FormatEventDate(ParseTimestampText("2026-03-01 00:00:00")), CString(L"Mar 01, 2026"));
    // One digit too few, slashes for dashes, all zeros or letters make no date, and the result is
    // empty text rather than a wrong day.
    for (const char* odd : {"", "0", "2026121613450", "2026/03/01 00:00:00", "00000000000000", "abcdefghijklmn"})
        EXPECT_TRUE(FormatEventDate(ParseTimestampText(odd)).IsEmpty()) << odd;
    EXPECT_EQ(CPBEMSettingsDialog::EventStateText(7), CString(L"Valid"));
    // A state without a text of its own gives an empty string.
    EXPECT_TRUE(CPBEMSettingsDialog::EventStateText(9).IsEmpty());
}

}  // namespace
}  // namespace qel::gui::test

// The messenger's window against the web-server stand-in, on the virtual
// clock, with its frames in OS windows of their own: adding a game, the
// timed check and download, the event listed and announced, entering the
// game, removing it, and what "Profile.ini" gives and keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <tuple>

#include "messenger/LookForGamesDialog.h"
#include "messenger/MessengerFixture.h"

namespace {

using namespace qel;
using namespace qel::gui::test;
using namespace qel::messenger_test;

// Follows one seat through its whole life, each step building on the one before: the tracker that
// adding writes is what the check sends, the download advances and removal sets aside.
TEST_F(MessengerWindowTest, AddedGameIsCheckedDownloadedListedAndEntered) {
    Open();
    EXPECT_EQ(CRect(0, 0, 220, 220).Size(), [&] {
        CRect r;
        m_dlg->GetWindowRect(&r);
        return r.Size();
    }());
    EXPECT_EQ(CString(L"Wrong Game or Password"), AddGame(L"G-P03", L"wrong"));
    EXPECT_FALSE(FileExists(CPBEMGameState::GetTrackerPath(L"G-P03")));
    EXPECT_EQ(CString(L"Game Added"), AddGame(L"G-P03", L"p3"));
    CPBEMGameState tracker;
    ASSERT_TRUE(tracker.LoadTracker(L"G-P03"));
    EXPECT_EQ(CString(L"p3"), tracker.m_strPassword);
    // The flag was never typed in: it comes from the server, where SetUp gave seat 3 Brazil.bmp.
    EXPECT_EQ(CString(L"Brazil.bmp"), tracker.m_strFlagName);
    // Seats 1 and 3 are the players; the host in seat 0 is not among them.
    ASSERT_EQ(2u, tracker.m_players.size());
    EXPECT_EQ(1, tracker.m_players[0]->m_iPlayerNumber);
    EXPECT_EQ(CString(L"Canada.bmp"), tracker.m_players[0]->m_strFlagName);
    ASSERT_NE(nullptr, FindWindowByText(L"Game: G")) << "page 0 lists the game";
    Screenshot(m_dlg.get(), "messenger_page0");

    // The check timer asks, the next cycle's download writes the seat's event file.
    Upload(3, "OrdersSubmitted", L"Three submitted orders");
    // The profile names no interval here, and 15 minutes on the virtual clock bring the next
    // check. The download itself runs in real time, so it is waited for.
    AdvanceClock(15 * 60000);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->EventIdsOf(L"G-P03").empty(); }));
    // The server gives out the id, so the test takes it from the window instead of assuming a
    // number.
    const int32_t id = m_dlg->EventIdsOf(L"G-P03")[0];
    EXPECT_TRUE(FileExists(JoinPath(GetPBEMFolder(), FormatString(L"G-P03-%d.event", id))));
    EXPECT_EQ(CSystemTray::kAlertIcon, m_dlg->Tray().CurrentIcon());
    EXPECT_EQ(std::string("(1) Dravenmoor Messenger"), [&] {
        CString t;
        m_dlg->GetWindowText(t);
        return WideToUtf8(t.Str());
    }()) << "without a tray host the title carries the count";
    CPBEMGameState advanced;
    // Read afresh from disk, because the game is a separate program and sees only the file.
    ASSERT_TRUE(advanced.LoadTracker(L"G-P03"));
    EXPECT_EQ(id, advanced.m_iHighestEventId) << "the game sees the messenger's progress";

    // The game page lists the event; seeing it restores the normal icon.
    ClickWindow(FindWindowByText(L"Game: G"));
    EXPECT_EQ(3, m_dlg->GetPage());
    EXPECT_EQ(CSystemTray::kNormalIcon, m_dlg->Tray().CurrentIcon());
    // One event, so one button on the page.
    EXPECT_EQ(1u, m_dlg->m_PageButtons.size());
    Screenshot(m_dlg.get(), "messenger_page3");

    // Enter Game starts the game beside the messenger on the seat's save file.
    const CString stub = JoinPath(m_program, L"Qel");
    const std::string record = NativePath(m_dir.File(L"args.txt"));
    std::ofstream(NativePath(stub)) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    // Without the execute bit the script could not be started.
    chmod(NativePath(stub).c_str(), 0755);
    // Enter Game looks for the seat's save by name, so the file has to exist before the click; its
    // content does not matter here.
    std::ofstream(NativePath(JoinPath(GetSavedGamesFolder(), L"G-P03.game"))) << "save";
    ClickWindow(&m_dlg->m_btnEnter);
    // The game runs as a process of its own, and the shell creates the output file before printf
    // fills it. Hence the wait for content and not for the file.
    ASSERT_TRUE(PumpUntil([&] { return ReadAll(m_dir.File(L"args.txt")).size() > 0; }));
    EXPECT_EQ("-PBEM\nG-P03.game\n", ReadAll(m_dir.File(L"args.txt")));

    // Removing moves the tracker aside once; adding again starts afresh.
    auto remove = [&] {
        // The answer to the question box is set up before the menu item is chosen, since the box
        // blocks until it is closed.
        ScriptModal([](CWnd* box) { dynamic_cast<CDialog*>(box)->EndDialog(IDOK); });
        ClickWindow(&m_dlg->m_btnOptions);
        ChoosePopupItem(L"Remove Game");
        Pump();
    };
    remove();
    EXPECT_EQ(0, m_dlg->GetPage());
    EXPECT_EQ(nullptr, FindWindowByText(L"Game: G"));
    EXPECT_FALSE(FileExists(CPBEMGameState::GetTrackerPath(L"G-P03")));
    const CString old = CPBEMGameState::GetTrackerPath(L"G-P03") + L"-old";
    // Kept for comparison after the second removal.
    const std::string oldBytes = ReadAll(old);
    EXPECT_FALSE(oldBytes.empty());
    EXPECT_EQ(CString(L"Game Added"), AddGame(L"G-P03", L"p3"));
    CPBEMGameState fresh;
    ASSERT_TRUE(fresh.LoadTracker(L"G-P03"));
    // The new tracker starts at 0, so nothing is carried over from the one set aside.
    EXPECT_EQ(0, fresh.m_iHighestEventId);
    ClickWindow(FindWindowByText(L"Game: G"));
    remove();
    // The second removal had a different tracker to set aside, with its id at 0, so equal bytes
    // show that the first file stayed.
    EXPECT_EQ(oldBytes, ReadAll(old)) << "the first -old file is never overwritten";
}

TEST_F(MessengerWindowTest, EventsAnnouncedTogetherArriveOneACycleEachAnnouncedOnce) {
    {
        // The tracker is written directly, which skips the Add Game dialog, and the events are
        // uploaded before Open, so that the very first check finds the seat and all three.
        CPBEMGameState seat;
        seat.m_strKey = L"G-P03";
        seat.m_strPassword = L"p3";
        ASSERT_TRUE(seat.SaveTracker());
    }
    Upload(3, "IM", L"one");
    Upload(3, "IM", L"two");
    Upload(3, "IM", L"three");
    Open();
    // The first check (at start) queues all three; each cycle fetches one.
    for (size_t expected = 1; expected <= 3; ++expected) {
        // Waits for the next event and for the client to fall idle. The exact count afterwards
        // shows that a cycle did not fetch two.
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->EventIdsOf(L"G-P03").size() >= expected && !m_client->IsRequestRunning(); }))
            << expected;
        EXPECT_EQ(expected, m_dlg->EventIdsOf(L"G-P03").size());
        // Check Now within 5 s of the last check is ignored.
        m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kCheckNow, 0);
        // The virtual clock has not moved since the check that brought this event, so the command
        // falls within the five seconds. After 6000 ms more the same command is taken.
        EXPECT_FALSE(m_dlg->IsChecking());
        AdvanceClock(6000);
        m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kCheckNow, 0);
        // Either sign will do, as the check or a request may be the part under way when the
        // command returns.
        EXPECT_TRUE(m_dlg->IsChecking() || m_client->IsRequestRunning());
    }
    // Lets the check started in the last round finish. The one after it then finds all three
    // events already fetched and must add nothing.
    ASSERT_TRUE(PumpUntil([&] { return !m_client->IsRequestRunning() && !m_dlg->IsChecking(); }));
    AdvanceClock(6000);
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kCheckNow, 0);
    ASSERT_TRUE(PumpUntil([&] { return !m_client->IsRequestRunning() && !m_dlg->IsChecking(); }));
    EXPECT_EQ(3u, m_dlg->EventIdsOf(L"G-P03").size()) << "no id twice";
    // The files on disk agree with the list: three events, three files.
    EXPECT_EQ(3u, ListFolder(GetPBEMFolder(), L"*.event").size());
}

TEST_F(MessengerWindowTest, ProfileGivesPlacementAndIntervalAndKeepsTheGamesSections) {
    // A setting of the game's own in the same file, looked at again at the end to see that the
    // messenger's writes left it alone.
    WritePrivateProfileString(L"Preferences", L"Sound", L"1", GetProfileIniPath());
    WritePrivateProfileString(L"QelMessenger", L"x", L"-100", GetProfileIniPath());
    WritePrivateProfileString(L"QelMessenger", L"y", L"50", GetProfileIniPath());
    WritePrivateProfileString(L"QelMessenger", L"cx", L"50", GetProfileIniPath());
    WritePrivateProfileString(L"QelMessenger", L"cy", L"300", GetProfileIniPath());
    WritePrivateProfileString(L"QelMessenger", L"CheckForUpdatesEveryXMinutes", L"abc", GetProfileIniPath());
    Open();
    CRect r;
    m_dlg->GetWindowRect(&r);
    // x is raised from -100 to -20 and the width from 50 to 200, so the right edge is at 180; y =
    // 50 and the height of 300 are kept and give 350. The interval "abc" reads as 0 and becomes 5.
    EXPECT_EQ(CRect(-20, 50, 180, 350), r);
    EXPECT_EQ(5, m_dlg->GetInterval());

    // Without a tray host, minimising to the tray iconifies; restoring shows it again.
    EXPECT_STREQ("window", m_dlg->Tray().BackendName());
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kMinimizeToTray, 0);
    // An iconified window still counts as visible, unlike a hidden one, so the user can reach it
    // where there is no tray icon to click.
    EXPECT_TRUE(m_dlg->IsIconic());
    EXPECT_TRUE(m_dlg->IsWindowVisible());
    EXPECT_EQ(static_cast<int>(CQelMessengerDlg::kRestoreFromTray), m_dlg->Tray().GetDoubleClickCommand());
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kRestoreFromTray, 0);
    EXPECT_FALSE(m_dlg->IsIconic());

    // Typing "2" stores 5 once; the same value again writes nothing.
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kPreferences, 0);
    // The edit field is there once the preferences page is open, so the command above has to come
    // first.
    ASSERT_NE(nullptr, m_dlg->m_pIntervalEdit);
    // The interval is already 5, so it is first moved to 20; otherwise the step to "2" would prove
    // no change. Typing takes effect at the next pump, and 2 is raised to 5 both in memory and in
    // the file.
    m_dlg->m_pIntervalEdit->SetWindowText(L"20");
    Pump();
    EXPECT_EQ(20, m_dlg->GetInterval());
    m_dlg->m_pIntervalEdit->SetWindowText(L"2");
    Pump();
    EXPECT_EQ(5, m_dlg->GetInterval());
    EXPECT_EQ(CString(L"5"), GetProfileString(L"QelMessenger", L"CheckForUpdatesEveryXMinutes"));
    // The word struct is needed, since a function of the same name hides the type. A save that
    // puts a new file in place changes the inode, so equal numbers mean the old file is still
    // there.
    struct stat before {};
    stat(NativePath(GetProfileIniPath()).c_str(), &before);
    m_dlg->m_pIntervalEdit->SetWindowText(L"5");
    Pump();
    struct stat after {};
    stat(NativePath(GetProfileIniPath()).c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged interval rewrites nothing";
    Screenshot(m_dlg.get(), "messenger_page1");

    // Closing saves the placement beside the game's own sections.
    m_dlg->SetWindowPos(nullptr, 300, 200, 240, 260, SWP_NOZORDER);
    // Closes the window by the route a user's click on the frame takes, not by destroying it,
    // because the placement is saved on that way out. TearDown copes with a window that is already
    // gone.
    RequestCloseAsWindowManager(m_dlg.get());
    EXPECT_EQ(300, GetProfileInt(L"QelMessenger", L"x", 0));
    EXPECT_EQ(260, GetProfileInt(L"QelMessenger", L"cy", 0));
    EXPECT_EQ(CString(L"1"), GetProfileString(L"Preferences", L"Sound"));
}

}  // namespace

namespace {

using namespace qel;
using namespace qel::gui::test;
using namespace qel::messenger_test;

// "Online Games": its three headings over the list, the box that only swaps
// its picture, and rows of players a click selects one at a time.
TEST_F(MessengerWindowTest, OnlineGamesListsPlayersUnderTheirHeadingsAndSelectsARow) {
    Open();
    // Filled in by the script and checked after the dialog has ended. They start as false, so a
    // dialog that never opens fails the test too.
    bool headed = false, ticked = false;
    ScriptModal([&](CWnd* opened) {
        auto* dialog = dynamic_cast<CLookForGamesDialog*>(opened);
        ASSERT_NE(dialog, nullptr);
        headed = FindWindowByText(L"Name", dialog) && FindWindowByText(L"Looking For", dialog) &&
                 FindWindowByText(L"Last Login", dialog);
        EXPECT_TRUE(dialog->m_List.m_ItemList.empty());
        ClickWindow(&dialog->m_btnLooking);
        Pump();
        // Read before EndDialog, while the dialog is sure to exist.
        ticked = dialog->m_bLookingToJoin;
        dialog->EndDialog(IDOK);
    });
    // Opens the dialog from the window's own command and returns only when the script has ended
    // it.
    m_dlg->SendMessage(WM_COMMAND, 2014, 0);
    EXPECT_TRUE(headed);
    EXPECT_TRUE(ticked);

    // A second dialog, made directly, so that its players can be filled in before it is shown. The
    // two differ in being online, which changes the text of their rows.
    CLookForGamesDialog dialog(m_dlg.get());
    for (auto [name, online, pbem, login] : {std::tuple{L"Ann", true, true, "2026-12-01"},
                                             std::tuple{L"Bob", false, true, "2026-11-20"}}) {
        auto player = std::make_unique<CPlayerLookingForAGame>();
        player->m_strName = name;
        player->m_bOnline = online;
        player->m_bPBEM = pbem;
        player->m_strLastLogin = login;
        dialog.m_Players.push_back(std::move(player));
    }
    // Set before DoModal, which blocks; the script works on the dialog through the reference it
    // captured.
    ScriptModal([&](CWnd*) {
        // The rows are taken by index next, so a wrong count has to stop the script here.
        ASSERT_EQ(dialog.m_List.m_ItemList.size(), 2u);
        CBCButton& ann = *dialog.m_List.m_ItemList[0];
        CBCButton& bob = *dialog.m_List.m_ItemList[1];
        EXPECT_EQ(ann.WindowText(), CString(L"Ann"));
        ASSERT_EQ(ann.Texts().size(), 2u);
        // The name is the button's own text and the two others are extra texts on it. The first
        // joins what applies with a comma: Ann is online and plays by mail, Bob only the latter.
        EXPECT_EQ(ann.Texts().front()->m_strText, CString(L"Online, PBEM"));
        EXPECT_EQ(bob.Texts().front()->m_strText, CString(L"PBEM"));
        ClickWindow(&bob);
        Pump();
        // Rows are numbered from kFirstRow, so Bob, at index 1 of the list, is kFirstRow + 1.
        EXPECT_EQ(dialog.m_nSelectedRow, CLookForGamesDialog::kFirstRow + 1);
        EXPECT_EQ(bob.m_crBackground, RGB(235, 235, 235));
        ClickWindow(&ann);
        Pump();
        EXPECT_EQ(dialog.m_nSelectedRow, CLookForGamesDialog::kFirstRow);
        // Choosing Ann has to turn Bob's row from grey back to white, so that one row at most
        // looks selected.
        EXPECT_EQ(bob.m_crBackground, RGB(255, 255, 255));
        Screenshot(&dialog, "messenger_online_games");
        dialog.EndDialog(IDOK);
    });
    // DoModal gives back the code the script passed to EndDialog, so this also shows that the
    // script reached its end.
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

}  // namespace

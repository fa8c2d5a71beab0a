// The four-tab updates dialog, the new-version prompt and the play-by-email
// game creation dialog, against the web-server stand-in.
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "app/ShellServices.h"
#include "core/BCXMLDocument.h"
#include "net/BCCurl.h"
#include "net/QelInternetServer.h"
#include "platform/gui/Edit.h"
#include "tests/ui/content/ContentTestKit.h"
#include "toolkit/MessageDialogs.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/GetUpdateOrViewChangesDialog.h"
#include "ui/content/UpdatesDialog3.h"
#include "ui/content/UploadPBEMGameDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::gui::test {
namespace {

// The id is derived from the title, so "Europe" gets "U-Europe" and two rows of one title would
// share an id. Every row carries the same version, which leaves title and author to tell the file
// threads apart, as in Europe.Smith.map.
CatalogueRow MapRow3(const std::string& title, const std::string& author) {
    return {"map", "U-" + title, title, author, "20260101-120000", "4", "0", "0", "1.0"};
}

class UpdatesDialogTest : public ContentTest {
protected:
    void TearDown() override {
        // A test that signs in passes the address of a lobby object local to its body. That object
        // is gone by the time TearDown runs, so the pointer is cleared here before a later test
        // can reach it.
        SetContentLobbyClient(nullptr);
        ContentTest::TearDown();
    }
};

TEST_F(UpdatesDialogTest, TheFrameAndTabsFollowTheClientSize) {
    CUpdatesDialog3 d;
    d.SetInitialTab(kUpdatesTabUpdates);
    ScriptModal([&](CWnd*) {
        // An initial tab of 1 shows no tab until one is pressed.
        for (CWnd* tab : {static_cast<CWnd*>(&d.GetNews()), static_cast<CWnd*>(&d.GetUpdates()),
                          static_cast<CWnd*>(&d.GetDownloads()), static_cast<CWnd*>(&d.GetShare())})
            EXPECT_FALSE(tab->IsWindowVisible());
        CRect client;
        d.GetClientRect(&client);
        // The message is sent directly, so the layout runs for a client of 720 by 590 whatever
        // size the window really has. The frame is then 50 narrower and 70 lower than that (670 by
        // 520), and each tab checked is 3 and 46 less than the frame (667 by 474).
        d.SendMessage(WM_SIZE, 0, MAKELPARAM(720, 590));
        EXPECT_EQ(RectOf(&d.GetFrame()).Size(), CSize(670, 520));
        EXPECT_EQ(RectOf(&d.GetShare()).Size(), CSize(667, 474));
        EXPECT_EQ(RectOf(&d.GetNews()).Size(), CSize(667, 474));
        ClickWindow(FindWindowById(kUpdatesShareTab, &d));
        Pump();
        EXPECT_TRUE(d.GetShare().IsWindowVisible());
        EXPECT_EQ(d.GetCurrentTab(), kUpdatesTabShare);
        // No lobby client is set in this test, so the Share tab shows its sign-in notice instead
        // of a file list.
        EXPECT_NE(FindWindowByText(L"Must be signed-in to share files", &d.GetShare()), nullptr);
        d.EndDialog(IDCANCEL);
    });
    d.DoModal();
}

TEST_F(UpdatesDialogTest, OpenedOnDownloadsItSearchesOnceAfterATickAndOnNewsItShowsNewsAtOnce) {
    ContentServer server({MapRow3("Europe", "Smith"), MapRow3("Asia", "Smith")});
    ASSERT_TRUE(server.IsRunning());
    {
        CUpdatesDialog3 d;
        d.SetInitialTab(kUpdatesTabDownloads);
        d.SetSearchText(L"Europe.Smith.map");
        ScriptModal([&](CWnd*) {
            // Opening the dialog must not search by itself. The request is due only once the test
            // clock moves, which the 100 below brings about.
            EXPECT_TRUE(server.Requests("GetData_SMUItems2.php").empty());
            AdvanceClock(100);
            Pump();
            EXPECT_EQ(d.GetDownloads().GetRows().size(), 1u);
            // A further second must not start a second search. The count of one request is checked
            // after the dialog has closed.
            AdvanceClock(1000);
            d.EndDialog(IDCANCEL);
        });
        d.DoModal();
        const auto searches = server.Requests("GetData_SMUItems2.php");
        ASSERT_EQ(searches.size(), 1u);
        // The search text travels unchanged as the thread name, which has title, author and type
        // but no version. That is why one of the two catalogue rows came back above.
        EXPECT_EQ(searches[0][0], "FileThread=Europe.Smith.map");
    }
    CUpdatesDialog3 news;
    news.SetInitialTab(kUpdatesTabNews);
    ScriptModal([&](CWnd*) {
        EXPECT_TRUE(news.GetNews().IsWindowVisible());
        news.EndDialog(IDCANCEL);
    });
    news.DoModal();
}

TEST_F(UpdatesDialogTest, AVoteReachesEveryRowOfThatFileInBothTabs) {
    ContentServer server({MapRow3("Europe", "alice"), MapRow3("Asia", "alice")});
    ASSERT_TRUE(server.IsRunning());
    CQelInternetServer lobby;
    CString error;
    // The account name matches the author of both catalogue rows, and both are expected on the
    // Share tab.
    ASSERT_TRUE(lobby.UserLogin(2, L"alice", L"secret1", 1, false, error)) << Narrow(error);
    SetContentLobbyClient(&lobby);
    CUpdatesDialog3 d;
    d.SetInitialTab(kUpdatesTabShare);
    ScriptModal([&](CWnd*) {
        // The dialog opens on Share, so the Downloads tab is searched by hand to give both tabs
        // rows for the vote to reach.
        d.GetDownloads().Search();
        ASSERT_EQ(d.GetShare().GetRows().size(), 2u);
        ASSERT_EQ(d.GetDownloads().GetRows().size(), 2u);
        // The vote names a thread, not a row, so the dialog has to find the matching rows in each
        // tab by itself.
        d.OnScoreChanged(L"Europe.alice.map", 4, 4.0f, 1, 1.5f);
        for (const auto* rows : {&d.GetShare().GetRows(), &d.GetDownloads().GetRows()})
            for (const auto& row : *rows) {
                // The Asia rows are checked too: they must stay at no votes and no own mark, so an
                // update that touched every row would fail here.
                const bool europe = row->m_pHeader->GetTitle() == L"Europe";
                EXPECT_EQ(row->m_pHeader->m_iVotes, europe ? 1 : 0);
                EXPECT_EQ(row->m_pMarks->m_iMyVote, europe ? 4 : 0);
            }
        d.EndDialog(IDCANCEL);
    });
    d.DoModal();
}

// A map saved after the dialog was first opened is on the Share tab at the
// next opening.
TEST_F(UpdatesDialogTest, ADocumentSavedSinceTheLastOpeningIsListed) {
    // With an empty catalogue, the titles the Share tab shows can come only from the maps written
    // locally.
    ContentServer server(std::vector<CatalogueRow>{});
    ASSERT_TRUE(server.IsRunning());
    CQelInternetServer lobby;
    CString error;
    ASSERT_TRUE(lobby.UserLogin(2, L"alice", L"secret1", 1, false, error)) << Narrow(error);
    SetContentLobbyClient(&lobby);
    WriteLocalMap(L"Early", L"alice", L"20260101-120000");
    // Each call builds, opens and destroys a dialog of its own. The titles are copied out while it
    // is open because the rows belong to it, and they are sorted because the listing order is not
    // under test.
    auto titles = [] {
        std::vector<CString> shown;
        CUpdatesDialog3 d;
        d.SetInitialTab(kUpdatesTabShare);
        ScriptModal([&](CWnd*) {
            for (const auto& row : d.GetShare().GetRows()) shown.push_back(row->m_pHeader->GetTitle());
            d.EndDialog(IDCANCEL);
        });
        d.DoModal();
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<CString>{L"Early"}));
    // The second map is written between two openings in the same process, so a file list kept from
    // the first opening would lack "Later" and fail the next check.
    WriteLocalMap(L"Later", L"alice", L"20260102-120000");
    EXPECT_EQ(titles(), (std::vector<CString>{L"Early", L"Later"}));
}

TEST_F(UpdatesDialogTest, ClosedWhileTheServerSleepsItReturnsPromptly) {
    ContentServer server({}, {"--delay-page", "GetData_News.php=6000"});
    ASSERT_TRUE(server.IsRunning());
    // This is real time, not the test clock that AdvanceClock moves. The inner block puts the
    // dialog's destructor inside the measured span, because a wait for the worker could happen
    // there as well as in DoModal.
    const auto start = std::chrono::steady_clock::now();
    {
        CUpdatesDialog3 d;
        d.SetInitialTab(kUpdatesTabNews);
        AnswerModal(IDCANCEL);
        d.DoModal();
    }
    // The bound lies below the 6000 delay given for the news page, so a close that waited for the
    // reply would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// ---------------------------------------------------------------- the prompt

TEST_F(UpdatesDialogTest, ThePromptRecordsOnlyItsActionButtons) {
    // Each case gives the button pressed, the result of DoModal and the command left for the
    // caller. The commands are plain numbers here, so a change to what the dialog reports shows up
    // as a failure. Both ways of dismissing the prompt leave 0.
    const struct {
        UINT button;
        int result, command;
    } cases[] = {{ID_CAPTION_CLOSE, IDCANCEL, 0}, {IDCANCEL, IDCANCEL, 0}, {kPromptViewChanges, IDOK, 8779},
                 {kPromptDownload, IDOK, 8266}};
    for (const auto& c : cases) {
        CGetUpdateOrViewChangesDialog d;
        d.SetNewVersion(L"1.2.3");
        ScriptModal([&](CWnd*) {
            EXPECT_NE(FindWindowByText(L"A new version is available.  Update to version 1.2.3?", &d), nullptr);
            CWnd* button = FindWindowById(static_cast<int>(c.button), &d);
            ASSERT_NE(button, nullptr) << c.button;
            ClickWindow(button);
            // The script never calls EndDialog: the pressed button has to close the prompt itself,
            // and pumping lets that click be handled.
            Pump();
        });
        EXPECT_EQ(d.DoModal(), c.result) << c.button;
        EXPECT_EQ(d.GetPressedCommand(), c.command) << c.button;
    }
}

// ---------------------------------------------------------------- game creation

class PBEMCreationTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // The hook replaces the audible beep with a record of it. It captures this fixture, so
        // TearDown has to remove it before the fixture is destroyed.
        SetBeepHook([this](int frequency, int ms) { m_beeps.push_back({frequency, ms}); });
        // Players 1 (here), 2 (computer) and 3 (by e-mail).
        const int kinds[] = {enumLocalPlayer, enumComputerPlayer, enumPBEMPlayer};
        // Player numbers start at 1 and the array at 0, hence the i - 1. The three seats cover one
        // player of each kind, which lets the tests tell which kinds get keys.
        for (int i = 1; i <= 3; ++i)
            m_settings.AddPlayer(std::make_unique<CPlayer>(i, FormatString(L"Player%d", i), 0, kinds[i - 1],
                                                           L"Data\\Images\\Flags\\Sweden.bmp", L""));
    }
    void TearDown() override {
        SetBeepHook(nullptr);
        ContentTest::TearDown();
    }
    std::string Verify(const CString& key, const CString& password) {
        CBCCurl request;
        request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/PBEM/VerifyPlayerKeyAndPassword.php");
        request.AddFormFieldW("PlayerKey", key);
        // The last four characters are the seat suffix, so "Abc-x-P03" yields the game name
        // "Abc-x". A key passed in must therefore end in a dash, P and two digits.
        request.AddFormFieldW("GameName", key.Left(key.GetLength() - 4));
        request.AddFormFieldW("Password", password);
        request.SetTimeouts(10);
        request.Perform();
        CBCXMLDocument reply;
        reply.Parse(request.GetResponseString());
        return reply.GetRoot().GetChildValue("Result");
    }
    // Queues the answer to the next modal window, so it must be called before the click that
    // raises the box. A window of another type is recorded as "(not a box)" and closed as well, so
    // the test fails on the text comparison and does not hang in a modal loop.
    void ExpectBox() {
        ScriptModal([this](CWnd* d) {
            auto* box = dynamic_cast<CWarningDialog*>(d);
            m_boxes.push_back(box ? box->m_strMessage : CString(L"(not a box)"));
            static_cast<CDialog*>(d)->EndDialog(IDOK);
        });
    }

    // The dialog receives a pointer to these settings and writes the player keys into them, so
    // they have to outlive every dialog of a test.
    CWorldBuildDesc m_settings;
    std::vector<std::pair<int, int>> m_beeps;
    std::vector<CString> m_boxes;
};

TEST_F(PBEMCreationTest, ItCleansTheNameListsOnlyMailPlayersAndCreatesTheGame) {
    ContentServer server({});
    ASSERT_TRUE(server.IsRunning());
    CUploadPBEMGameDialog d;
    d.SetGameSettings(&m_settings);
    ScriptModal([&](CWnd*) {
        CEdit* name = d.GetNameEdit();
        ASSERT_NE(name, nullptr);
        name->SetFocus();
        Pump();
        // Selecting everything first makes the typed text replace the name already in the box.
        name->SetSel(0, -1);
        TypeText("Camp aign");
        Pump();
        // The space is refused with a single beep of 500 for 10, and the letters typed after it
        // still arrive.
        EXPECT_EQ(name->WindowText(), L"Campaign");
        EXPECT_EQ(m_beeps, (std::vector<std::pair<int, int>>{{500, 10}}));
        name->SetSel(0, -1);
        // The whole text arrives in one step, so refusing single keystrokes is not enough: the
        // edit must clean the resulting text. The "!" goes, and exactly one more beep is counted.
        name->ReplaceSel(L"Ab!c");  // as a paste
        Pump();
        EXPECT_EQ(name->WindowText(), L"Abc");
        EXPECT_EQ(m_beeps.size(), 2u);
        const CString keys = d.GetKeysText();
        // Comparing the whole text shows that seat 3 is the only one listed. The local player and
        // the computer player must not appear.
        EXPECT_EQ(keys, L"Player 3 Key: " + d.GetGameName() + L"-P03:" + d.GetPassword(3));
        Screenshot("content-pbem-create");
        ClickWindow(FindWindowById(IDOK, &d));
        Pump();
    });
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_TRUE(d.GetGameName().Left(4) == L"Abc-");
    // A successful creation stores each key in the settings as game name plus two-digit seat. The
    // computer player's text stays empty because it needs no key.
    EXPECT_EQ(m_settings.FindPlayer(3)->m_strText1, d.GetGameName() + L"-P03");
    EXPECT_EQ(m_settings.FindPlayer(1)->m_strText1, d.GetGameName() + L"-P01");
    EXPECT_TRUE(m_settings.FindPlayer(2)->m_strText1.IsEmpty());
    // The messenger's check of a key: seats 1 and 3 exist, the computer's does not.
    EXPECT_EQ(Verify(d.GetGameName() + L"-P03", d.GetPassword(3)), "Success");
    EXPECT_EQ(Verify(d.GetGameName() + L"-P01", d.GetPassword(1)), "Success");
    EXPECT_NE(Verify(d.GetGameName() + L"-P02", d.GetPassword(2)), "Success");
    // Seat 00 goes with the host password. This only rules out the answer "Bad PlayerKey" and does
    // not demand "Success".
    EXPECT_NE(Verify(d.GetGameName() + L"-P00", d.GetHostPassword()), "Bad PlayerKey");
}

TEST_F(PBEMCreationTest, PasswordsAreRandomLettersAndDigits) {
    // The set outlives both runs, so all six passwords, three from each dialog, must differ from
    // one another and not just within one game.
    std::set<CString> seen;
    for (int run = 0; run < 2; ++run) {
        CUploadPBEMGameDialog d;
        d.SetGameSettings(&m_settings);
        ScriptModal([&](CWnd*) {
            for (const CString& p : {d.GetHostPassword(), d.GetPassword(1), d.GetPassword(3)}) {
                EXPECT_EQ(p.GetLength(), 8);
                for (int i = 0; i < p.GetLength(); ++i) EXPECT_TRUE(iswalnum(p[i])) << Narrow(p);
                EXPECT_TRUE(seen.insert(p).second) << Narrow(p);
            }
            d.EndDialog(IDCANCEL);
        });
        d.DoModal();
    }
}

TEST_F(PBEMCreationTest, RefusalsShowTheirMessageAndKeepTheDialogOpen) {
    // The directory is declared outside the loop because the server of the second case answers
    // from the file in it.
    qel::test::TempDir dir;
    qel::WriteFileAtomic(dir.File(L"illegal.txt"), std::string("<Result>IllegalGameName</Result>"));
    const struct {
        std::vector<std::string> serverArgs;
        bool serverUp;
        const wchar_t* message;
    } cases[] = {
        {{}, true, L"Error uploading the data.  The game-name already exists."},
        {{"--reply-page", "AddNewGame.php=" + Narrow(dir.File(L"illegal.txt"))}, true,
         L"Error uploading the data.  Illegal game-name."},
        {{}, false, L"Error uploading the data.  Make sure you are connected to the internet."},
    };
    for (const auto& c : cases) {
        ContentServer server({}, c.serverArgs);
        ASSERT_TRUE(server.IsRunning());
        // A game named "Taken" with today's suffix is there already.
        const auto create = [&](CUploadPBEMGameDialog& d, bool expectBox) {
            ScriptModal([&, expectBox](CWnd*) {
                d.GetNameEdit()->SetWindowText(L"Taken");
                Pump();
                // The box opens on top of the dialog whose script is running, so its answer is
                // queued here, after the name is set and just before the click.
                if (expectBox) ExpectBox();
                ClickWindow(FindWindowById(IDOK, &d));
                Pump();
                // An accepted game closes the dialog by itself with IDOK. A refused one must leave
                // it visible, so the script ends it and DoModal returns IDCANCEL.
                if (!expectBox) return;
                EXPECT_TRUE(d.IsWindowVisible());
                d.EndDialog(IDCANCEL);
            });
            return d.DoModal();
        };
        // Only the first case needs an earlier game: it creates "Taken" once so that the second
        // attempt collides with it.
        if (c.serverArgs.empty() && c.serverUp) {
            CUploadPBEMGameDialog first;
            first.SetGameSettings(&m_settings);
            ASSERT_EQ(create(first, false), IDOK);
        }
        // The settings are copied while the server runs and put back at the end of the pass, so
        // the unreachable address stays within its own case.
        const CWebServerSettings settings = GetWebServerSettings();
        if (!c.serverUp) {
            CWebServerSettings gone = settings;
            gone.m_strBaseAddress = "http://127.0.0.1:1";
            SetWebServerSettings(gone);
        }
        // All cases share one fixture, so messages from the previous pass must go before the exact
        // comparison below.
        m_boxes.clear();
        CUploadPBEMGameDialog d;
        d.SetGameSettings(&m_settings);
        EXPECT_EQ(create(d, true), IDCANCEL);
        EXPECT_EQ(m_boxes, std::vector<CString>{c.message});
        SetWebServerSettings(settings);
    }
}

}  // namespace
}  // namespace qel::gui::test

// The Downloads tab against the web-server stand-in: what a search sends and
// shows, how rows compare with the local copies, fetching a file, and votes
// with the signed-in official account.
#include "core/RemoteSMUFilesCache.h"
#include "net/QelInternetServer.h"
#include "platform/gui/Edit.h"
#include "tests/ui/content/ContentTestKit.h"
#include "ui/content/ContentSignInDialog.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/UpdatesWindowDownloads.h"

namespace qel::gui::test {
namespace {

using Names = std::vector<std::string>;

// Counts the connection results the tab reports through its m_pOwner, so a test can tell a search
// that reached the server from one that did not.
class RecordingOwner : public CContentTabsOwner {
public:
    void OnConnectionOk() override { ++ok; }
    void OnConnectionFailed() override { ++failed; }
    int ok = 0, failed = 0;
};

// Keeps the score changes the details window tells, in order. Tests read the number of calls as
// well as their values, so an unwanted second call shows up just like a missing one.
class ScoreObserver : public CSMUDetailsWindowObserver {
public:
    void OnScoreChanged(const CString& thread, int vote, float score, int votes, float) override {
        calls.push_back({thread, vote, score, votes});
    }
    struct Call {
        CString thread;
        int vote;
        float score;
        int votes;
    };
    std::vector<Call> calls;
};

// The values are positional and must follow the field order of CatalogueRow. Title, author,
// version and type together give the names used elsewhere: "Europe" of version 20260101-120000 is
// served as Europe.Smith.20260101-120000.map and belongs to the thread Europe.Smith.map, which has
// no version.
CatalogueRow MapRow(const std::string& uid, const std::string& title, const std::string& version,
                    const std::string& players = "4", const std::string& size = "") {
    return {"map", uid, title, "Smith", version, players, "0", "0", "1.0", size};
}

class DownloadsTabTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // The tab is created as a child of this window, so the window has to exist before the
        // first call of Tab().
        m_host.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0);
    }
    void TearDown() override {
        // The tab goes first, while its parent window still exists.
        m_tab.reset();
        // The vote tests register a client that is a local variable of the test body, so the
        // registration must not reach the next test.
        SetContentLobbyClient(nullptr);
        m_host.DestroyWindow();
        ContentTest::TearDown();
    }
    // Built on first use, so a test can start its server and write its local files before the tab
    // exists. Later calls return the same tab without activating it again.
    CUpdatesWindow_Downloads& Tab() {
        if (!m_tab) {
            m_tab = std::make_unique<CUpdatesWindow_Downloads>();
            // Set before the controls are made and the tab is activated, so whatever it reports
            // from then on has a receiver.
            m_tab->m_pOwner = &m_owner;
            m_tab->Create(CRect(10, 10, 880, 660), &m_host);
            m_tab->CreateControls();
            m_tab->Activate();
        }
        return *m_tab;
    }
    void ClickId(int id) {
        CWnd* w = FindWindowById(id, &Tab());
        // A failed ASSERT leaves this helper, not the test that called it: the test is marked as
        // failed, but its next lines still run.
        ASSERT_NE(w, nullptr) << id;
        ClickWindow(w);
        Pump();
    }
    // Chooses a popup item of the sort or filter button by its text, as a user does.
    void Choose(int button, const wchar_t* item) {
        ClickId(button);
        // The item can be looked up only now, after the click above has opened the popup.
        CWnd* row = FindWindowByText(item);
        ASSERT_NE(row, nullptr) << Narrow(item);
        ClickWindow(row);
        Pump();
    }
    // Clicks a row beside its actions (the row is wider than the list).
    void ClickRow(size_t row) {
        CRect r;
        Tab().GetRows()[row]->m_pButton->GetWindowRect(&r);
        // Measured from the left edge, because the rectangle covers the whole row and its middle
        // may lie outside the visible part of the list.
        Click(r.left + 200, r.top + 10);
        Pump();
    }
    // Clicks inside a row's action area.
    void ClickAction(size_t row, int action) {
        CUpdatesWindow_FileItem& item = *Tab().GetRows()[row];
        const CRect area = item.m_aActionAreas[action];
        // An empty area means that the row does not offer this action. Without this check the
        // click would land near the row's corner and the test would go on as if the action had
        // been pressed.
        ASSERT_FALSE(area.IsRectEmpty());
        CRect r;
        item.m_pButton->GetWindowRect(&r);
        // Action areas are relative to the row's button, so the button's screen position is added.
        // With the button at x 20 and an area starting at 600, the click goes to 625, five pixels
        // inside the border.
        Click(r.left + area.left + 5, r.top + area.top + 5);
        Pump();
    }

    CRecorder m_host;
    // Declared before m_tab, which keeps a plain pointer to it, so that it is destroyed later than
    // the tab.
    RecordingOwner m_owner;
    std::unique_ptr<CUpdatesWindow_Downloads> m_tab;
};

// Runs four searches: with a search text, without it, with a players filter, and with neither
// filter nor types. The index into requests is the number of the search, counted from 0.
TEST_F(DownloadsTabTest, ASearchSendsItsFieldsInOrderWithTheChosenTogglesAndFilter) {
    ContentServer server({MapRow("U1", "Europe", "20260101-120000", "5")});
    ASSERT_TRUE(server.IsRunning());
    Tab().SetSearchText(L"Europe.Smith.map");
    ClickId(kDownloadsSearch);
    ClickId(kDownloadsSearch);  // the search text went with the first search only
    // The one choice becomes two fields, placed right after Search: MinPlayers=5 at index 6 and
    // MaxPlayers=6 at index 7.
    Choose(kDownloadsFilter, L"5-6 Players");
    ClickId(kDownloadsSearch);
    // Takes the players filter off again; otherwise the fourth request would still carry its two
    // fields.
    Choose(kDownloadsFilter, L"(none)");
    // The three types start switched on, as the first request shows, so one click each switches
    // them off. An unchosen type is left out of the request altogether rather than sent with
    // another value.
    ClickId(kDownloadsToggleMaps);
    ClickId(kDownloadsToggleScenarios);
    ClickId(kDownloadsToggleRules);
    ClickId(kDownloadsSearch);
    const auto requests = server.Requests("GetData_SMUItems2.php");
    // Four clicks on the search button make four requests, so the filter choices and toggles
    // between them sent nothing by themselves.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(ContentServer::Names(requests[0]),
              (Names{"FileThread", "Maps", "Scen", "Rules", "a", "k", "Search", "Start", "Count", "SortBy"}));
    EXPECT_EQ(requests[0][0], "FileThread=Europe.Smith.map");
    EXPECT_EQ(ContentServer::Names(requests[1]), (Names{"Maps", "Scen", "Rules", "a", "k", "Search", "Start", "Count", "SortBy"}));
    EXPECT_EQ(ContentServer::Names(requests[2]),
              (Names{"Maps", "Scen", "Rules", "a", "k", "Search", "MinPlayers", "MaxPlayers", "Start", "Count", "SortBy"}));
    EXPECT_EQ(requests[2][6], "MinPlayers=5");
    EXPECT_EQ(requests[2][7], "MaxPlayers=6");
    EXPECT_EQ(ContentServer::Names(requests[3]), (Names{"a", "k", "Search", "Start", "Count", "SortBy"}));
    // The type filter reached the server: nothing of no type is listed.
    EXPECT_EQ(Tab().GetCaptionText(), CString(L"Most Popular Files [ No Results ]"));
    // FileThread in front moves the later fields up by one: this field is at index 4 here and at
    // index 3 in the next two requests.
    EXPECT_EQ(requests[0][4], "a=Qel");
}

TEST_F(DownloadsTabTest, TheResultLineCountsWhatTheServerFound) {
    std::vector<CatalogueRow> rows;
    // Counting from 100 keeps the titles equally long, Map100 to Map124, so their order as text is
    // also their order as numbers.
    for (int i = 0; i < 25; ++i) rows.push_back(MapRow("U" + std::to_string(i), "Map" + std::to_string(100 + i), "20260101-120000"));
    ContentServer server(rows);
    ASSERT_TRUE(server.IsRunning());
    ClickId(kDownloadsSearch);
    // The total comes from the server's answer, not from the rows at hand: the line says 25 while
    // one page of ten rows is built.
    EXPECT_EQ(Tab().GetCaptionText(), CString(L"Most Popular Files [ 1-10 of 25 Results ]"));
    EXPECT_EQ(Tab().GetRows().size(), 10u);
    EXPECT_EQ(m_owner.ok, 1);
    Choose(kDownloadsFilter, L"2 Players");  // the maps are for 4: none left
    Choose(kDownloadsSort, L"Recently Uploaded");
    ClickId(kDownloadsSearch);
    // The line begins with the name of the chosen sort order, and an empty result replaces the
    // range and the total.
    EXPECT_EQ(Tab().GetCaptionText(), CString(L"Recently Uploaded [ No Results ]"));
    EXPECT_TRUE(Tab().GetRows().empty());
}

// The range in the result line must end at the smaller of the answered end and the total: of 10
// and 2 it shows 2.
TEST_F(DownloadsTabTest, AnEndPastTheTotalShowsTheTotal) {
    ContentServer server({MapRow("U1", "Alpha", "20260101-120000"), MapRow("U2", "Beta", "20260101-120000")});
    ASSERT_TRUE(server.IsRunning());
    ClickId(kDownloadsSearch);  // the server answers 1-10 for two files
    EXPECT_EQ(Tab().GetCaptionText(), CString(L"Most Popular Files [ 1-2 of 2 Results ]"));
}

TEST_F(DownloadsTabTest, ADeadServerShowsThatNoConnectionWasFound) {
    CWebServerSettings settings;
    settings.m_strBaseAddress = "http://127.0.0.1:1";
    SetWebServerSettings(settings);
    ClickId(kDownloadsSearch);
    EXPECT_TRUE(Tab().IsConnectionTextShown());
    EXPECT_EQ(m_owner.failed, 1);
    EXPECT_TRUE(Tab().GetRows().empty());
    // The settings are shared by the whole process, so the defaults are put back for the next
    // test. The checks above are EXPECTs, which do not skip this line when they fail.
    SetWebServerSettings(CWebServerSettings());
}

TEST_F(DownloadsTabTest, RowsCompareTheServerVersionWithTheLocalCopyAsText) {
    WriteLocalMap(L"Same", L"Smith", L"20260101-120000");
    // As text "1.2" is greater than the server's "1.10", because '2' comes after '1' at the third
    // character, so no update is offered. Compared as numbers, part by part, 10 would beat 2 and
    // the row would offer one.
    WriteLocalMap(L"Texty", L"Smith", L"1.2");
    WriteLocalMap(L"Older", L"Smith", L"20250101-120000");
    // Has to come after the files are written and before the search, since the rows are compared
    // with this list of local files.
    RebuildLocalFiles();
    ContentServer server({MapRow("U1", "Same", "20260101-120000"), MapRow("U2", "Texty", "1.10"),
                          MapRow("U3", "Older", "20260101-120000"), MapRow("U4", "Fresh", "20260101-120000")});
    ASSERT_TRUE(server.IsRunning());
    ClickId(kDownloadsSearch);
    ASSERT_EQ(Tab().GetRows().size(), 4u);
    // Rows are told apart by title, so the test does not depend on the order in which the server
    // lists them.
    for (const auto& row : Tab().GetRows()) {
        const CString title = row->m_pHeader->GetTitle();
        const bool update = !row->m_aActionAreas[CUpdatesWindow_FileItem::kUpdate].IsRectEmpty();
        const bool download = !row->m_aActionAreas[CUpdatesWindow_FileItem::kDownload].IsRectEmpty();
        if (title == L"Same" || title == L"Texty") {
            EXPECT_TRUE(row->m_bAlreadyDownloaded) << Narrow(title);
            EXPECT_FALSE(update || download) << Narrow(title);
        } else if (title == L"Older") {
            // The local 20250101-120000 sorts before the server's 20260101-120000, so the row
            // offers the update and its marks show the server as newer.
            EXPECT_TRUE(update);
            EXPECT_TRUE(row->m_pMarks->m_bServerNewer);
        } else {
            // Only "Fresh" gets here. It has no local copy, so it offers a download.
            EXPECT_TRUE(download);
            EXPECT_FALSE(row->m_bAlreadyDownloaded);
        }
    }
}

TEST_F(DownloadsTabTest, DownloadBringsTheFileIntoItsFolderAndTheRowTurnsDownloaded) {
    const std::string bytes = MapDocumentBytes(L"Europe", L"Smith", L"20260101-120000", 6);
    // The listed size has to equal the length of the served document: a listing that says too much
    // or too little makes the download fail, as ABrokenDownloadOrListingLeavesNothingOnDisk shows.
    ContentServer server({MapRow("U1", "Europe", "20260101-120000", "6", std::to_string(bytes.size()))});
    ASSERT_TRUE(server.IsRunning());
    server.AddDocument("Europe.Smith.20260101-120000.map", bytes);
    ClickId(kDownloadsSearch);
    ASSERT_EQ(Tab().GetRows().size(), 1u);
    Screenshot("content-downloads-results");
    ClickRow(0);  // its details shown, as a user looks before he fetches
    ASSERT_NE(FindWindowByText(L"Download Count:", &Tab().GetDetails()), nullptr);
    ClickAction(0, CUpdatesWindow_FileItem::kDownload);
    const CString path = MapsFolder() + L"Europe.Smith.20260101-120000.map";
    ASSERT_TRUE(qel::FileExists(path)) << Narrow(Tab().GetLastDownloadError());
    CHeaderInformationForMap header;
    // Read back from disk, which proves that the saved file is a whole map document and not just a
    // file of the right name.
    ASSERT_TRUE(header.LoadFromFile(path));
    EXPECT_EQ(header.m_iPlayers, 6);
    EXPECT_TRUE(Tab().GetRows()[0]->m_bAlreadyDownloaded);
    // The test does not call RebuildLocalFiles here; the download itself has to bring the local
    // list up to date.
    EXPECT_FALSE(GetNewestVersionText(GetLocalFiles(), L"Europe.Smith.map", false).IsEmpty());
    // The shown details count the download at once, as the server did.
    EXPECT_EQ(Tab().GetRows()[0]->m_pHeader->m_iDownloadCount, 1);
    // Looked up afresh, so that the test does not rely on a control from before the download.
    CWnd* label = FindWindowByText(L"Download Count:", &Tab().GetDetails());
    ASSERT_NE(label, nullptr);
    bool one = false;
    // The count is a control of its own beside the label. A "1" counts only when its top is level
    // with the label's, so a "1" on another line of the details cannot satisfy the check.
    for (const auto& w : Tab().GetDetails().GetControls().Controls()) {
        CRect a, b;
        w->GetWindowRect(&a);
        label->GetWindowRect(&b);
        one = one || (w->WindowText() == L"1" && a.top == b.top);
    }
    EXPECT_TRUE(one);
    // Searched again, the listing counts the download.
    ClickId(kDownloadsSearch);
    ASSERT_EQ(Tab().GetRows().size(), 1u);
    ASSERT_NE(Tab().GetRows()[0]->m_pHeader, nullptr);
    EXPECT_EQ(Tab().GetRows()[0]->m_pHeader->m_iDownloadCount, 1);
}

// An update is a second file, since the version is part of the name: the old copy stays and the
// newer one becomes the newest of the thread.
TEST_F(DownloadsTabTest, UpdateBringsTheNewerVersionBesideTheOlderOne) {
    WriteLocalMap(L"Older", L"Smith", L"20250101-120000");
    RebuildLocalFiles();
    const std::string bytes = MapDocumentBytes(L"Older", L"Smith", L"20260101-120000", 5);
    ContentServer server({MapRow("U3", "Older", "20260101-120000", "5", std::to_string(bytes.size()))});
    ASSERT_TRUE(server.IsRunning());
    server.AddDocument("Older.Smith.20260101-120000.map", bytes);
    ClickId(kDownloadsSearch);
    ASSERT_EQ(Tab().GetRows().size(), 1u);
    ClickAction(0, CUpdatesWindow_FileItem::kUpdate);
    const CString path = MapsFolder() + L"Older.Smith.20260101-120000.map";
    ASSERT_TRUE(qel::FileExists(path)) << Narrow(Tab().GetLastDownloadError());
    EXPECT_TRUE(qel::FileExists(MapsFolder() + L"Older.Smith.20250101-120000.map"));
    EXPECT_EQ(GetNewestVersionText(GetLocalFiles(), L"Older.Smith.map", false), CString(L"20260101-120000"));
    const CUpdatesWindow_FileItem& row = *Tab().GetRows()[0];
    EXPECT_TRUE(row.m_bAlreadyDownloaded);
    EXPECT_TRUE(row.m_aActionAreas[CUpdatesWindow_FileItem::kUpdate].IsRectEmpty());
    // Still the one search from above, so the row changed its state without asking the server for
    // the listing again.
    EXPECT_EQ(server.Requests("GetData_SMUItems2.php").size(), 1u);
}

TEST_F(DownloadsTabTest, ABrokenDownloadOrListingLeavesNothingOnDisk) {
    const std::string bytes = MapDocumentBytes(L"Short", L"Smith", L"20260101-120000", 2);
    const std::string damaged = "not a document at all";
    // Another author's document served for Smith's listing.
    const std::string other = MapDocumentBytes(L"Other", L"Mallory", L"20260101-120000", 2);
    // Four rows fail for different reasons: Short lists 50 bytes more than are served, Long lists
    // 10 for a longer document, Junk has the right size but is no document, and Other is a sound
    // document whose header names another author.
    ContentServer server({MapRow("U1", "Short", "20260101-120000", "2", std::to_string(bytes.size() + 50)),
                          MapRow("U2", "Long", "20260101-120000", "2", "10"),
                          MapRow("U3", "Junk", "20260101-120000", "2", std::to_string(damaged.size())),
                          MapRow("U6", "Other", "20260101-120000", "2", std::to_string(other.size())),
                          MapRow("U4", "../evil", "20260101-120000"), {"zzz", "U5", "Odd", "Smith", "1"}});
    ASSERT_TRUE(server.IsRunning());
    server.AddDocument("Short.Smith.20260101-120000.map", bytes);
    server.AddDocument("Long.Smith.20260101-120000.map", bytes);
    server.AddDocument("Junk.Smith.20260101-120000.map", damaged);
    server.AddDocument("Other.Smith.20260101-120000.map", other);
    ClickId(kDownloadsSearch);
    // A listing named ".." and one of an unknown type add no row.
    ASSERT_EQ(Tab().GetRows().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Queued before the click, because the message about the failed download is modal and the
        // click does not return until it is answered.
        AnswerModal(IDOK);
        ClickAction(i, CUpdatesWindow_FileItem::kDownload);
        EXPECT_FALSE(Tab().GetLastDownloadError().IsEmpty()) << i;
    }
    // The pattern is not limited to map files, so a partial or temporary file left behind would
    // fail the test too.
    EXPECT_TRUE(qel::ListFolder(MapsFolder(), L"*.*").empty());
}

// Votes go with the account the lobby client signed in with.
class VoteTest : public DownloadsTabTest {
protected:
    // Expects a server that lists exactly one file. The observer is attached after the row is
    // clicked and before a test votes, so it records the votes alone.
    void ShowListing() {
        ClickId(kDownloadsSearch);
        ASSERT_EQ(Tab().GetRows().size(), 1u);
        ClickRow(0);
        Tab().GetDetails().m_pObserver = &m_observer;
        ASSERT_NE(Tab().GetDetails().GetVoteStar(3), nullptr);
    }
    // A star's state is read from its picture: the file name of its first image contains "b.bmp"
    // when it is lit.
    bool Lit(int star) {
        return Tab().GetDetails().GetVoteStar(star)->Images().front()->m_pBitmap->GetFileName().Find(L"b.bmp") >= 0;
    }
    ScoreObserver m_observer;
};

TEST_F(VoteTest, ASignedInVoteIsSentRecordedAndTold) {
    ContentServer server({MapRow("U1", "Europe", "20260101-120000")});
    ASSERT_TRUE(server.IsRunning());
    CQelInternetServer lobby;
    CString error;
    // With 2 as the first argument the client keeps the account name and password that the vote is
    // sent with; ContentAccountTest shows that 1 keeps neither.
    ASSERT_TRUE(lobby.UserLogin(2, L"alice", L"secret1", 1, false, error)) << Narrow(error);
    SetContentLobbyClient(&lobby);
    ShowListing();
    // Stars are counted from 0, so star 3 is a vote of 4 and lights the stars 0 to 3.
    ClickWindow(Tab().GetDetails().GetVoteStar(3));
    Pump();
    auto votes = server.Requests("SetScore2.php");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(ContentServer::Names(votes[0]), (Names{"AppType", "AppKey", "u", "x", "FileThread", "Score"}));
    EXPECT_EQ(votes[0][2], "u=alice");
    EXPECT_EQ(votes[0][4], "FileThread=Europe.Smith.map");
    EXPECT_EQ(votes[0][5], "Score=4");
    ASSERT_EQ(m_observer.calls.size(), 1u);
    EXPECT_EQ(m_observer.calls[0].vote, 4);
    EXPECT_EQ(m_observer.calls[0].votes, 1);
    // This is the only vote counted, so the score equals it.
    EXPECT_FLOAT_EQ(m_observer.calls[0].score, 4.0f);
    for (int star = 0; star < 5; ++star) EXPECT_EQ(Lit(star), star <= 3) << "a vote of 4 lights four stars: " << star;
    std::string cache;
    // Reads the file rather than the cache object, so the vote must already have been written to
    // disk.
    ASSERT_TRUE(qel::ReadFileBytes(CRemoteSMUFilesCache::GetFilePath(), cache));
    EXPECT_NE(cache.find("<u>alice</u><t>Europe.Smith.map</t><s>0</s><v>4</v>"), std::string::npos) << cache;

    // The same vote again: the server reports no change; the star lights, nothing is told.
    ClickWindow(Tab().GetDetails().GetVoteStar(3));
    Pump();
    EXPECT_EQ(server.Requests("SetScore2.php").size(), 2u);
    EXPECT_EQ(m_observer.calls.size(), 1u);
    EXPECT_TRUE(Lit(3));

    // Signed out: a click asks for the account; cancelled, it sends nothing.
    lobby.UserLogout();
    bool asked = false;
    // Must be set before the click, which opens the dialog and waits for it. Any dialog is ended
    // here, so a wrong one fails the check of asked instead of blocking the test.
    ScriptModal([&](CWnd* w) {
        asked = dynamic_cast<CContentSignInDialog*>(w) != nullptr;
        static_cast<CDialog*>(w)->EndDialog(IDCANCEL);
    });
    ClickWindow(Tab().GetDetails().GetVoteStar(1));
    Pump();
    EXPECT_TRUE(asked);
    EXPECT_EQ(server.Requests("SetScore2.php").size(), 2u);
}

TEST_F(VoteTest, AVoteTheServerRefusesLightsNothingAndRecordsNothing) {
    CQelInternetServer lobby;
    {
        // This server exists just for the login and is gone at the end of the block. The lobby
        // client keeps the account, which the next server then refuses because it expects the
        // password "other".
        ContentServer signIn({});
        ASSERT_TRUE(signIn.IsRunning());
        CString error;
        ASSERT_TRUE(lobby.UserLogin(2, L"alice", L"secret1", 1, false, error)) << Narrow(error);
    }
    // Another server that knows alice by another password.
    ContentServer server({MapRow("U1", "Refused", "20260101-120000")}, {}, "alice:other\n");
    ASSERT_TRUE(server.IsRunning());
    SetContentLobbyClient(&lobby);
    ShowListing();
    ClickWindow(Tab().GetDetails().GetVoteStar(2));
    Pump();
    EXPECT_EQ(server.Requests("SetScore2.php").size(), 1u);
    for (int star = 0; star < 5; ++star) EXPECT_FALSE(Lit(star)) << star;
    EXPECT_TRUE(m_observer.calls.empty());
    // The cache gives 0 for a thread without a recorded vote by this user.
    EXPECT_EQ(GetRemoteSMUFilesCache().GetValue(L"alice", L"Refused.Smith.map"), 0);
}

TEST(ContentAccountTest, OnlyAnOfficialLoginKeepsTheAccountAndLogoutForgetsIt) {
    ContentServer server({});
    ASSERT_TRUE(server.IsRunning());
    CQelInternetServer lobby;
    CString error;
    EXPECT_FALSE(lobby.UserLogin(2, L"alice", L"wrong", 1, false, error));
    EXPECT_TRUE(lobby.GetAccountName().IsEmpty());
    // This login succeeds without a password, yet the account name stays empty, so being logged in
    // is not enough to have an account for votes and sharing.
    ASSERT_TRUE(lobby.UserLogin(1, L"chatter", L"", 1, false, error)) << Narrow(error);
    EXPECT_TRUE(lobby.GetAccountName().IsEmpty());
    lobby.UserLogout();
    ASSERT_TRUE(lobby.UserLogin(2, L"alice", L"secret1", 1, false, error)) << Narrow(error);
    EXPECT_EQ(lobby.GetAccountName(), CString(L"alice"));
    EXPECT_EQ(lobby.GetAccountPassword(), CString(L"secret1"));
    lobby.UserLogout();
    EXPECT_TRUE(lobby.GetAccountName().IsEmpty());
    EXPECT_TRUE(lobby.GetAccountPassword().IsEmpty());
    // Only the configured server's address: another scheme sends nothing.
    CWebServerSettings settings;
    settings.m_strBaseAddress = "file:///etc";
    SetWebServerSettings(settings);
    EXPECT_TRUE(GetContentPageURL("SetScore2.php").empty());
    // The base address ends in a slash and the joined address must still have a single one before
    // ServerAssets.
    settings.m_strBaseAddress = "https://content.example/";
    SetWebServerSettings(settings);
    EXPECT_EQ(GetContentPageURL("SetScore2.php"), "https://content.example/ServerAssets/NewsAndUpdates2/SetScore2.php");
    SetWebServerSettings(CWebServerSettings());
}

}  // namespace
}  // namespace qel::gui::test

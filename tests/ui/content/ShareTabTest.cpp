// The Share tab and the upload dialog against the web-server stand-in: what
// the tab lists for the signed-in user, sharing with its upload first, the
// row actions' hit test, dependency checks, and jobs that fail, are refused
// or are cancelled.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/UploadedFiles.h"
#include "net/QelInternetServer.h"
#include "tests/ui/content/ContentTestKit.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/ContentSignInDialog.h"
#include "ui/content/UpdatesWindowShare.h"
#include "ui/content/UploadDialog.h"
#include "platform/gui/Edit.h"
#include "toolkit/MessageDialogs.h"

namespace qel::gui::test {
namespace {

using Names = std::vector<std::string>;

// Steps the virtual clock while the real worker threads run, until done or
// about ten real seconds passed.
template <class Done>
bool RunJobsUntil(Done done) {
    // At most 500 rounds of 20 ms real time, which is ten seconds; the virtual clock moves on by
    // up to 50 seconds meanwhile.
    for (int i = 0; i < 500 && !done(); ++i) {
        // Both kinds of time are needed: the virtual clock drives the dialogs, and the sleep gives
        // the worker threads real time to finish their requests.
        AdvanceClock(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asked once more, so a condition met in the last round still counts. False means that time
    // ran out.
    return done();
}

// Runs the jobs until the dialog ended by itself.
bool RunUntilClosed(CWnd* dialog) {
    // A dialog that has ended is recognised by being hidden, so the object must still exist while
    // this runs.
    return RunJobsUntil([dialog] { return !dialog->IsWindowVisible(); });
}

// A file without a row gives an empty text, so a comparison fails with a readable message instead
// of a crash.
CString RowText(const CUploadFile& file) { return file.m_pRow ? file.m_pRow->WindowText() : CString(); }

class ShareTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        m_host.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0);
    }
    void TearDown() override {
        // The tab goes first, then the registration of the client, then the client itself, so
        // neither the tab nor the registration outlives the client.
        m_tab.reset();
        SetContentLobbyClient(nullptr);
        m_lobby.reset();
        m_host.DestroyWindow();
        // Shared entries are kept outside the tab and would otherwise still be there in the next
        // test.
        for (const CString& e : GetSharedEntries()) SetSharedEntry(e, false);
        ContentTest::TearDown();
    }
    // Needs a running ContentServer that knows the account, because the login is a real request to
    // it. Called again with another name, it replaces the user, as the tests with bob do.
    void SignIn(const wchar_t* name = L"alice", const wchar_t* password = L"secret1") {
        m_lobby = std::make_unique<CQelInternetServer>();
        CString error;
        ASSERT_TRUE(m_lobby->UserLogin(2, name, password, 1, false, error)) << Narrow(error);
        SetContentLobbyClient(m_lobby.get());
    }
    // Built on first use, so whatever the tab should find, such as server, local files and
    // sign-in, can be prepared first.
    CUpdatesWindow_Share& Tab() {
        if (!m_tab) {
            m_tab = std::make_unique<CUpdatesWindow_Share>();
            m_tab->Create(CRect(10, 10, 880, 660), &m_host);
            m_tab->CreateControls();
            m_tab->Activate();
        }
        return *m_tab;
    }
    // Titles in the order shown. Tests that do not care about the order sort them before
    // comparing.
    std::vector<CString> RowTitles() {
        std::vector<CString> titles;
        for (const auto& row : Tab().GetRows()) titles.push_back(row->m_pHeader->GetTitle());
        return titles;
    }
    // Rows are rebuilt when the list is sorted, so tests look the index up again by title instead
    // of keeping it. An unknown title marks the test as failed and gives 0.
    size_t RowOf(const wchar_t* title) {
        for (size_t i = 0; i < Tab().GetRows().size(); ++i)
            if (Tab().GetRows()[i]->m_pHeader->GetTitle() == title) return i;
        ADD_FAILURE() << Narrow(title);
        return 0;
    }
    // Clicks a point of a row's action area: (dx, dy) from its top-left corner.
    void ClickAction(size_t row, int action, int dx = 5, int dy = 5) {
        // The offsets let a test hit the very edge of an action; the default of five pixels lies
        // inside it.
        CUpdatesWindow_FileItem& item = *Tab().GetRows()[row];
        const CRect area = item.m_aActionAreas[action];
        ASSERT_FALSE(area.IsRectEmpty());
        CRect r;
        item.m_pButton->GetWindowRect(&r);
        Click(r.left + area.left + dx, r.top + area.top + dy);
        Pump();
    }
    void Choose(const wchar_t* item) {
        ClickWindow(FindWindowById(kShareSort, &Tab()));
        Pump();
        CWnd* row = FindWindowByText(item);
        ASSERT_NE(row, nullptr) << Narrow(item);
        ClickWindow(row);
        Pump();
    }
    // The next upload dialog: its action button pressed, its jobs run to the
    // end, then closed; the row texts it showed come back.
    void ExpectUpload(std::vector<CString>* texts, const char* screenshot = nullptr) {
        // This only queues the script, so it must be called before the click that opens the
        // dialog. The vector behind texts is filled later, while that dialog runs, and has to live
        // until then.
        ScriptModal([texts, screenshot](CWnd* w) {
            auto* d = dynamic_cast<CUploadDialog*>(w);
            ASSERT_NE(d, nullptr);
            ClickWindow(FindWindowById(kUploadStartUpload, d));
            Pump();
            // The cancel button's text turns to "Close" when the jobs are over, whether they
            // succeeded or failed.
            EXPECT_TRUE(RunJobsUntil([&] { return d->GetCancelText() == L"Close"; }));
            if (screenshot) Screenshot(screenshot);
            if (texts)
                for (const auto& f : d->GetFiles()) texts->push_back(RowText(*f));
            // The same button that cancels a running upload closes the dialog now. The row texts
            // are read before this, while the dialog is still open.
            ClickWindow(FindWindowById(kUploadCancel, d));
            Pump();
        });
    }
    void ExpectCheck() {
        // Queued scripts answer dialogs in the order they were queued. For a scenario the check
        // comes before the upload, so ExpectCheck has to be called before ExpectUpload.
        ScriptModal([](CWnd* w) {
            auto* d = dynamic_cast<CUploadDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->WindowText(), L"Checking Dependencies");
            // No button is pressed: checking starts by itself, unlike an upload.
            EXPECT_TRUE(RunJobsUntil([&] { return d->GetFiles().front()->IsDone(); }));
            EXPECT_TRUE(RunUntilClosed(w));  // it closes by itself
        });
    }

    CRecorder m_host;
    // Owned by the fixture, because SetContentLobbyClient takes a plain pointer and the tab goes
    // on using the client after SignIn has returned.
    std::unique_ptr<CQelInternetServer> m_lobby;
    std::unique_ptr<CUpdatesWindow_Share> m_tab;
};

// Like MapRow, but type, author and score can be chosen; the values must follow the field order of
// CatalogueRow.
CatalogueRow ShareRow(const std::string& type, const std::string& uid, const std::string& title, const std::string& author,
                 const std::string& version, const std::string& score = "0") {
    return {type, uid, title, author, version, "4", score, "1", "1.0"};
}

TEST_F(ShareTest, WithoutSignInOnlyTheNoticeShows) {
    ContentServer server({ShareRow("map", "S1", "Coast", "alice", "20260101-120000")});
    ASSERT_TRUE(server.IsRunning());
    // Both the server and the local folder hold a file by alice, so the empty list below can only
    // come from the missing sign-in.
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    RebuildLocalFiles();
    EXPECT_NE(FindWindowByText(L"Must be signed-in to share files", &Tab()), nullptr);
    EXPECT_TRUE(Tab().GetRows().empty());
    EXPECT_TRUE(server.Requests("GetData_SMUItems.php").empty());
}

// The tab's Login opens the account dialog: a refused password shows the
// server's text and keeps the dialog; the right one closes it and the tab
// lists the user's files at once.
TEST_F(ShareTest, TheTabsLoginSignsInWithTheAccountOrShowsWhyNot) {
    ContentServer server({ShareRow("map", "S1", "Coast", "alice", "20260101-120000")});
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    RebuildLocalFiles();
    // Registered but not logged in, so the tab shows its Login button instead of a list.
    m_lobby = std::make_unique<CQelInternetServer>();
    SetContentLobbyClient(m_lobby.get());
    CWnd* login = FindWindowById(kShareSignIn, &Tab());
    ASSERT_NE(login, nullptr);

    std::vector<CString> refusals;
    bool stayedOpen = false;
    ScriptModal([&](CWnd* w) {
        auto* d = dynamic_cast<CContentSignInDialog*>(w);
        ASSERT_NE(d, nullptr);
        auto refuse = [&] {
            // A script set inside a script: the warning box opens on top of the sign-in dialog,
            // and the click below does not return until the box is answered.
            ScriptModal([&](CWnd* box) {
                auto* warning = dynamic_cast<CWarningDialog*>(box);
                ASSERT_NE(warning, nullptr);
                refusals.push_back(warning->m_strMessage);
                warning->EndDialog(IDOK);
            });
            ClickWindow(&d->m_btnLogin);
            Pump();
        };
        d->m_editName->SetWindowText(L"alice");
        // The name is filled in and the password still empty, which is refused before anything is
        // sent.
        refuse();  // no password
        d->m_editPassword->SetWindowText(L"wrong");
        refuse();
        stayedOpen = d->IsWindowVisible();
        Screenshot("content_sign_in");
        d->m_editPassword->SetWindowText(L"secret1");
        ClickWindow(&d->m_btnLogin);
        Pump();
    });
    ClickWindow(login);
    Pump();
    // Every queued script was used, so the sign-in dialog and both warning boxes really opened.
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_EQ(refusals, (std::vector<CString>{L"Enter a Password", L"The account name or password is not correct."}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(GetContentAccountName(), CString(L"alice"));
    EXPECT_FALSE(login->IsWindowVisible());
    std::vector<CString> titles = RowTitles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<CString>{L"Coast", L"Europe"}));
    // Three clicks on Login but two requests: the one without a password never reached the server.
    EXPECT_EQ(server.Requests("UserLogin.php").size(), 2u);
    // The files are fetched once, after the login; the tab without an account asked for nothing.
    EXPECT_EQ(server.Requests("GetData_SMUItems.php").size(), 1u);
}

TEST_F(ShareTest, ListsTheUsersLocalAndServerFilesSharesThroughAnUploadAndAnotherUserFindsIt) {
    ContentServer server({ShareRow("map", "S1", "Coast", "alice", "20260101-120000"),
                          ShareRow("map", "S2", "Foreign", "bob", "20260101-120000")},
                         {}, "alice:secret1\nbob:secret2\n");
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    // A map without an author counts as the signed-in user's own and is listed, while bob's local
    // map below is not.
    WriteLocalMap(L"Loner", L"", L"20260101-120000");
    WriteLocalMap(L"Theirs", L"bob", L"20260101-120000");
    RebuildLocalFiles();
    SignIn();

    std::vector<CString> titles = RowTitles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<CString>{L"Coast", L"Europe", L"Loner"}));
    const auto fetches = server.Requests("GetData_SMUItems.php");
    ASSERT_EQ(fetches.size(), 1u);
    // The server is asked for alice's files alone, which keeps bob's "Foreign" out of the list.
    EXPECT_EQ(fetches[0], (Names{"Author=alice", "ReturnAllFiles=1"}));

    std::vector<CString> texts;
    ExpectUpload(&texts, "content-upload-dialog");
    ClickAction(RowOf(L"Europe"), CUpdatesWindow_FileItem::kShare);
    EXPECT_EQ(texts, (std::vector<CString>{L"Map: Europe (Complete)"}));
    const auto uploads = server.Requests("UploadSMUFile.php");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(ContentServer::Names(uploads[0]), (Names{"AppType", "AppKey", "u", "x", "FileUID", "File"}));
    const auto shares = server.Requests("SetShareThread2.php");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(ContentServer::Names(shares[0]), (Names{"AppType", "AppKey", "u", "x", "FileThread", "NewValue"}));
    EXPECT_EQ(shares[0][4], "FileThread=Europe.alice.map");
    EXPECT_EQ(shares[0][5], "NewValue=1");
    // The index is looked up again, since the rows may have been rebuilt after sharing.
    EXPECT_TRUE(Tab().GetRows()[RowOf(L"Europe")]->m_pHeader->m_bShared);
    EXPECT_TRUE(IsSharedEntry(L"Europe.alice.map"));
    Screenshot("content-share-tab");

    // Another user's search finds the file and fetches the same bytes.
    std::string sent;
    // The bytes are kept before the file is deleted, so the download below has to bring the file
    // back and can be compared with what was sent.
    ASSERT_TRUE(qel::ReadFileBytes(MapsFolder() + L"Europe.alice.20260101-120000.map", sent));
    qel::DeleteFile(MapsFolder() + L"Europe.alice.20260101-120000.map");
    // Without this the local list would still hold the deleted map, and bob's row would compare
    // itself with a copy that is gone.
    RebuildLocalFiles();
    SignIn(L"bob", L"secret2");
    CUpdatesWindow_Downloads downloads;
    downloads.Create(CRect(10, 10, 880, 660), &m_host);
    downloads.CreateControls();
    downloads.Activate();
    downloads.SetSearchText(L"Europe.alice.map");
    downloads.Search();
    ASSERT_EQ(downloads.GetRows().size(), 1u);
    downloads.DownloadRow(0);
    EXPECT_TRUE(downloads.GetLastDownloadError().IsEmpty()) << Narrow(downloads.GetLastDownloadError());
    std::string fetched;
    ASSERT_TRUE(qel::ReadFileBytes(MapsFolder() + L"Europe.alice.20260101-120000.map", fetched));
    EXPECT_EQ(fetched, sent);
}

// Maps shared through the tab reach another user's search with what their own
// headers say: players, size and picture; the players filter, chosen from its
// popup, picks them.
TEST_F(ShareTest, SharedMapsAreListedWithTheirPlayersSizeAndPictureAndTheFilterPicksThem) {
    // The catalogue starts empty, so all that bob finds later comes from alice's uploads.
    ContentServer server({}, {}, "alice:secret1\nbob:secret2\n");
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Duel", L"alice", L"20260101-120000", 2);
    WriteLocalMap(L"Crowd", L"alice", L"20260101-120000", 8);
    RebuildLocalFiles();
    SignIn();
    for (const wchar_t* title : {L"Duel", L"Crowd"}) {
        // One script answers one dialog, so each share needs its own call. The row texts are not
        // wanted here.
        ExpectUpload(nullptr);
        ClickAction(RowOf(title), CUpdatesWindow_FileItem::kShare);
        EXPECT_TRUE(Tab().GetRows()[RowOf(title)]->m_pHeader->m_bShared) << Narrow(title);
    }

    SignIn(L"bob", L"secret2");
    CUpdatesWindow_Downloads downloads;
    downloads.Create(CRect(10, 10, 880, 660), &m_host);
    downloads.CreateControls();
    downloads.Activate();
    auto click = [&](CWnd* w) {
        ASSERT_NE(w, nullptr);
        ClickWindow(w);
        Pump();
    };
    // "Duel" is for 2 players and "Crowd" for 8, so 7-10 picks Crowd, 5-6 picks neither and (none)
    // lists both. "2 Players" has to stay last, because the checks after the loop use the single
    // row it leaves.
    const struct {
        const wchar_t* filter;
        std::vector<CString> titles;
    } cases[] = {{L"7-10 Players", {L"Crowd"}},
                 {L"5-6 Players", {}},
                 {L"(none)", {L"Crowd", L"Duel"}},
                 {L"2 Players", {L"Duel"}}};
    for (const auto& c : cases) {
        // The filter takes effect with the next search, so each case chooses its item and then
        // presses the search button.
        click(FindWindowById(kDownloadsFilter, &downloads));
        click(FindWindowByText(c.filter));
        click(FindWindowById(kDownloadsSearch, &downloads));
        std::vector<CString> titles;
        for (const auto& row : downloads.GetRows()) titles.push_back(row->m_pHeader->GetTitle());
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, c.titles) << Narrow(c.filter);
    }
    ASSERT_EQ(downloads.GetRows().size(), 1u);
    CRect r;
    downloads.GetRows()[0]->m_pButton->GetWindowRect(&r);
    Click(r.left + 200, r.top + 10);
    Pump();
    CSMUDetailsWindow& details = downloads.GetDetails();
    EXPECT_NE(FindWindowByText(L"Size: 40 x 30", &details), nullptr);
    EXPECT_NE(FindWindowByText(L"2 Players", &details), nullptr);
    // The 10 x 7 preview centred: sea above, the land row in the middle.
    EXPECT_EQ(details.GetPreviewBitmap().GetPixel(112, 47), RGB(15, 65, 155));
    EXPECT_EQ(details.GetPreviewBitmap().GetPixel(112, 50), RGB(60, 200, 40));
    Screenshot("content-downloads-shared-map");
}

// A map saved by the editor under its own name ("Plain.map", no author):
// the upload names the part after the document, so the server takes it and
// files it under the uploader.
TEST_F(ShareTest, AMapSavedUnderItsOwnNameUploadsUnderTheDocumentsName) {
    ContentServer server(std::vector<CatalogueRow>{});
    ASSERT_TRUE(server.IsRunning());
    const std::string bytes = MapDocumentBytes(L"Plain", L"", L"20260101-120000", 2);
    // Written directly, because WriteLocalMap's files are named after title, author and version
    // and this one must not be.
    qel::WriteFileAtomic(MapsFolder() + L"Plain.map", bytes);
    RebuildLocalFiles();
    SignIn();
    ASSERT_EQ(RowTitles(), (std::vector<CString>{L"Plain"}));
    std::vector<CString> texts;
    ExpectUpload(&texts);
    ClickAction(0, CUpdatesWindow_FileItem::kShare);
    EXPECT_EQ(texts, (std::vector<CString>{L"Map: Plain (Complete)"}));
    std::string stored;
    ASSERT_TRUE(qel::ReadFileBytes(server.Documents() + L"/Plain.alice.20260101-120000.map", stored));
    // The account's name goes into the stored file's name only; the document itself arrives
    // unchanged, still without an author.
    EXPECT_EQ(stored, bytes);
    const auto shares = server.Requests("SetShareThread2.php");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0][4], "FileThread=Plain.alice.map");
}

TEST_F(ShareTest, AClickOnAnActionsBorderDoesNothingAndTheSameSortKeyRebuildsTheRows) {
    ContentServer server({ShareRow("map", "S1", "Coast", "alice", "20260101-120000", "4"),
                          ShareRow("map", "S2", "Bay", "alice", "20260301-120000", "2")});
    ASSERT_TRUE(server.IsRunning());
    SignIn();
    ASSERT_EQ(RowTitles(), (std::vector<CString>{L"Bay", L"Coast"}));  // the newest save first
    // Left and top edges: no upload dialog opens (an unscripted one fails the test).
    ClickAction(0, CUpdatesWindow_FileItem::kShare, 0, 5);
    // The point (5, 0) is the top edge and the one before, (0, 5), the left edge. Both lie within
    // the action's rectangle, but its border does not count as part of the button.
    ClickAction(0, CUpdatesWindow_FileItem::kShare, 5, 0);
    EXPECT_TRUE(server.Requests("SetShareThread2.php").empty());

    // Choosing the sort order already in use leaves the same titles in the same order, so the
    // rebuild shows only in this counter.
    const int rebuilds = Tab().GetRebuildCount();
    Choose(L"Recently Saved");
    EXPECT_EQ(Tab().GetRebuildCount(), rebuilds + 1);
    // Each choice reverses the order before it: Coast with score 4 comes before Bay with 2, then
    // Bay comes first by name. A choice that did nothing would therefore be noticed.
    const struct {
        const wchar_t* item;
        std::vector<CString> titles;
    } cases[] = {{L"Most Popular", {L"Coast", L"Bay"}}, {L"Alphabetically", {L"Bay", L"Coast"}}};
    for (const auto& c : cases) {
        Choose(c.item);
        EXPECT_EQ(RowTitles(), c.titles) << Narrow(c.item);
    }
}

TEST_F(ShareTest, AFailedUploadSharesNothing) {
    // No map document fits into 10 bytes, so the server refuses the upload.
    ContentServer server({}, {"--max-document-bytes", "10"});
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    RebuildLocalFiles();
    SignIn();
    std::vector<CString> texts;
    ExpectUpload(&texts);
    ClickAction(RowOf(L"Europe"), CUpdatesWindow_FileItem::kShare);
    EXPECT_EQ(texts, (std::vector<CString>{L"Map: Europe (Failed)"}));
    // Sharing comes after the upload and depends on it: when the upload fails, the share request
    // is not sent at all.
    EXPECT_TRUE(server.Requests("SetShareThread2.php").empty());
    EXPECT_FALSE(Tab().GetRows()[0]->m_pHeader->m_bShared);
    // Refused whole: nothing of it was kept.
    EXPECT_TRUE(std::filesystem::is_empty(qel::NativePath(server.Documents())));
}

class ScenarioShareTest : public ShareTest {
protected:
    // The uid is what ties this file to a scenario: it has to equal the one given to WriteScenario
    // for the dependency to be found.
    void WriteRules(const char* uid) {
        qel::WriteFileAtomic(m_folders.File(L"Rules") + L"/Modern.alice.1.unitset",
                             std::string("<Unitset><Header><Title>Modern</Title><Author>alice</Author><FileUID>") +
                                 uid + "</FileUID><Version>1</Version></Header></Unitset>");
    }
    void WriteScenario(const wchar_t* rulesUid) {
        CHeaderInformationForScenario header;
        header.m_strTitle = L"Battle";
        header.m_strAuthor = L"alice";
        header.m_strVersion = L"20260101-120000";
        header.m_iPlayers = 2;
        // Records the dependency by file name and by uid. Whether such a rules file exists locally
        // is left to the test.
        header.SetRulesSet(L"Modern.alice.1.unitset", rulesUid);
        SaveWorldDocument(header, MapsFolder() + L"Battle.alice.20260101-120000.scen");
    }
};

// A map and a scenario of one name show their kinds; the map saved without an
// author is the signed-in user's.
TEST_F(ScenarioShareTest, SameNamedRowsShowTheirKindAndAnAuthorlessFileTheAccount) {
    ContentServer server({});
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Battle", L"", L"20260101-120000");
    WriteScenario(L"R1");
    RebuildLocalFiles();
    SignIn();
    Tab();
    Pump();
    std::vector<std::pair<std::string, std::string>> shown;  // title, author
    for (const auto& row : Tab().GetRows()) {
        const auto& texts = row->m_pButton->Texts();
        // The first text of a row is its title and the third its author, so three are needed
        // before stepping on by two.
        ASSERT_GE(texts.size(), 3u);
        auto it = texts.begin();
        const CString title = (*it)->m_strText;
        std::advance(it, 2);
        shown.emplace_back(Narrow(title), Narrow((*it)->m_strText));
    }
    std::sort(shown.begin(), shown.end());
    // The kind is added to the shown title, which lets the two rows named "Battle" be told apart.
    // The author shown for the map is the account, since its own is empty.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Battle (Map)", "alice"},
                                                                       {"Battle (Scenario)", "alice"}}));
    Screenshot("content-share-kinds");
}

TEST_F(ScenarioShareTest, TheRulesSetGoesAlongOnlyWhenTheServerLacksIt) {
    const struct {
        bool onServer;
        std::vector<CString> uploaded;
    } cases[] = {{true, {L"Scenario: Battle (Complete)"}},
                 {false, {L"Scenario: Battle (Complete)", L"Ruleset: Modern (Complete)"}}};
    for (const auto& c : cases) {
        // The entries shared in the first round would otherwise still be marked in the second,
        // which shares the same scenario again.
        for (const CString& e : GetSharedEntries()) SetSharedEntry(e, false);
        std::vector<CatalogueRow> rows;
        if (c.onServer) rows.push_back(ShareRow("unitset", "R1", "Modern", "alice", "1"));
        ContentServer server(rows);
        ASSERT_TRUE(server.IsRunning());
        WriteRules("R1");
        WriteScenario(L"R1");
        RebuildLocalFiles();
        SignIn();
        // Drops the tab of the previous round, so that the next use builds one that lists from the
        // new server for the new client.
        m_tab.reset();
        std::vector<CString> texts;
        // Two dialogs follow one click: first the check whether the server has the rules set, then
        // the upload. The scripts are queued in that order.
        ExpectCheck();
        ExpectUpload(&texts);
        ClickAction(RowOf(L"Battle"), CUpdatesWindow_FileItem::kShare);
        EXPECT_EQ(texts, c.uploaded) << c.onServer;
        const auto checks = server.Requests("FileExistsOnServer.php");
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0], (Names{"FileUID=R1"}));
        // One share request in both rounds: the rules set may be uploaded along with the scenario,
        // but sharing is asked for once.
        EXPECT_EQ(server.Requests("SetShareThread2.php").size(), 1u);
    }
}

TEST_F(ScenarioShareTest, AScenarioWithoutItsRulesSetIsRefusedWithAMessage) {
    ContentServer server(std::vector<CatalogueRow>{});
    ASSERT_TRUE(server.IsRunning());
    // No rules file is written, so this uid matches nothing on the local system.
    WriteScenario(L"missing");
    RebuildLocalFiles();
    SignIn();
    CString message;
    ScriptModal([&](CWnd* w) {
        // Another kind of dialog would be ended just the same, but message would stay empty and
        // the comparison below would fail.
        if (auto* box = dynamic_cast<CWarningDialog*>(w)) message = box->m_strMessage;
        static_cast<CDialog*>(w)->EndDialog(IDOK);
    });
    ClickAction(RowOf(L"Battle"), CUpdatesWindow_FileItem::kShare);
    EXPECT_EQ(message, L"Error: This scenario depends on a ruleset that doesn't exist on your local system.");
    EXPECT_TRUE(server.Requests("UploadSMUFile.php").empty());
}

// ---------------------------------------------------------------- the dialog alone

class UploadDialogTest : public ShareTest {};

TEST_F(UploadDialogTest, ItsHeightFollowsTheFilesAndNothingRunsBeforeTheButton) {
    ContentServer server(std::vector<CatalogueRow>{});
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    RebuildLocalFiles();
    SignIn();
    // Eight files do not make the dialog eight rows high: it is 300 pixels high with room for four
    // rows, and the rest lie outside the frame.
    for (const auto& [files, height] : {std::pair{3, 241}, std::pair{8, 300}}) {
        CUploadDialog d;
        d.m_bUploadMode = true;
        // The same name may be added repeatedly; each call makes a file with its own row.
        for (int i = 0; i < files; ++i) d.AddFile(L"Europe.alice.20260101-120000.map");
        // The two names come from a structured binding, which C++17 does not let a lambda capture
        // directly, so each is copied under its own name.
        ScriptModal([&, height = height, files = files](CWnd*) {
            EXPECT_EQ(RectOf(&d).Height(), height);
            // The rows show inside their frame: all three, or the first four of eight.
            const CRect frame = RectOf(d.GetFiles().front()->m_pRow->GetParent());
            // The frame is 100 pixels lower than the dialog: 141 for three files and 200 for
            // eight.
            EXPECT_EQ(frame.Height(), height - 100);
            for (int i = 0; i < std::min(files, 4); ++i) {
                const CRect row = RectOf(d.GetFiles()[static_cast<size_t>(i)]->m_pRow);
                EXPECT_TRUE(row.left >= frame.left && row.right <= frame.right && row.top >= frame.top &&
                            row.bottom <= frame.bottom)
                    << "row " << i << " of " << files;
            }
            if (files == 3) Screenshot("content-upload-three-files");
            // Half a second of virtual time passes without a click; a job that started by itself
            // would show in the checks below.
            AdvanceClock(500);
            EXPECT_FALSE(d.IsStarted());
            EXPECT_EQ(d.GetCurrentJob(), nullptr);
            d.EndDialog(IDCANCEL);
        });
        d.DoModal();
    }
    EXPECT_TRUE(server.Requests("UploadSMUFile.php").empty());
}

TEST_F(UploadDialogTest, EachJobEndsOnceAndOnlySuccessesCount) {
    ContentServer server({ShareRow("map", "S9", "Theirs", "bob", "20260101-120000")}, {}, "alice:secret1\nbob:x2\n");
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    WriteLocalMap(L"Gone", L"alice", L"20260101-120000");
    WriteLocalMap(L"Asia", L"alice", L"20260101-120000");
    RebuildLocalFiles();
    SignIn();
    CUploadDialog d;
    d.m_bUploadMode = true;
    d.AddFile(L"Europe.alice.20260101-120000.map");
    d.AddFile(L"Gone.alice.20260101-120000.map");
    d.AddFile(L"Asia.alice.20260101-120000.map");
    // Deleted after AddFile, so the dialog accepts the file and its job fails when it comes to
    // read it. Standing in the middle, it also shows that a failure does not keep the next job
    // from running.
    qel::DeleteFile(MapsFolder() + L"Gone.alice.20260101-120000.map");
    ScriptModal([&](CWnd*) {
        ClickWindow(FindWindowById(kUploadStartUpload, &d));
        Pump();
        ASSERT_TRUE(RunJobsUntil([&] { return d.GetCancelText() == L"Close"; }));
        EXPECT_EQ(d.WindowText(), L"Upload Complete");
        d.EndDialog(IDOK);
    });
    d.DoModal();
    EXPECT_EQ(RowText(*d.GetFiles()[0]), L"Map: Europe (Complete)");
    EXPECT_EQ(RowText(*d.GetFiles()[1]), L"Map: Gone (Failed)");
    EXPECT_EQ(RowText(*d.GetFiles()[2]), L"Map: Asia (Complete)");
    // Two of three: the failed job has ended but is not counted.
    EXPECT_EQ(d.GetFinishedCount(), 2);

    // Sharing and unsharing someone else's file is refused by the server and shown.
    for (bool share : {true, false}) {
        CUploadDialog s;
        (share ? s.m_bShareMode : s.m_bUnshareMode) = true;
        s.AddFile(L"Theirs.bob.20260101-120000.map");
        ScriptModal([&](CWnd*) {
            ClickWindow(FindWindowById(share ? kUploadStartShare : kUploadStartUnshare, &s));
            Pump();
            EXPECT_TRUE(RunJobsUntil([&] { return s.GetFiles()[0]->IsDone(); }));
            // The row's text follows the finished job with the clock, so one more step is made
            // before reading it.
            AdvanceClock(100);
            EXPECT_EQ(RowText(*s.GetFiles()[0]), L"Map: Theirs (Failed)");
            // In contrast to an upload, which waits for its Close button, sharing and unsharing
            // close the dialog even after a failure.
            EXPECT_TRUE(RunUntilClosed(&s));  // the dialog ends by itself
        });
        s.DoModal();
        EXPECT_EQ(s.GetFinishedCount(), 0);
    }
    // The dialog's own share and unshare modes use this page, while the tab's share action sends
    // SetShareThread2.php.
    const auto shares = server.Requests("SetShareThread.php");
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(ContentServer::Names(shares[0]), (Names{"AppType", "AppKey", "u", "x", "FileThread", "NewValue"}));
}

TEST_F(UploadDialogTest, CancelDuringASlowUploadReturnsPromptly) {
    ContentServer server({}, {"--delay-page", "UploadSMUFile.php=8000"});
    ASSERT_TRUE(server.IsRunning());
    WriteLocalMap(L"Europe", L"alice", L"20260101-120000");
    RebuildLocalFiles();
    SignIn();
    CUploadDialog d;
    d.m_bUploadMode = true;
    d.AddFile(L"Europe.alice.20260101-120000.map");
    std::chrono::steady_clock::duration took{};
    ScriptModal([&](CWnd*) {
        ClickWindow(FindWindowById(kUploadStartUpload, &d));
        Pump();
        // Waits for a job to be under way; a cancel before that would not test the interruption of
        // a request.
        ASSERT_TRUE(RunJobsUntil([&] { return d.GetCurrentJob() != nullptr; }));
        // Real time, so that the worker thread can get into the delayed request before the cancel.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        ClickWindow(FindWindowById(kUploadCancel, &d));
        Pump();
        took = std::chrono::steady_clock::now() - start;
    });
    d.DoModal();
    // The server holds its answer back for 8 seconds, so a cancel that waited for the answer would
    // exceed the 6 seconds allowed.
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_EQ(RowText(*d.GetFiles()[0]), L"Map: Europe (Cancelled)");
    EXPECT_EQ(d.GetFinishedCount(), 0);
}

TEST_F(UploadDialogTest, AFileTheCatalogueLacksIsCheckedWithAnEmptyUid) {
    ContentServer server(std::vector<CatalogueRow>{});
    ASSERT_TRUE(server.IsRunning());
    SignIn();
    CUploadDialog d;
    d.m_bCheckMode = true;
    d.AddFile(L"Nowhere.alice.1.unitset");
    ScriptModal([&](CWnd* w) { EXPECT_TRUE(RunUntilClosed(w)); });
    d.DoModal();
    // The file is in no local list and therefore has no uid, yet the server is still asked, once
    // and with an empty value.
    EXPECT_EQ(server.Requests("FileExistsOnServer.php"), (std::vector<Names>{{"FileUID="}}));
    EXPECT_FALSE(d.FindFile(L"Nowhere.alice.1.unitset")->ExistsOnServer());
}

}  // namespace
}  // namespace qel::gui::test

// The local file viewer inside the real load dialog, and the News and
// Updates tabs with their worker-thread requests.
#include "core/HeaderInformationForGame.h"
#include "platform/Clock.h"
#include "tests/ui/content/ContentTestKit.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/WebLink.h"
#include "ui/content/SMUFileViewer.h"
#include "ui/content/UpdatesWindowNews.h"
#include "ui/content/UpdatesWindowUpdates.h"
#include "ui/rules/GameRulesBrowser.h"

namespace qel::gui::test {
namespace {

// The author is fixed and the version is a parameter, because these tests compare a server version
// with a local one. MapRow2("Older", "20260101-120000") stands for
// Older.Smith.20260101-120000.map.
CatalogueRow MapRow2(const std::string& title, const std::string& version) {
    return {"map", "U" + title, title, "Smith", version, "4"};
}

// Polls in real time for at most 2000 steps of 5 ms, about 10 seconds, then pumps so that the
// result handed over by the worker is processed on this thread. Running out of time is not
// reported here, so the caller's own checks have to notice a request that never finished.
template <class Tab>
void WaitForRequest(Tab& tab) {
    for (int i = 0; i < 2000 && tab.IsRequestRunning(); ++i) qel::SleepMs(5);
    Pump();
}

// The load dialog obtains its viewer through an installed factory. Installing it for each test and
// clearing it afterwards keeps the file viewer out of tests that do not expect it.
class ViewerTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        InstallSMUFileViewer();
    }
    void TearDown() override {
        SetSMUViewerFactory(nullptr);
        ContentTest::TearDown();
    }
    // Only the header is written, with no world behind it, so such a file serves for listing but
    // holds no game to play. The file name is the title plus ".game" in the Saves folder.
    void WriteGame(const wchar_t* title, bool mail, bool ended) {
        CHeaderInformationForGame header;
        header.m_strTitle = title;
        header.m_bPBEM = mail;
        header.m_bWorldGameState = ended;
        header.m_iCurrentTurn = 3;
        CByteStream stream;
        header.Write(stream);
        ASSERT_TRUE(stream.SaveToFile(m_folders.File(L"Saves") + L"/" + title + L".game"));
    }
    void WriteScenario(const wchar_t* title, int players) {
        CHeaderInformationForScenario header;
        header.m_strTitle = title;
        header.m_strAuthor = L"Smith";
        header.m_strVersion = L"20260101-120000";
        header.m_iPlayers = players;
        // The file name repeats the title, author and version of the header, so the author and
        // version set above have to change together with it.
        SaveWorldDocument(header, MapsFolder() + title + L".Smith.20260101-120000.scen");
    }
    // Runs the load dialog of the kinds and hands its viewer to the check.
    void RunDialog(std::function<void(CLoadSaveDialog2&)> kinds, std::function<void(CSMUFileViewer&)> check) {
        CLoadSaveDialog2 d;
        // The kinds are set before DoModal so that they are in place when the dialog opens. The
        // viewer belongs to the dialog, so the check runs inside the modal script and must keep no
        // reference to it.
        kinds(d);
        ScriptModal([&](CWnd*) {
            auto* viewer = dynamic_cast<CSMUFileViewer*>(d.m_wndViewer.get());
            ASSERT_NE(viewer, nullptr);
            check(*viewer);
            d.EndDialog(IDCANCEL);
        });
        d.DoModal();
    }
    // Titles come from the headers, in the order the viewer holds its rows, so a test that is not
    // about sorting has to sort them first.
    static std::vector<CString> RowTitles(const CSMUFileViewer& viewer) {
        std::vector<CString> titles;
        for (const auto& row : viewer.GetRows()) titles.push_back(row.header->GetTitle());
        return titles;
    }
};

TEST_F(ViewerTest, SavedGamesAreListedByTheirKind) {
    const struct {
        const wchar_t* title;
        int kind;
    } names[] = {{L"Campaign-Server-P03", 1}, {L"Campaign-Client-P03", -1}, {L"A-Server-P1", 0}, {L"Plain", 0}};
    // The title alone decides here: "-Server-P03" gives 1 and "-Client-P03" gives -1, while
    // "A-Server-P1" gives 0 like a plain name because its seat has a single digit.
    for (const auto& n : names) EXPECT_EQ(ClassifySavedGameTitle(n.title), n.kind) << Narrow(n.title);
    WriteGame(L"Campaign-Server-P03", false, false);
    WriteGame(L"Campaign-Client-P03", false, false);
    WriteGame(L"Mail-Client-P02", true, false);
    WriteGame(L"A-Server-P1", false, false);
    using V = std::vector<CString>;
    // The mail game's title has the client form, yet it is listed as kind 2, so its header flag
    // outweighs its name. The other client game appears under none of the four kinds. No game is
    // written with the ended flag set, and kind 3 stays empty.
    const struct {
        int kind;
        V titles;
    } cases[] = {{0, V{L"A-Server-P1"}}, {1, V{L"Campaign-Server-P03"}}, {2, V{L"Mail-Client-P02"}}, {3, V{}}};
    // Each pass opens a fresh dialog with a single kind switched on, so a game listed under a
    // wrong kind shows up in that pass.
    for (const auto& c : cases)
        RunDialog([&](CLoadSaveDialog2& d) { d.m_abGameKinds[c.kind] = true; },
                  [&](CSMUFileViewer& viewer) { EXPECT_EQ(RowTitles(viewer), c.titles) << c.kind; });
}

TEST_F(ViewerTest, ThePlayersFilterKeepsBigEnoughMapsAndExactScenarios) {
    WriteLocalMap(L"Six", L"Smith", L"20260101-120000", 6);
    WriteLocalMap(L"Three", L"Smith", L"20260101-120000", 3);
    WriteScenario(L"SixScen", 6);
    WriteScenario(L"FourScen", 4);
    RunDialog(
        [](CLoadSaveDialog2& d) {
            d.m_bMaps = true;
            d.m_bScenarios = true;
        },
        [&](CSMUFileViewer& viewer) {
            EXPECT_EQ(viewer.GetRows().size(), 4u);
            ClickWindow(FindWindowById(kViewerPlayersButton, &viewer));
            Pump();
            // The search names no parent because the item is looked for among all windows, not
            // just inside the viewer.
            CWnd* item = FindWindowByText(L"Number Of Players: 4");
            ASSERT_NE(item, nullptr);
            ClickWindow(item);
            Pump();
            EXPECT_EQ(viewer.GetPlayersFilter(), 4);
            auto titles = RowTitles(viewer);
            std::sort(titles.begin(), titles.end());
            // With 4 chosen, the map for 6 stays because 6 is at least 4, and the map for 3 goes.
            // A scenario has to match exactly, so the one for 4 stays and the one for 6 goes.
            EXPECT_EQ(titles, (std::vector<CString>{L"FourScen", L"Six"}));
        });
}

TEST_F(ViewerTest, RecentlySavedListsTheLaterSaveFirstAndTheMouseOffTheListShowsThePickAgain) {
    // The two versions are one second apart, the smallest step they can express, so an order that
    // dropped the seconds could not tell them apart.
    WriteLocalMap(L"Earlier", L"Smith", L"20260101-120000");
    WriteLocalMap(L"Later", L"Smith", L"20260101-120001");
    RunDialog([](CLoadSaveDialog2& d) { d.m_bMaps = true; },
              [&](CSMUFileViewer& viewer) {
                  // The test sets no order itself, so this also fixes the order the viewer starts
                  // with.
                  EXPECT_EQ(viewer.GetSortOrder(), kViewerSortBySaved);
                  ASSERT_EQ(RowTitles(viewer), (std::vector<CString>{L"Later", L"Earlier"}));
                  // The lower row is picked on purpose: hovering the top one must then change the
                  // pane to a different header, and leaving the list must change it back.
                  ClickWindow(viewer.GetRows()[1].button.get());
                  Pump();
                  EXPECT_EQ(viewer.m_pSelectedHeader, viewer.GetRows()[1].header);
                  CRect later;
                  viewer.GetRows()[0].button->GetWindowRect(&later);
                  MouseMove(later.left + 20, later.top + 10);
                  // The pane follows the mouse only after the clock has moved, so each mouse move
                  // is followed by a step of 150 before the check.
                  AdvanceClock(150);
                  EXPECT_EQ(viewer.GetDetails().GetFileHeader(), viewer.GetRows()[0].header);
                  Screenshot("content-load-dialog-viewer");
                  // This point lies off the list. The pane must return to the picked row and not
                  // keep the one last hovered.
                  MouseMove(5, 5);
                  AdvanceClock(150);
                  EXPECT_EQ(viewer.GetDetails().GetFileHeader(), viewer.GetRows()[1].header);
              });
}

// A scenario's "Rules" link runs the manual over the load dialog at the
// rules set's address.
TEST_F(ViewerTest, TheRulesLinkOfAScenarioOpensTheManualAtItsRulesSet) {
    {
        CHeaderInformationForScenario header;
        header.m_strTitle = L"Linked";
        header.m_strAuthor = L"Smith";
        header.m_strVersion = L"20260101-120000";
        header.m_iPlayers = 2;
        // The scenario names a rules set that this test never writes to disk, so the link has to
        // work from the id alone.
        header.m_strUnitsetId = L"Absent.Jones.20250101-000000.rules";
        SaveWorldDocument(header, MapsFolder() + L"Linked.Smith.20260101-120000.scen");
    }
    std::vector<std::string> launched;
    // Link launches are recorded instead of starting a real program, and returning true reports
    // success to the caller. The function refers to a local vector, so it has to be removed before
    // the test ends.
    qel::SetLinkLauncher([&](const std::vector<std::string>& argv) {
        launched.insert(launched.end(), argv.begin(), argv.end());
        return true;
    });
    bool browserOpened = false;
    RunDialog([](CLoadSaveDialog2& d) { d.m_bScenarios = true; },
              [&](CSMUFileViewer& viewer) {
                  ASSERT_EQ(viewer.GetRows().size(), 1u);
                  ClickWindow(viewer.GetRows()[0].button.get());
                  Pump();
                  MouseMove(5, 5);  // off the list: the pane shows the pick
                  AdvanceClock(150);
                  ASSERT_EQ(viewer.GetDetails().GetFileHeader(), viewer.GetRows()[0].header);
                  EXPECT_EQ(viewer.GetDetails().GetLinkTarget(),
                            CString(L"app:LinkToUnitset?FileId=Absent.Jones.20250101-000000.rules"));
                  CWnd* link = FindWindowById(kDetailsRulesLink, &viewer.GetDetails());
                  ASSERT_NE(link, nullptr);
                  // The manual opens modally over the load dialog, so its script is queued before
                  // the link is clicked. It records whether the right window came and closes it,
                  // or the click would never return.
                  ScriptModal([&](CWnd* opened) {
                      browserOpened = dynamic_cast<CGameRulesBrowser*>(opened) != nullptr;
                      static_cast<CDialog*>(opened)->EndDialog(IDCANCEL);
                  });
                  ClickWindow(link);
                  Pump();
              });
    qel::SetLinkLauncher(nullptr);
    EXPECT_TRUE(browserOpened);
    // A set not on this machine would open its server page, never a program.
    for (const std::string& arg : launched) EXPECT_TRUE(arg == "xdg-open" || arg.rfind("http", 0) == 0) << arg;
}

// ---------------------------------------------------------------- news

class NewsTabTest : public ContentTest {
protected:
    // The tab is a child window, so it gets a plain visible frame to live in instead of the whole
    // updates dialog.
    void SetUp() override {
        ContentTest::SetUp();
        m_host.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0);
        m_news = std::make_unique<CUpdatesWindow_News>();
        m_news->Create(CRect(10, 10, 880, 660), &m_host);
    }
    void TearDown() override {
        // The tab goes before the frame because the frame is its parent window.
        m_news.reset();
        m_host.DestroyWindow();
        ContentTest::TearDown();
    }
    CRecorder m_host;
    std::unique_ptr<CUpdatesWindow_News> m_news;
};

TEST_F(NewsTabTest, ASecondLoadDuringOneIsIgnoredAndThePageArrivesAsACommand) {
    // The delay keeps the first request open while the second load is asked for. Without it the
    // first could finish early and the second would rightly be accepted.
    ContentServer server({}, {"--delay-page", "GetData_News.php=400"});
    ASSERT_TRUE(server.IsRunning());
    m_news->LoadPage(L"Main");
    m_news->LoadPage(L"Versions");
    // The ignored call must not change the page name either, or the tab would claim "Versions"
    // while showing the reply for "Main".
    EXPECT_EQ(m_news->GetPage(), CString(L"Main"));
    WaitForRequest(*m_news);
    ASSERT_EQ(server.Requests("GetData_News.php").size(), 1u);
    EXPECT_EQ(ContentServer::Names(server.Requests("GetData_News.php")[0]),
              (std::vector<std::string>{"app", "version", "version_str", "k", "Page"}));
    EXPECT_FALSE(m_news->GetControls().Controls().empty());
    Screenshot("content-news-page");
    // Details loads the page it names.
    for (const auto& b : m_news->GetPageButtons())
        if (b.kind == 2) ClickWindow(FindWindowById(static_cast<int>(b.id), m_news.get()));
    WaitForRequest(*m_news);
    // Once the first request is finished a new load is accepted again, so the lock on loading
    // lasts only as long as the request.
    EXPECT_EQ(m_news->GetPage(), CString(L"Versions"));
}

TEST_F(NewsTabTest, ItemTextsPicturesAndARepliesWithoutTheMarker) {
    // Tabs and line breaks vanish without leaving a space, so "one", "two" and "three" run
    // together. A run of spaces shrinks to one, and "[br]" is what produces a real line break.
    EXPECT_EQ(CleanNewsSubText(L"one\ttwo\nthree   four[br]five"), CString(L"onetwothree four\nfive"));
    const struct {
        const wchar_t* image;
        const wchar_t* file;
    } images[] = {{L"Scenario", L"Data\\Images\\Scenario.png"}, {L"News", L"Data\\Images\\UI-News.png"},
                  {L"Other", L"Data\\Images\\UI-News.png"}, {L"Qel", L"Data\\Images\\Qel.png"}};
    for (const auto& i : images) EXPECT_EQ(CString(NewsImageFile(i.image)), CString(i.file));
    // An unknown name falls back to the news picture, but an empty name yields null, so a caller
    // has to allow for an item without a picture.
    EXPECT_EQ(NewsImageFile(L""), nullptr);

    ASSERT_TRUE(m_news->ShowReply("<QelServerPageFound>1</QelServerPageFound><Item><Title>T</Title>"
                                  "<Download>Elsewhere</Download></Item>"));
    // The number of controls is noted while a good page is shown and compared again after the two
    // refused replies. A refused reply must leave the page on display as it was.
    const size_t controls = m_news->GetControls().Controls().size();
    ASSERT_EQ(m_news->GetPageButtons().size(), 1u);
    // A Download button of another target does nothing.
    ClickWindow(FindWindowById(static_cast<int>(m_news->GetPageButtons()[0].id), m_news.get()));
    Pump();
    EXPECT_TRUE(Boxes().empty());
    // A reply without the page marker is refused even though its item is well formed, which keeps
    // some other server's answer from being shown as news. An empty reply is refused likewise.
    EXPECT_FALSE(m_news->ShowReply("<Item><Title>Imposter</Title></Item>"));
    EXPECT_FALSE(m_news->ShowReply(""));
    EXPECT_EQ(m_news->GetControls().Controls().size(), controls);
}

TEST_F(NewsTabTest, ClosingDuringASlowRequestDoesNotWaitForTheServer) {
    ContentServer server({}, {"--delay-page", "GetData_News.php=8000"});
    ASSERT_TRUE(server.IsRunning());
    m_news->LoadPage(L"Main");
    // Makes sure that the worker is still busy, since otherwise destroying the tab below would
    // prove nothing.
    EXPECT_TRUE(m_news->IsRequestRunning());
    m_news.reset();  // aborts and waits for the worker, not for the reply
    // Pumping after the tab is gone delivers any message still queued for it, which must not reach
    // the destroyed object.
    Pump();
}

// ---------------------------------------------------------------- updates

class UpdatesTabTest : public NewsTabTest {
protected:
    void SetUp() override {
        NewsTabTest::SetUp();
        m_updates = std::make_unique<CUpdatesWindow_Updates>();
        m_updates->Create(CRect(10, 10, 880, 660), &m_host);
        m_updates->Init();
    }
    void TearDown() override {
        // This tab shares the frame with the news tab, so it is destroyed before the base class
        // takes the frame down.
        m_updates.reset();
        NewsTabTest::TearDown();
    }
    std::unique_ptr<CUpdatesWindow_Updates> m_updates;
};

TEST_F(UpdatesTabTest, WithoutLocalDocumentsTheCheckSendsNoThreads) {
    ContentServer server({});
    ASSERT_TRUE(server.IsRunning());
    ClickWindow(FindWindowById(kUpdatesCheckCommand, m_updates.get()));
    WaitForRequest(*m_updates);
    const auto requests = server.Requests("GetData_LatestSMUVersion.php");
    ASSERT_EQ(requests.size(), 1u);
    // The exact list of names shows that no thread field is sent when there are no local files.
    // The count still goes out, as 0.
    EXPECT_EQ(ContentServer::Names(requests[0]), (std::vector<std::string>{"a", "k", "NumberOfFiles"}));
    EXPECT_EQ(requests[0][2], "NumberOfFiles=0");
}

TEST_F(UpdatesTabTest, NewerAndMissingCopiesAreListedEqualOnesAreNot) {
    WriteLocalMap(L"Same", L"Smith", L"20260101-120000");
    WriteLocalMap(L"Older", L"Smith", L"20250101-120000");
    // The maps were written straight to disk, so the local file list is rebuilt for the check to
    // know them.
    RebuildLocalFiles();
    ContentServer server({MapRow2("Same", "20260101-120000"), MapRow2("Older", "20260101-120000")});
    ASSERT_TRUE(server.IsRunning());
    ClickWindow(FindWindowById(kUpdatesCheckCommand, m_updates.get()));
    WaitForRequest(*m_updates);
    const auto requests = server.Requests("GetData_LatestSMUVersion.php");
    ASSERT_EQ(requests.size(), 1u);
    // Both local maps are reported, the up-to-date one too. The comparison happens on the reply:
    // "Same" has an equal version and is left out, while "Older" is listed under the server's 2026
    // version instead of its local 2025 one.
    EXPECT_EQ(requests[0].back(), "NumberOfFiles=2");
    EXPECT_EQ(m_updates->GetResultNames(), (std::vector<CString>{L"Older.Smith.20260101-120000.map"}));
    // A name without a local copy counts; garbage items count nothing.
    const auto names = CUpdatesWindow_Updates::FindNewerDocuments(
        "<x>Fresh.Smith.20260101-120000.map</x><x>Same.Smith.20260101-120000.map</x><x>../..</x><y>a.b.c.map</y>");
    EXPECT_EQ(names, (std::vector<CString>{L"Fresh.Smith.20260101-120000.map"}));
}

TEST_F(UpdatesTabTest, UpdateFetchesTheListedCopyAndDropsItsRow) {
    WriteLocalMap(L"Older", L"Smith", L"20250101-120000");
    WriteLocalMap(L"Stale", L"Smith", L"20250101-120000");
    RebuildLocalFiles();
    const std::string bytes = MapDocumentBytes(L"Older", L"Smith", L"20260101-120000", 4);
    CatalogueRow older = MapRow2("Older", "20260101-120000"), stale = MapRow2("Stale", "20260101-120000");
    // The row must state the true length of the document served for it. "Stale" gets no document
    // at all, which sets up the failing download at the end.
    older.size = std::to_string(bytes.size());
    ContentServer server({older, stale});
    ASSERT_TRUE(server.IsRunning());
    server.AddDocument("Older.Smith.20260101-120000.map", bytes);
    ClickWindow(FindWindowById(kUpdatesCheckCommand, m_updates.get()));
    WaitForRequest(*m_updates);
    ASSERT_EQ(m_updates->GetResultNames().size(), 2u);
    // The row of "Older" is pressed: that copy comes, its row goes.
    const size_t olderIndex = m_updates->GetResultNames()[0] == L"Older.Smith.20260101-120000.map" ? 0 : 1;
    ClickWindow(FindWindowById(10000 + static_cast<int>(olderIndex), m_updates.get()));
    Pump();
    EXPECT_TRUE(qel::FileExists(MapsFolder() + L"Older.Smith.20260101-120000.map"));
    // Only the fetched row goes. The remaining one must move up to position 0, which is why the
    // second click below uses 10000 whichever row came first.
    EXPECT_EQ(m_updates->GetResultNames(), (std::vector<CString>{L"Stale.Smith.20260101-120000.map"}));
    // The thread the search asked for was the row's alone.
    const auto searches = server.Requests("GetData_SMUItems2.php");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0][0], "FileThread=Older.Smith.map");
    // The other row's copy is missing on the server: a box, the row kept.
    AnswerModal(IDOK);
    ClickWindow(FindWindowById(10000, m_updates.get()));
    Pump();
    // No script left over proves that the error box really appeared and took the queued answer.
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_EQ(m_updates->GetResultNames().size(), 1u);
    EXPECT_FALSE(qel::FileExists(MapsFolder() + L"Stale.Smith.20260101-120000.map"));
}

TEST_F(UpdatesTabTest, ClosingWhileTheServerSleepsNeitherHangsNorTouchesTheGoneTab) {
    ContentServer server({}, {"--delay-page", "GetData_LatestSMUVersion.php=8000"});
    ASSERT_TRUE(server.IsRunning());
    // The check is started directly, and the delay keeps its request open while the tab is
    // destroyed. The pump afterwards would deliver a late result to the tab if one were still
    // addressed to it.
    m_updates->CheckForUpdates();
    EXPECT_TRUE(m_updates->IsRequestRunning());
    m_updates.reset();
    Pump();
}

}  // namespace
}  // namespace qel::gui::test

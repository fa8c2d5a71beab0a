// The tutorial panel in a real window: which buttons show on which page, the
// triggers that move it on, and the page markup.
#include <filesystem>
#include <map>
#include <unistd.h>

#include "app/TutorialWindow.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/Controls.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/GeneralWindow.h"

namespace qel::gui::test {
namespace {

// The game screen's panel: a framed area with the page, Prev and Next.
class CFakePanel : public ITutorialPanel {
public:
    // The host window comes first because the area and both buttons are created as its children,
    // and the page window in turn as a child of the area.
    CFakePanel() {
        host.CreateEx(0, L"Host", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        area.Create(CRect(10, 10, 300, 260), &host);
        window.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(2, 2, 286, 220), &area, 1001);
        prev.Create(L"< Prev", WS_CHILD | WS_VISIBLE, CRect(10, 280, 100, 308), &host, 8036);
        next.Create(L"Next >", WS_CHILD | WS_VISIBLE, CRect(110, 280, 200, 308), &host, 8035);
        Pump();
    }
    CTutorialWindow* GetTutorialWindow() override { return &window; }
    CWnd* GetNextButton() override { return &next; }
    CWnd* GetPrevButton() override { return &prev; }
    // Declared first so that it is destroyed last, after the windows created inside it.
    CRecorder host;
    CGeneralWindow area;
    CTutorialWindow window;
    CButton prev, next;
};

// Units by id: template name and whether the viewing player owns them.
class CFakeGame : public ITutorialGame {
public:
    std::map<int, std::pair<CString, bool>> units;
    // Gives an empty name for an unknown id, and with ownOnly also for a unit the viewing player
    // does not own. The tests use both cases to show that such a selection does not move the
    // tutorial on.
    CString GetUnitTemplateName(int id, bool ownOnly) override {
        auto it = units.find(id);
        if (it == units.end() || (ownOnly && !it->second.second)) return CString();
        return it->second.first;
    }
    bool HasAttackOrderOnResource(int) override { return false; }
    bool HasOrderWithDestination(int) override { return false; }
    bool ResearchQueueHolds(const CString&) override { return false; }
    bool BuildQueueHolds(int, const CString&) override { return false; }
};

// The tutorial code reaches its panel and its game through global pointers, so each test gets a
// new pair of fakes installed there, and the globals for page progress and text are reset. The
// temporary program folder makes the shipped tutorial files reachable under the path the code
// expects.
class TutorialTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        namespace fs = std::filesystem;
        // A program folder whose "Data" is the repository's data folder.
        fs::path data = fs::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data";
        m_program = fs::temp_directory_path() / ("qel_tutorial_program_" + std::to_string(::getpid()));
        fs::create_directories(m_program);
        // A folder left by an earlier process with this id may point elsewhere.
        std::error_code ec;
        // Removes only the link, not the folder it points to. Without this, creating the link
        // below would fail on the old one and leave it in use.
        fs::remove(m_program / "Data", ec);
        fs::create_directory_symlink(data, m_program / "Data", ec);
        SetProgramFolder(CString(Utf8ToWide(m_program.string())));
        g_bTutorialActive = true;
        g_nTutorialMaxPage = 0;
        // A test that leaves the text empty gets the shipped pages from Tutorial_Start; one that
        // wants its own pages must set the text before that call.
        g_strTutorialText.Empty();
        g_pTutorialGame = &m_game;
        m_panel = std::make_unique<CFakePanel>();
        g_pTutorialPanel = m_panel.get();
    }
    void TearDown() override {
        // The pointers are cleared before the panel is destroyed, so that they do not point at a
        // dead object in between.
        g_pTutorialPanel = nullptr;
        g_pTutorialGame = nullptr;
        g_bTutorialActive = false;
        g_strTutorialText.Empty();
        g_strTutorialTrigger.Empty();
        m_panel.reset();
        SetProgramFolder(CString());
        // remove_all does not follow symbolic links, so this deletes the link named Data and
        // leaves the repository's files alone.
        std::filesystem::remove_all(m_program);
        GuiTest::TearDown();
    }
    bool PrevShows() const { return m_panel->prev.IsWindowVisible(); }
    bool NextShows() const { return m_panel->next.IsWindowVisible(); }
    CString Shown() {
        Pump();
        return m_panel->window.GetBodyHtml();
    }
    std::filesystem::path m_program;
    CFakeGame m_game;
    std::unique_ptr<CFakePanel> m_panel;
};

// Walks the two shipped pages forward by trigger, back by Prev and forward again by Next. A page
// that waits for a trigger hides Next on the first visit, but offers it once a later page has been
// reached.
TEST_F(TutorialTest, ShippedPagesHidePrevFirstAndNextLastAndAdvanceOnTheirTrigger) {
    Tutorial_Start();
    EXPECT_EQ(g_nTutorialPage, 1);
    EXPECT_EQ(g_strTutorialTrigger, CString(L"PressSubmitOrdersButton"));
    EXPECT_FALSE(PrevShows());
    EXPECT_FALSE(NextShows());  // the page waits for its trigger
    EXPECT_GE(Shown().Find(L"<b>Welcome to the tutorial</b>"), 0);
    Screenshot("tutorial_page");

    Tutorial_SelectAInfantry(1, true);  // not the trigger this page waits for
    EXPECT_EQ(g_nTutorialPage, 1);
    Tutorial_PressSubmitOrdersButton();
    EXPECT_EQ(g_nTutorialPage, 2);
    EXPECT_TRUE(PrevShows());
    EXPECT_FALSE(NextShows());  // the last page
    EXPECT_GE(Shown().Find(L"Your first turn is done"), 0);

    Tutorial_PreviousPage();
    EXPECT_FALSE(PrevShows());
    EXPECT_TRUE(NextShows());  // reached before: can be left forward
    Tutorial_NextPage();
    EXPECT_EQ(g_nTutorialPage, 2);
}

// Uses three pages written in the test. The Note element between the first two must not count as a
// page, or the trigger would lead from one to the note instead of two.
TEST_F(TutorialTest, SelectingThePlayersInfantryMovesOnAndShowNextButtonKeepsNext) {
    g_strTutorialText =
        L"<Page><NextPageTrigger>SelectAInfantry</NextPageTrigger><Data>one</Data></Page>"
        L"<Note>not a page</Note>"
        L"<Page><ShowNextButton>True</ShowNextButton><NextPageTrigger>SelectAInfantry</NextPageTrigger>"
        L"<Data>two</Data></Page>"
        L"<Page><Data>three</Data></Page>";
    // Only unit 10 meets both conditions, being infantry and the player's own: 11 has the right
    // template but another owner, and 12 is the player's but a tank.
    m_game.units = {{10, {L"Infantry (Class 1)", true}}, {11, {L"Infantry (Class 1)", false}},
                    {12, {L"Tank", true}}};
    Tutorial_Start();
    EXPECT_FALSE(NextShows());
    // Unit 12 fails by template, 11 by owner and 99 because it does not exist; the two calls after
    // the loop are triggers this page does not wait for.
    for (int other : {12, 11, 99}) Tutorial_SelectAInfantry(other, true);
    Tutorial_PressSubmitOrdersButton();
    Tutorial_GiveFieldOrdersToAUnit();
    EXPECT_EQ(g_nTutorialPage, 1);
    EXPECT_FALSE(NextShows());

    Tutorial_SelectAInfantry(10, true);
    EXPECT_EQ(g_nTutorialPage, 2);
    EXPECT_TRUE(NextShows());
    EXPECT_GE(Shown().Find(L"two"), 0);
    // Page two names the same trigger as page one, so a second selection of the same unit moves on
    // again although Next is already showing.
    Tutorial_SelectAInfantry(10, true);  // still reacts to its trigger
    EXPECT_EQ(g_nTutorialPage, 3);
    EXPECT_FALSE(NextShows());

    Tutorial_PreviousPage();
    Tutorial_PreviousPage();
    EXPECT_EQ(g_nTutorialPage, 1);
    // Next was hidden here at the start; it shows now because page 3 has been reached in the
    // meantime.
    EXPECT_TRUE(NextShows());
    EXPECT_GE(Shown().Find(L"one"), 0);

    // Outside tutorial mode nothing moves.
    g_bTutorialActive = false;
    // With the flag set, this very call would lead from page 1 to page 2, so the unchanged page is
    // the work of the flag alone.
    Tutorial_SelectAInfantry(10, true);
    EXPECT_EQ(g_nTutorialPage, 1);
    EXPECT_EQ(Tutorial_GetWindow(), nullptr);
}

TEST_F(TutorialTest, MarkupBecomesHtml) {
    // Picture names in the markup are bare file names; the converter puts this folder in front.
    // Slashes, backslashes and colons are taken out of the name, so "..\x:y/z.png" becomes
    // "..xyz.png" and stays inside the folder. Angle brackets in the text are dropped, and an
    // [img] without its end tag is left as written.
    const CString images = GetProgramFolder() + L"\\Data\\Images\\";
    struct Case {
        const wchar_t* markup;
        CString html;
    } cases[] = {
        {L"a [b]bold[/b][br]b", L"a <b>bold</b><br>b"},
        {L"<i>raw</i> <script>", L"iraw/i script"},
        {L"[img]..\\x:y/z.png[/img]", L"<img src=\"" + images + L"..xyz.png\">"},
        {L"[img align=right]r.png[/img][img align=left]l.png[/img]",
         L"<img align=\"right\" src=\"" + images + L"r.png\"><img align=\"left\" src=\"" + images + L"l.png\">"},
        {L"[img]open.png", L"[img]open.png"},
        {L"[centertable]c[/centertable]",
         L"<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=0 CELLPADDING=0 NOF=TE><TR><TD ALIGN=\"CENTER\">c"
         L"</TD></TR></TABLE>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.markup)));
        EXPECT_EQ(Tutorial_ConvertMarkup(c.markup), c.html);
    }
    const CString action = Tutorial_ConvertMarkup(L"[action]Do it[/action]");
    // Only the end of the result is compared, from the picture's path on; Find gives -1 when the
    // text is absent.
    EXPECT_GE(action.Find(images + L"Tutorial-Action.png\"><TD><p>Do it</p></TD></TR></TABLE>"), 0);
}

}  // namespace
}  // namespace qel::gui::test

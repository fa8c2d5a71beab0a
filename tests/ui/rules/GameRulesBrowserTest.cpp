// The game manual in a real window: the manual's pages, links clicked with
// the mouse into generated panes, hovering list rows, Back and Forward, the
// title boxes, and the addresses it refuses.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/CommonState.h"
#include "app/ShellUtilities.h"
#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "rules/InstalledUnitsets.h"
#include "tests/ui/rules/RulesToolsTestKit.h"
#include "mapview/images/AppImages.h"
#include "rules/PictureLoader.h"
#include "tests/toolkit/FrameReader.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "toolkit/WebLink.h"
#include "ui/ingame/TechnologyDialogs.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"
#include "app/CommonStateServices.h"
#include "ui/rules/GameRulesBrowser.h"
#include "ui/rules/RulesBrowserServices.h"
#include "ui/rules/UnitTemplateDescriptionWindow.h"

namespace qel::rulestest {
namespace {

using namespace qel::gui::test;

std::string Narrow(const CString& text) { return WideToUtf8(text); }

bool PathEndsWith(const CString& text, const wchar_t* end) {
    const std::wstring s = text.GetString(), e = end;
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

class GameRulesBrowserTest : public RulesDialogTest {
protected:
    void SetUp() override {
        RulesDialogTest::SetUp();
        qel::SetLinkLauncher([this](const std::vector<std::string>& argv) {
            m_launched.push_back(argv.back());
            return true;
        });
        m_services.Install();
        m_Units.Add("Zulu", 'L', 10);
        m_Units.Add("Alpha", 'L', 12);
        m_Units.Add("Boat", 'W', 10);
    }
    void TearDown() override {
        m_browser.reset();
        m_services.Uninstall();
        qel::SetLinkLauncher(nullptr);
        RulesDialogTest::TearDown();
    }
    CGameRulesBrowser& Open(const CString& start) {
        m_browser = std::make_unique<CGameRulesBrowser>();
        m_browser->SetStartPage(start);
        EXPECT_TRUE(m_browser->CreateModeless(nullptr));
        Pump();
        return *m_browser;
    }
    // A page of block links, 30 pixels each, in the per-user folder.
    CString LinkPage(const std::string& name, const std::vector<std::string>& links,
                     const std::string& title = "Links") {
        const std::filesystem::path path = m_kit->folder / name;
        std::ofstream out(path);
        out << "<html><head><title>" << title << "</title></head><body style=\"margin:0\">";
        for (const std::string& link : links)
            out << "<a href=\"" << link << "\" style=\"display:block;height:30px\">" << link << "</a>";
        out << "</body></html>";
        return CString(Utf8ToWide(path.string()));
    }
    // Clicks the i-th link of a link page.
    void ClickLink(int i) {
        CRect r;
        m_browser->GetHtmlView().GetWindowRect(&r);
        Click(r.left + 10, r.top + 15 + 30 * i);
        Pump();
    }
    void Hover(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        MouseMove(r.left + 100, r.top + r.Height() / 2);
        Pump();
    }
    CString Location() { return m_browser->GetHtmlView().GetLocationURL(); }

    CRulesBrowserServices m_services;
    std::unique_ptr<CGameRulesBrowser> m_browser;
    std::vector<std::string> m_launched;
};

// From the main menu (no game, so no rules set of its own) the contents list
// the installed rules sets and Units and Buildings show the default set.
TEST_F(GameRulesBrowserTest, AtTheMenuThePagesShowTheInstalledDefaultRules) {
    m_kit->state.SetUnitset(nullptr);
    CGameRulesBrowser& b = Open(L"page:Contents.html");
    EXPECT_GE(b.GetHtmlView().GetBodyHtml().Find(L"Rules: Official 1900-2030"), 0) << "Installed rules sets";
    for (const char* page : {"gen:UnitList", "gen:BuildingList"}) {
        b.GetHtmlView().Navigate(LinkPage("links.html", {page}));
        Pump();
        ClickLink(0);
        EXPECT_GT(b.GetItemRows().size(), 3u) << page;
    }
    ASSERT_NE(b.GetBrowserUnitset(), nullptr);
    EXPECT_EQ(b.GetBrowserUnitset()->GetFileName(), GetDefaultUnitsetName());
    Screenshot("rules-browser-menu-buildings");
}

// From the main menu, with the program's picture loader and graphics bundle,
// every unit of the default rules set shows its picture in the list and in
// the description's picture box.
TEST_F(GameRulesBrowserTest, AtTheMenuTheDefaultRulesUnitsShowTheirPictures) {
    CImageFilePictureLoader loader;
    qel::SetPictureLoader(&loader);
    CAppImages bundle;
    m_kit->state.SetUnitset(nullptr);
    CGameRulesBrowser& b = Open(L"gen:UnitList");
    ASSERT_GT(b.GetItemRows().size(), 20u);
    for (const auto& row : b.GetItemRows()) EXPECT_FALSE(row->Images().empty()) << Narrow(row->WindowText());
    Hover(b.GetItemRows()[0].get());
    ASSERT_TRUE(b.GetUnitDescription().IsWindowVisible());
    const CRect box = RectOf(&b.GetUnitDescription());
    // The picture box heads the description, left of the unit's name.
    EXPECT_TRUE(CFrame().Any(CRect(box.left, box.top, box.left + 60, box.top + 70), [](int r, int g, int bl) {
        return std::max({r, g, bl}) - std::min({r, g, bl}) > 50;
    })) << "a coloured picture in the description's box";
    Screenshot("rules-browser-menu-unit-pictures");
    m_browser.reset();
    qel::SetPictureLoader(nullptr);
}

TEST_F(GameRulesBrowserTest, ContentsThenTheUnitListByMouseWithHoverBackAndForward) {
    CGameRulesBrowser& b = Open(L"page:Contents.html");
    EXPECT_TRUE(PathEndsWith(Location(), L"Data/GameManual/Contents.html")) << Narrow(Location());
    EXPECT_EQ(b.GetViewMode(), 1);
    EXPECT_EQ(b.GetTitleBox().WindowText(), CString(L"Contents"));
    // A title without "|": no rules box, the title 500 wide.
    EXPECT_FALSE(b.GetRulesBox().IsWindowVisible());
    EXPECT_EQ(RectOf(&b.GetTitleBox()).Width(), 500);
    Screenshot("rules-browser-contents");

    b.GetHtmlView().Navigate(LinkPage("links.html", {"gen:UnitList"}));
    Pump();
    ClickLink(0);
    ASSERT_EQ(b.GetViewMode(), 2);
    EXPECT_TRUE(b.GetListFrame().IsWindowVisible());
    EXPECT_FALSE(b.GetPageFrame().IsWindowVisible());
    EXPECT_TRUE(b.GetRulesBox().IsWindowVisible()) << "Units|Rules: ...";
    EXPECT_EQ(b.GetTitleBox().WindowText(), CString(L"Units"));
    ASSERT_EQ(b.GetItemRows().size(), 3u);
    // Sorted by internal name.
    EXPECT_EQ(b.GetItemRows()[0]->m_strName, CString(L"Alpha"));
    EXPECT_EQ(b.GetItemRows()[2]->m_strName, CString(L"Zulu"));

    // Hovering a row describes it; entering it again rebuilds nothing.
    Hover(b.GetItemRows()[1].get());
    EXPECT_EQ(b.GetUnitDescription().GetUnitTemplate(), m_Units.Get()->FindUnitTemplate(L"Boat"));
    Hover(b.GetItemRows()[0].get());
    EXPECT_EQ(b.GetUnitDescription().GetUnitTemplate(), m_Units.Get()->FindUnitTemplate(L"Alpha"));
    EXPECT_EQ(b.GetItemRows()[1]->m_crBackground, RGB(255, 255, 255));
    EXPECT_EQ(b.GetItemRows()[0]->m_crBackground, RGB(230, 230, 230));
    const int builds = b.GetUnitDescription().GetBuildCount();
    Hover(&b.GetUnitDescription());
    Hover(b.GetItemRows()[0].get());
    EXPECT_EQ(b.GetUnitDescription().GetBuildCount(), builds);
    Screenshot("rules-browser-unit-list");

    // Back: the link page and its pane; Forward: the list again.
    ClickWindow(FindWindowById(CGameRulesBrowser::kBack, &b));
    Pump();
    EXPECT_EQ(b.GetViewMode(), 1);
    EXPECT_TRUE(b.GetPageFrame().IsWindowVisible());
    EXPECT_TRUE(PathEndsWith(Location(), L"links.html"));
    ClickWindow(FindWindowById(CGameRulesBrowser::kForward, &b));
    Pump();
    EXPECT_EQ(b.GetViewMode(), 2);
    EXPECT_TRUE(b.GetListFrame().IsWindowVisible());
}

TEST_F(GameRulesBrowserTest, TheTechnologyTreeOpensItsDialogAndTheUnitPageServesTheInGameDialogs) {
    CGameRulesBrowser& browser = Open(L"page:Contents.html");
    bool opened = false;
    ScriptModal([&](CWnd* wnd) {
        auto* tree = dynamic_cast<CTechnologyDialog*>(wnd);
        opened = tree != nullptr;
        if (tree) tree->EndDialog(IDOK);
    });
    browser.SendMessage(WM_COMMAND, CGameRulesBrowser::kTechnologyTree, 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(PendingScripts(), 0u);

    // The statistics page the unit description and the research screen embed.
    std::unique_ptr<IUnitTemplatePage> page = MakeUnitTemplatePage();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->CreatePage(CRect(0, 0, 300, 300), &browser), nullptr);
    m_services.Uninstall();
    EXPECT_EQ(MakeUnitTemplatePage(), nullptr);
    m_services.Install();
}

TEST_F(GameRulesBrowserTest, RefusedAndMissingAddressesLeaveTheViewWhereItWas) {
    SetWebServerAddress(L"http://qel.example:8080");
    CGameRulesBrowser& b = Open(LinkPage("bad.html", {"page:NoSuchPage.html", "https://elsewhere.example/x",
                                                      "about:Blank", "../../../../../../../etc/hostname",
                                                      "http://qel.example:8080/news"}));
    const CString links = Location();
    ClickLink(1);  // another site
    EXPECT_EQ(Location(), links);
    ClickLink(2);  // about:Blank
    EXPECT_EQ(Location(), links);
    ClickLink(3);  // outside the program's folders
    EXPECT_EQ(Location(), links);
    EXPECT_TRUE(m_launched.empty());
    ClickLink(4);  // the product's site opens in the user's browser, not here
    EXPECT_EQ(Location(), links);
    EXPECT_EQ(m_launched, (std::vector<std::string>{"http://qel.example:8080/news"}));

    // A missing manual page: a page that names it, and Back still works.
    ClickLink(0);
    EXPECT_NE(Location(), links);
    EXPECT_GE(b.GetHtmlView().GetBodyHtml().Find(L"NoSuchPage.html"), 0);
    EXPECT_EQ(b.GetTitleBox().WindowText(), CString(L"Page not found"));
    Screenshot("rules-browser-missing-page");
    ClickWindow(FindWindowById(CGameRulesBrowser::kBack, &b));
    Pump();
    EXPECT_EQ(Location(), links);
    SetWebServerAddress(CString());
}

TEST_F(GameRulesBrowserTest, AddressesNameTheirRulesSetAndCachePagesStayApartPerDialog) {
    CGameRulesBrowser& b = Open(L"page:Contents.html");
    // A rules set not found is asked for; declining writes an empty page.
    EXPECT_TRUE(b.HandleAddress(L"gen:UnitList?unitset=My%20Rules&x=1"));
    Pump();
    ASSERT_FALSE(m_kit->ui.calls.empty());
    EXPECT_NE(m_kit->ui.calls.back().find("Rules (My Rules) not found"), std::string::npos) << m_kit->ui.calls.back();
    EXPECT_EQ(b.GetBrowserUnitset(), nullptr);
    EXPECT_EQ(b.GetViewMode(), 1);
    EXPECT_EQ(b.GetHtmlView().GetBodyHtml(), CString());

    // Two browsers at once write pages of their own.
    const CString first = b.MakeCachePageName();
    CGameRulesBrowser other;
    const CString second = other.MakeCachePageName();
    EXPECT_NE(first, second);
    EXPECT_TRUE(PathEndsWith(b.MakeCachePageName(), L"-3.html")) << "two pages and one more";
}

// A scenario's rules link names its rules set by file name; the shipped one
// has no version in its name and is still found here, not sent to the server.
TEST_F(GameRulesBrowserTest, ARulesLinkToTheShippedRulesSetOpensItsSummary) {
    CGameRulesBrowser& b = Open(L"page:Contents.html");
    b.GetHtmlView().Navigate(LinkPage("links.html", {"app:LinkToUnitset?FileId=" + WideToUtf8(GetDefaultUnitsetName().Str())}));
    Pump();
    ClickLink(0);
    EXPECT_TRUE(m_launched.empty()) << m_launched.front();
    ASSERT_NE(b.GetBrowserUnitset(), nullptr);
    EXPECT_EQ(b.GetBrowserUnitset()->GetFileName(), GetDefaultUnitsetName());
    EXPECT_GE(b.GetHtmlView().GetBodyHtml().Find(L"Official 1900-2030"), 0);
}

TEST_F(GameRulesBrowserTest, TitlesShowTheirTextAndOtherLanguagesOpenTheirCopy) {
    CGameRulesBrowser& b = Open(LinkPage("title.html", {}, "A &lt;b&gt; B|Rules: Mine"));
    EXPECT_EQ(b.GetTitleBox().WindowText(), CString(L"A <b> B"));
    EXPECT_EQ(b.GetRulesBox().WindowText(), CString(L"Rules: Mine"));
    EXPECT_TRUE(b.GetRulesBox().IsWindowVisible());
    EXPECT_LT(RectOf(&b.GetTitleBox()).Width(), 470);

    // German: the language folder's copy of the page.
    const std::filesystem::path program(qel::NativePath(qel::GetProgramFolder()));
    const std::filesystem::path copy = program / "Language-ge" / "Data" / "GameManual";
    std::filesystem::create_directories(copy);
    std::ofstream(copy / "Contents.html") << "<html><head><title>Inhalt</title></head><body>Inhalt</body></html>";
    {
        CLanguageTable german;
        german.SetLanguage(7);
        b.GetHtmlView().Navigate(L"page:Contents.html");
        Pump();
    }
    EXPECT_NE(Location().Find(L"Language-ge"), -1) << Narrow(Location());
    EXPECT_EQ(b.GetTitleBox().WindowText(), CString(L"Inhalt"));
    std::filesystem::remove_all(program / "Language-ge");
}

TEST_F(GameRulesBrowserTest, GeneratedPagesEscapeTextAndTheTerrainTableShowsChanges) {
    CGameRulesBrowser& b = Open(L"page:Contents.html");
    // A set without buildings or technologies shows the disabled pictures.
    const CString summary = b.BuildRulesetSummaryPage(m_Units.Get());
    EXPECT_GE(summary.Find(L"Building-disabled.png"), 0);
    EXPECT_GE(summary.Find(L"Technology-Microscope-disabled.png"), 0);
    EXPECT_EQ(summary.Find(L"%Unitset"), -1) << "every placeholder filled";
    EXPECT_EQ(summary.Find(L"Folders:"), -1) << "the install folder is nobody's business";
    EXPECT_EQ(EscapeHtml(L"<a href=\"x\">&"), CString(L"&lt;a href=&quot;x&quot;&gt;&amp;"));

    // Fort 1.5 shows +50%; a factor of 1.0 shows nothing.
    TestUnitset fortified(El("Fort", "1.5"));
    fortified.Add("Tank", 'L', 10);
    b.FillTerrainSummary(fortified.Get());
    int fiftyUp = 0, unchanged = 0;
    for (const auto& w : b.GetTerrainWidgets()) {
        fiftyUp += w->WindowText() == L"+50%";
        unchanged += w->WindowText() == L"+0%";
    }
    EXPECT_EQ(fiftyUp, 1);
    EXPECT_EQ(unchanged, 0) << "a factor of 1.0 leaves its cell empty";
    b.HandleAddress(L"gen:UnitsetTerrainSummary");
    Pump();
    EXPECT_EQ(b.GetViewMode(), 5);
    Screenshot("rules-browser-terrain");

    // Equal internal names keep the unit set's order.
    m_Units.Add("Alpha", 'L', 3)->m_strExternalName = L"Second Alpha";
    b.FillUnitList(m_Units.Get());
    ASSERT_GE(b.GetItemRows().size(), 2u);
    EXPECT_EQ(b.GetItemRows()[0]->WindowText(), CString(L"Alpha Ext"));
    EXPECT_EQ(b.GetItemRows()[1]->WindowText(), CString(L"Second Alpha"));
}

TEST_F(GameRulesBrowserTest, OnlyWaterAndAirMovementGivesHeadingsWithoutColumns) {
    TestUnitset sea("", false);
    CGameRulesBrowser& b = Open(L"page:Contents.html");
    b.FillTerrainSummary(sea.Get());
    int columns = 0;
    bool movement = false, maintenance = false;
    for (const auto& w : b.GetTerrainWidgets()) {
        const CString text = w->WindowText();
        movement |= text == L"Movement Modifiers:";
        maintenance |= text == L"Maintenence Costs:";
        columns += text == L"Foot" || text == L"Sea" || text == L"Jet";
    }
    EXPECT_TRUE(movement);
    EXPECT_TRUE(maintenance);
    EXPECT_EQ(columns, 0);
}

TEST_F(GameRulesBrowserTest, PlaceholdersNameTheFoldersAndTheInstalledRulesSets) {
    BuildInstalledUnitsetList();
    CString text = L"%GameManualDir%|<%ExtraUnitsetsListForGameManualContents%>";
    ExpandManualPlaceholders(nullptr, text);
    EXPECT_EQ(text.Find(qel::GetProgramFolder() + L"/Data/GameManual/|"), 0) << Narrow(text);
    EXPECT_GE(text.Find(L"<a href= \"gen:UnitsetSummary?unitset=Official 1900-2030.Pellwick.unitset\">"
                        L"Rules: Official 1900-2030 (Pellwick)</a>"),
              0)
        << Narrow(text);
    const CUnitTemplate* a = m_Units.Get()->FindUnitTemplate(L"Alpha");
    const CUnitTemplate* z = m_Units.Get()->FindUnitTemplate(L"Zulu");
    EXPECT_TRUE(CompareUnitTemplatesByInternalName(a, z));
    EXPECT_FALSE(CompareUnitTemplatesByInternalName(z, a));
    EXPECT_TRUE(CompareUnitTemplatesByInternalName(a, a));
}

}  // namespace
}  // namespace qel::rulestest

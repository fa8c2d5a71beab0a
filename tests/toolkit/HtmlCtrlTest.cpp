// The HTML control in a real window: pending and immediate writes, what its
// host is told, placeholders against the rules set a page names, offline
// refusals, links and history, right clicks, hidden scroll bars, and what a
// page looks like.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/HtmlCtrl.h"

namespace qel::gui::test {
namespace {

using qel::test::TempDir;
using qel::test::WriteAll;

// Puts a real CHtmlCtrl into a small host window and checks what it loads, shows and reports. The
// host records each notification and can cancel navigations, a callback object can refuse
// addresses, and fake page services expand placeholders in a traceable way. Pages are files in a
// temporary folder; Navigate starts a load and Pump lets it finish, so checks on a loaded page
// come after a Pump. A new control first loads a blank page, which Place waits for, so most tests
// start from a settled control.
struct Told {
    UINT code;
    int id;
    CString address;
};

// A top-level host that keeps what the control tells it.
class CHost : public CWnd, public IHtmlPageTitleTarget {
public:
    CHost() { CreateEx(0, L"Host", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }
    std::vector<Told> told;
    std::vector<CString> titles;
    bool cancelAll = false;
    void SetPageTitle(const CString& title) override { titles.push_back(title); }
    int Count(UINT code) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Told& t : told) n += t.code == code;
        return n;
    }

protected:
    // wParam carries the control's id and lParam the control's notification structure. The code
    // and address are copied into told, because the checks run after the notification is over.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT*) override {
        auto* nm = reinterpret_cast<HTMLCTRLNOTIFY*>(lParam);
        told.push_back({nm->hdr.code, static_cast<int>(wParam), nm->strAddress});
        // The refusal travels back through the sender's own structure, so it must be set before
        // returning. Completion notices are left alone.
        if (cancelAll && nm->hdr.code == HTMLN_BEFORENAVIGATE) nm->bCancel = 1;
        return TRUE;
    }
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(r, RGB(200, 210, 220));
        return TRUE;
    }
};

// A framed panel that counts the notifications that reach it.
class CCountingArea : public CGeneralWindow {
public:
    // Stays 0 when the control reports to the panel's owner instead of to the panel.
    int notified = 0;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        ++notified;
        return CGeneralWindow::OnNotify(wParam, lParam, result);
    }
};

// Refuses an address with "forbidden" anywhere in it, since Find gives -1 only when the word is
// absent. The whole path is searched, folder included.
class CRefusing : public CHtmlCallbackObject {
public:
    std::vector<CString> loaded;
    bool OnBeforeNavigate(const CString& address) override { return address.Find(L"forbidden") < 0; }
    void OnPageLoaded(const CString& title) override { loaded.push_back(title); }
};

// Placeholders become the name of the rules set they were expanded against.
const int kCurrentSet = 1, kOtherSet = 2;
// Stands in for the rules sets with the addresses of two constants. They are only compared here
// and must never be dereferenced, as no CUnitset lives there.
class CFakePageServices : public IHtmlPageServices {
public:
    std::vector<CString> selected;
    // Logs each request, then gives one pointer for "Current" and another for any other name. It
    // never returns null, so a null set during expansion means that no set was selected.
    const CUnitset* SelectUnitset(const CString& name) override {
        selected.push_back(name);
        return reinterpret_cast<const CUnitset*>(name == L"Current" ? &kCurrentSet : &kOtherSet);
    }
    CString ExpandManualPlaceholders(const CString& text, const CUnitset* set) override {
        // For example, "Nordic" selects kOtherSet's address, which turns "Set: [set]" into "Set:
        // other"; a null set turns it into "Set: none".
        CString value = !set ? L"none" : set == reinterpret_cast<const CUnitset*>(&kCurrentSet) ? L"current" : L"other";
        CString out = text;
        out.Replace(L"[set]", value);
        return out;
    }
    CString GetLocalizedFilePath(const CString& path) override { return path; }
};

// Installs the fake services for the length of one test and supplies the page files and the placed
// control.
class HtmlCtrlTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        g_pHtmlPageServices = &m_services;
    }
    void TearDown() override {
        // The global points at a member of this fixture, so it is cleared before the fixture goes
        // away.
        g_pHtmlPageServices = nullptr;
        DialogTest::TearDown();
    }
    // Writes a page into the temporary folder and gives its path.
    CString Page(const wchar_t* name, const std::string& html) {
        // The full path returned doubles as the address to navigate to, and a query can be
        // appended to it.
        WriteAll(m_dir.File(name), html);
        return m_dir.File(name);
    }
    // A control at (20, 20), 300 x 200, with its blank page completed.
    void Place(CHtmlCtrl& ctrl, CWnd* parent, bool hideScrollBars = false) {
        // Set before creation, so the blank page already loads under the chosen setting.
        ctrl.m_bHideScrollBars = hideScrollBars;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(ctrl.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 220), parent, 1001));
        Pump();
        ASSERT_TRUE(ctrl.m_bBlankLoaded);
    }
    CFakePageServices m_services;
    TempDir m_dir;
};

TEST_F(HtmlCtrlTest, TextSetBeforeTheBlankPageShowsWhenItCompletesLaterTextAtOnce) {
    CHost host;
    CHtmlCtrl ctrl;
    ASSERT_TRUE(ctrl.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 220), &host, 1001));
    // Without a Pump the blank page is still pending, so the text is held and the call returns
    // true. Once the page is there, the same call writes at once and returns false.
    EXPECT_TRUE(ctrl.SetHtml(L"<html><head><title>T</title></head><body><b>One</b></body></html>"));
    EXPECT_FALSE(ctrl.m_bBlankLoaded);
    EXPECT_EQ(ctrl.GetBodyHtml(), CString());
    Pump();
    EXPECT_TRUE(ctrl.m_bBlankLoaded);
    EXPECT_EQ(ctrl.GetBodyHtml(), CString(L"<b>One</b>"));
    // Only what lies inside the body is kept, without the head or the body tags.
    EXPECT_EQ(ctrl.m_strHtml, CString(L"<b>One</b>"));
    EXPECT_EQ(ctrl.GetLocationURL(), CString(L"About:Blank"));

    EXPECT_FALSE(ctrl.SetHtml(L"<body>Two</body>"));
    EXPECT_EQ(ctrl.GetBodyHtml(), CString(L"Two"));
    // Placed straight in a window: told before the blank page, never of a completion.
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told[0].code, HTMLN_BEFORENAVIGATE);
    EXPECT_EQ(host.told[0].id, 1001);
    EXPECT_EQ(host.told[0].address, CString(L"About:Blank"));
}

TEST_F(HtmlCtrlTest, UnitsetInTheAddressChoosesWhatPlaceholdersExpandAgainst) {
    // The placeholder stands in both title and body, so that both expansions are checked.
    const CString page = Page(L"manual.html", "<html><head><title>Rules [set]</title></head>"
                                              "<body><p>Set: [set]</p></body></html>");
    struct Case {
        const wchar_t* query;
        const wchar_t* expected;
        // The names SelectUnitset must be asked for, in order. An empty or absent unitset asks for
        // none, and the parameter is found wherever it stands in the query.
        std::vector<CString> selected;
    } cases[] = {
        {L"?unitset=Current&x=1", L"current", {L"Current"}},
        {L"?unitset=&x=1", L"none", {}},
        {L"?x=1&unitset=Nordic", L"other", {L"Nordic"}},
        {L"", L"none", {}},
    };
    CHost host;
    CRefusing callback;
    CHtmlCtrl ctrl;
    // The callback is declared before the control and so is destroyed after it, which keeps this
    // pointer valid for the control's whole life.
    ctrl.m_pCallback = &callback;
    Place(ctrl, &host);
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.query)));
        // Keeps the names from the previous case out of this comparison.
        m_services.selected.clear();
        ctrl.Navigate(page + c.query);
        Pump();
        EXPECT_EQ(m_services.selected, c.selected);
        EXPECT_EQ(ctrl.m_strHtml, L"<p>Set: " + CString(c.expected) + L"</p>");
        EXPECT_EQ(ctrl.GetBodyHtml(), ctrl.m_strHtml);
        EXPECT_EQ(ctrl.m_strTitle, L"Rules " + CString(c.expected));
        EXPECT_EQ(ctrl.GetTitle(), ctrl.m_strTitle);
        ASSERT_FALSE(callback.loaded.empty());
        EXPECT_EQ(callback.loaded.back(), ctrl.m_strTitle);
    }
    // The manual's window hears each title only when it is the panel's owner.
    EXPECT_TRUE(host.titles.empty());
}

TEST_F(HtmlCtrlTest, RefusedAddressesLeaveThePageAsItWas) {
    const CString first = Page(L"first.html", "<body>First</body>");
    const CString forbidden = Page(L"forbidden.html", "<body>Forbidden</body>");
    CHost host;
    CRefusing callback;
    CHtmlCtrl ctrl;
    ctrl.m_pCallback = &callback;
    Place(ctrl, &host);
    ctrl.Navigate(first);
    Pump();
    ASSERT_EQ(ctrl.GetBodyHtml(), CString(L"First"));
    // Drops the notices of the blank and first pages, so that the counts below cover only the
    // refused addresses.
    host.told.clear();

    // The callback refuses: the host never hears of it.
    ctrl.Navigate(forbidden);
    Pump();
    EXPECT_TRUE(host.told.empty());
    // Offline: the network and missing files load nothing; the host is asked first.
    for (const wchar_t* address : {L"http://example.com/page.html", L"https://example.com/", L"missing.html"}) {
        ctrl.Navigate(address);
        Pump();
    }
    // One question for each of the three addresses, even though none of them can load.
    EXPECT_EQ(host.Count(HTMLN_BEFORENAVIGATE), 3);
    // The host cancels.
    host.cancelAll = true;
    // This file exists and the callback allows it, so only the host's cancel can keep it from
    // loading.
    ctrl.Navigate(Page(L"second.html", "<body>Second</body>"));
    Pump();

    EXPECT_EQ(ctrl.GetBodyHtml(), CString(L"First"));
    EXPECT_EQ(ctrl.GetLocationURL(), first);
    EXPECT_EQ(ctrl.m_strHtml, CString(L"First"));
}

TEST_F(HtmlCtrlTest, InAFramedPanelThePanelsOwnerIsToldOfLinksAndCompletion) {
    // Without margins and with a 40-pixel block link, a click at (10, 10) inside the control hits
    // the link whatever the font.
    const CString a = Page(L"a.html", "<html><head><title>Page A</title></head><body style=\"margin:0\">"
                                      "<a href=\"b.html?n=1\" style=\"display:block;height:40px\">Go on</a></body></html>");
    Page(L"b.html", "<html><head><title>Page B</title></head><body>B</body></html>");
    CHost host;
    CCountingArea area;
    ASSERT_TRUE(area.Create(CRect(10, 10, 400, 300), &host));
    CHtmlCtrl ctrl;
    Place(ctrl, &area);
    // Forgets what the blank page caused, so the indexes into told below start at this navigation.
    host.told.clear();
    host.titles.clear();

    ctrl.Navigate(a);
    Pump();
    ASSERT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.told[0].code, HTMLN_BEFORENAVIGATE);
    EXPECT_EQ(host.told[1].code, HTMLN_DOCUMENTCOMPLETE);
    EXPECT_EQ(host.told[1].address, a);
    // The notices went to the host, past the panel that is the control's parent.
    EXPECT_EQ(area.notified, 0);
    EXPECT_EQ(host.titles, std::vector<CString>({L"Page A"}));
    // The blank page does not count as a place to go back to.
    EXPECT_FALSE(ctrl.m_bCanGoBack);

    // A right click on the link opens nothing and goes nowhere.
    CRect r;
    ctrl.GetWindowRect(&r);
    const std::string before = DumpTree();
    // One line count before and one after the click: a popup menu or a new window would add lines
    // to the dump.
    const auto windows = std::count(before.begin(), before.end(), '\n');
    // Button 3 is the right one; without this argument Click uses the left.
    Click(r.left + 10, r.top + 10, 3);
    Pump();
    EXPECT_EQ(ctrl.GetLocationURL(), a);
    EXPECT_EQ(host.told.size(), 2u);
    const std::string tree = DumpTree();
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), windows);

    // A left click follows it, relative to the page's folder.
    Click(r.left + 10, r.top + 10);
    Pump();
    // The link said only "b.html?n=1". It is resolved against the folder of a.html and keeps its
    // query.
    const CString b = m_dir.File(L"b.html") + L"?n=1";
    // The two notices for page A plus a before-navigate and a completion for page B; index 2 is
    // B's first.
    ASSERT_EQ(host.told.size(), 4u);
    EXPECT_EQ(host.told[2].address, b);
    EXPECT_EQ(ctrl.GetLocationURL(), b);
    EXPECT_EQ(ctrl.GetBodyHtml(), CString(L"B"));
    EXPECT_TRUE(ctrl.m_bCanGoBack);
    EXPECT_FALSE(ctrl.m_bCanGoForward);

    ctrl.GoBack();
    Pump();
    EXPECT_EQ(ctrl.GetLocationURL(), a);
    EXPECT_FALSE(ctrl.m_bCanGoBack);
    EXPECT_TRUE(ctrl.m_bCanGoForward);
    ctrl.GoForward();
    Pump();
    EXPECT_EQ(ctrl.GetLocationURL(), b);
}

TEST_F(HtmlCtrlTest, HiddenScrollBarsStayHiddenAfterWritesAndNavigation) {
    std::string paragraphs;
    // Forty paragraphs are far taller than the 200-pixel control, so a scroll bar is needed unless
    // it is hidden.
    for (int i = 0; i < 40; ++i) paragraphs += "<p>Line " + std::to_string(i) + "</p>";
    const std::string longPage = "<html><body>" + paragraphs + "</body></html>";
    const CString file = Page(L"long.html", longPage);
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        CHost host;
        CHtmlCtrl ctrl;
        Place(ctrl, &host, hide);
        // A vertical bar takes its width from the client area, so a client narrower than the
        // window means that the bar shows.
        auto barShows = [&] {
            CRect window, client;
            ctrl.GetWindowRect(&window);
            ctrl.GetClientRect(&client);
            return client.Width() < window.Width();
        };
        ctrl.SetHtml(CString(Utf8ToWide(longPage)));
        Pump();
        EXPECT_GT(ctrl.GetPageHeight(), 400);
        EXPECT_EQ(barShows(), !hide);
        // Loading a file is a different path from SetHtml, and the setting has to survive both.
        ctrl.Navigate(file);
        Pump();
        EXPECT_EQ(ctrl.GetLocationURL(), file);
        EXPECT_EQ(barShows(), !hide);
    }
}

TEST_F(HtmlCtrlTest, PageWithATableBoldTextAndAPictureDraws) {
    CHost host;
    CHtmlCtrl ctrl;
    Place(ctrl, &host);
    ctrl.SetHtml(
        L"<html><body style=\"margin:4px\">"
        L"<img src=\"Data/Images/TipOfTheDay.png\" style=\"float:left;margin-right:8px\">"
        L"<p>Plain text and <b>bold text</b> and <i>italic text</i>.</p>"
        L"<table border=\"1\" cellpadding=\"3\"><tr><th>Unit</th><th>Speed</th></tr>"
        L"<tr><td>Infantry</td><td>4</td></tr><tr><td>Tank</td><td>9</td></tr></table>"
        L"<p><a href=\"x.html\">A link</a></p></body></html>");
    Pump();
    Screenshot("html_page");
    CRect r;
    ctrl.GetWindowRect(&r);
    // Reads the whole frame once; the loops below sample that copy.
    CFrame frame;
    // The picture sits at the top left: not the page's white.
    int coloured = 0;
    // Takes 14 samples down one column, at 10 to 140 pixels below the top, and more than five must
    // differ from white. They have to stay on screen, because At gives CLR_INVALID outside the
    // frame, which would count as coloured.
    for (int y = r.top + 10; y < r.top + 150; y += 10) coloured += frame.At(r.left + 50, y) != RGB(255, 255, 255);
    EXPECT_GT(coloured, 5);
    // Text to the right of it: dark pixels in the first lines.
    int dark = 0;
    // Starts 115 pixels in, to the right of the floated picture, and covers 32 rows. Red below 100
    // is enough to count as dark.
    for (int x = r.left + 115; x < r.right - 10; ++x)
        for (int y = r.top + 8; y < r.top + 40; ++y) dark += GetRValue(frame.At(x, y)) < 100;
    EXPECT_GT(dark, 20);
}

}  // namespace
}  // namespace qel::gui::test

// The main menu's news against the web-server stand-in on loopback: the
// stored version, the once-a-day check, the version and featured replies,
// the chat head count and its limit, and the quote box.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/VrelApp.h"
#include "net/PBEMGameHost.h"
#include "net/StandInWebServer.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "states/InitialAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/BCButton.h"
#include "ui/content/ContentBrowserSeam.h"

namespace qel::states::test {
namespace {

namespace fs = std::filesystem;
using qel::gui::test::Pump;

// 5000086401 less one day (86400 seconds) is 5000000001, so the daily check can be tested with
// plain values on either side of the limit. Cut to 32 bits it would become 705119105, and the
// stored check time below would no longer match.
constexpr int64_t kNow = 5000086401;  // beyond 32 bits
int64_t FixedNow() { return kNow; }

// Reads the profile file afresh at each call, with an empty default, so an empty result in the
// tests means that nothing was stored under the key.
CString ProfileValue(const wchar_t* section, const wchar_t* key) {
    return qel::GetPrivateProfileString(section, key, L"", qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini"));
}

void SetProfileValue(const wchar_t* section, const wchar_t* key, const CString& value) {
    qel::WritePrivateProfileString(section, key, value, qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini"));
}

std::string MainMenuNewsText(const CString& text) { return qel::WideToUtf8(text); }

// The three texts of a featured button, top to bottom.
std::vector<CString> Lines(CBCButton* button) {
    std::vector<CString> out;
    for (const auto& text : button->Texts()) out.push_back(text->m_strText);
    return out;
}

class MainMenuNewsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
        // These members are static and outlive a menu. The request counter has to start at 0 here,
        // or requests made by an earlier test would use up part of this one's allowance.
        CInitialAppState::s_bFirstStart = false;
        CInitialAppState::s_nHeadCountRequests = 0;
        CInitialAppState::s_pNow = &FixedNow;
        saved = GetWebServerSettings();
    }
    // The base class is taken down first, while the fixed clock and the test's server settings
    // still hold. Then the real clock, the kept settings and an empty program folder go back, so
    // that later tests in the same process do not inherit them.
    void TearDown() override {
        ScreenTest::TearDown();
        SetWebServerSettings(saved);
        CInitialAppState::s_pNow = []() -> int64_t { return static_cast<int64_t>(std::time(nullptr)); };
        qel::SetProgramFolder(CString());
    }
    CInitialAppState& Menu() {
        // Later calls keep the window and only pump. The menu is looked up through the global each
        // time, because a switch of state replaces the object.
        if (!m_dlg) MainWindow();
        Pump();
        EXPECT_NE(g_pInitialAppState, nullptr);
        return *g_pInitialAppState;
    }
    // Waits (real time: the request runs on its own thread) for the reply and reads it.
    static void AwaitVersionReply(CInitialAppState& menu) {
        // At most 500 passes of 10 ms, so a reply that does not come fails the expectation below
        // after about five seconds instead of hanging the run. The loop pumps no messages, which
        // is why the reply is read by hand.
        for (int i = 0; i < 500 && menu.HasVersionRequest(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            menu.ReadServerVersionReply();
        }
        EXPECT_FALSE(menu.HasVersionRequest());
    }
    static void AwaitHeadCountReply(CInitialAppState& menu) {
        for (int i = 0; i < 500 && menu.HasHeadCountRequest(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            menu.ReadChatHeadCountReply();
        }
        EXPECT_FALSE(menu.HasHeadCountRequest());
    }

    // A program folder of our own for Quotes.txt, its Data holding links to
    // everything else of the repository's.
    void UseProgramFolder(const fs::path& program) {
        const fs::path data = WideToUtf8(qel::GetDataFolder());
        std::error_code ec;
        // Quotes.txt is left out so that a test's own file, or its absence, is what the menu
        // finds. The link targets are made absolute because a relative one would be resolved from
        // the folder of the link. The Data folder under the given program folder must already
        // exist.
        for (const auto& entry : fs::directory_iterator(data, ec))
            if (entry.path().filename() != "Quotes.txt")
                fs::create_symlink(fs::absolute(entry.path()), program / "Data" / entry.path().filename(), ec);
        qel::SetProgramFolder(CString(Utf8ToWide(program.string())));
    }

    CWebServerSettings saved;
};

TEST_F(MainMenuNewsTest, AStoredNewerVersionShowsUpdateAvailableWithoutAsking) {
    SetProfileValue(L"Updates", L"ServerVersion", L"9.0.0");
    // A check time of 0 is far more than a day old, so by time alone a request would be due. That
    // none is sent shows that a newer stored version settles the matter first.
    SetProfileValue(L"Updates", L"LastUpdateCheckTime", L"0");
    CInitialAppState& menu = Menu();
    EXPECT_EQ(menu.GetUpdateButton()->WindowText(), CString(L"Check for Updates"));
    EXPECT_EQ(menu.GetUpdateButton()->m_crBackground, COLORREF(0xF3F3F3));
    menu.CheckServerVersion();
    EXPECT_TRUE(menu.IsUpdateAvailable());
    EXPECT_FALSE(menu.HasVersionRequest());
    EXPECT_EQ(menu.GetUpdateButton()->WindowText(), CString(L"Update Available"));
    // A COLORREF holds blue, green and red from the high byte down, so this is red FF, green FF,
    // blue B4: a pale yellow in place of the light grey.
    EXPECT_EQ(menu.GetUpdateButton()->m_crBackground, COLORREF(0xB4FFFF));
}

TEST_F(MainMenuNewsTest, TheVersionIsAskedForAtMostOnceADayAndItsReplyStored) {
    // Each item gives name, author, type and thread, split by bars. The angle brackets in the
    // first name check that it comes through the tagged reply unharmed, and "mod" is a type for
    // which the menu has no label.
    auto server = StartStandInForClients({"--top-rated", "Coast <Raid>|Ardent|scen|77", "--recently-added",
                                          "Twin Rivers|Mossby|mod|78"});
    ASSERT_TRUE(server->IsRunning());
    CInitialAppState& menu = Menu();
    // The default featured item until the server names one.
    ASSERT_NE(menu.GetTopRatedButton(), nullptr);
    EXPECT_EQ(Lines(menu.GetTopRatedButton())[1], CString(L"Europe (Map)"));
    EXPECT_EQ(menu.GetRecentlyAddedButton(), nullptr);

    const struct {
        const wchar_t* last;
        bool asks;
    } cases[] = {{L"5000000001", false},  // exactly a day ago
                 {L"5000000000", true},   // a day and a second
                 {L"5000099999", false},  // in the future
                 {L"0", true}};
    // Against the fixed clock the ages are 86400 seconds (not yet more than a day), 86401 (asks),
    // minus 13598 (a future time, does not ask) and the whole clock value (asks). Each case stores
    // its own time first, because a reply overwrites it.
    for (const auto& c : cases) {
        SetProfileValue(L"Updates", L"LastUpdateCheckTime", c.last);
        menu.CheckServerVersion();
        EXPECT_EQ(menu.HasVersionRequest(), c.asks) << MainMenuNewsText(c.last);
        // Where a request was sent it must be finished before the next case, or HasVersionRequest
        // would still report the old one.
        if (!c.asks) continue;
        AwaitVersionReply(menu);
        // The check time is written whole, as 64 bits.
        EXPECT_EQ(ProfileValue(L"Updates", L"LastUpdateCheckTime"), CString(L"5000086401"));
        EXPECT_EQ(ProfileValue(L"Updates", L"ServerVersion"), CString(L"1.0.1"));
    }
    EXPECT_FALSE(menu.IsUpdateAvailable());
    EXPECT_EQ(ProfileValue(L"TopRated", L"FileType"), CString(L"scen"));
    EXPECT_EQ(ProfileValue(L"TopRated", L"FileThread"), CString(L"77"));
    ASSERT_NE(menu.GetRecentlyAddedButton(), nullptr);
    const std::vector<CString> top = Lines(menu.GetTopRatedButton());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], CString(L"Top Rated (Featured User Content)"));
    EXPECT_EQ(top[1], CString(L"Coast <Raid> (Scenario)"));
    EXPECT_EQ(top[2], CString(L"Author: Ardent"));
    // The unknown type leaves the brackets empty; the item is still shown.
    EXPECT_EQ(Lines(menu.GetRecentlyAddedButton())[1], CString(L"Twin Rivers ()"));
    EXPECT_EQ(PlaceOf(menu.GetRecentlyAddedButton()).top, 353);

    // The next menu shows the stored items as the reply did.
    m_dlg->SwitchState(new CInitialAppState);
    Pump();
    ASSERT_NE(g_pInitialAppState, nullptr);
    ASSERT_NE(g_pInitialAppState->GetTopRatedButton(), nullptr);
    EXPECT_EQ(Lines(g_pInitialAppState->GetTopRatedButton())[1], CString(L"Coast <Raid> (Scenario)"));
}

// Records what the menu asks of the content browser.
struct MainMenuNewsTestBrowser : IContentBrowser {
    void Open(int tab, const CString& searchText, const CString& newsPage) override {
        opened.push_back({tab, searchText, newsPage});
    }
    struct Call {
        int tab;
        CString search, news;
    };
    // Kept in the order of the calls, so index 0 belongs to the button clicked first.
    std::vector<Call> opened;
};

TEST_F(MainMenuNewsTest, AFeaturedFileOpensTheDownloadsTabOnItsThread) {
    auto server = StartStandInForClients({"--top-rated", "Coast|Ardent|scen|77", "--recently-added",
                                          "Twin Rivers|Mossby|map|78"});
    ASSERT_TRUE(server->IsRunning());
    MainMenuNewsTestBrowser browser;
    SetContentBrowser(&browser);
    CInitialAppState& menu = Menu();
    SetProfileValue(L"Updates", L"LastUpdateCheckTime", L"0");
    menu.CheckServerVersion();
    AwaitVersionReply(menu);
    ASSERT_NE(menu.GetRecentlyAddedButton(), nullptr);
    for (CBCButton* featured : {menu.GetTopRatedButton(), menu.GetRecentlyAddedButton()}) {
        // The group is opened again before each click, since the button has to be visible to be
        // clicked.
        menu.ShowSubMenuGroup(CInitialAppState::kGroupDownloads);
        Pump();
        ASSERT_TRUE(featured->IsWindowVisible());
        qel::gui::test::ClickWindow(featured);
        Pump();
    }
    // The browser is a local of this test and TearDown runs after it is gone, so the pointer is
    // cleared once the clicks are done.
    SetContentBrowser(nullptr);
    ASSERT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(browser.opened[0].tab, 2);
    // The search text is the item's thread, its fourth field, and not its name.
    EXPECT_EQ(browser.opened[0].search, CString(L"77"));
    EXPECT_EQ(browser.opened[1].tab, 2);
    EXPECT_EQ(browser.opened[1].search, CString(L"78"));
    EXPECT_TRUE(browser.opened[1].news.IsEmpty());
}

TEST_F(MainMenuNewsTest, BrokenOrEmptyVersionRepliesChangeNothing) {
    // 12 is a marker: a taken reply would store the fixed clock's time, so finding 12 again proves
    // that nothing was written.
    SetProfileValue(L"Updates", L"LastUpdateCheckTime", L"12");
    CInitialAppState& menu = Menu();
    const std::vector<CString> before = Lines(menu.GetTopRatedButton());
    // In turn: no text, no tags, a tag never closed, tags in the wrong order, an empty version, a
    // featured item with an empty name, and one with no name at all. They go straight to the
    // parser, without a server.
    for (const char* reply : {"", "garbage", "<Version>9.0.0", "</Version>9.0.0<Version>", "<Version></Version>",
                              "<TopRated><Name></Name><FileType>map</FileType></TopRated>",
                              "<RecentlyAdded><Author>x</Author></RecentlyAdded>"}) {
        menu.ApplyServerVersionReply(reply);
        EXPECT_EQ(ProfileValue(L"Updates", L"LastUpdateCheckTime"), CString(L"12")) << reply;
        EXPECT_TRUE(ProfileValue(L"Updates", L"ServerVersion").IsEmpty()) << reply;
        EXPECT_TRUE(ProfileValue(L"TopRated", L"Name").IsEmpty()) << reply;
        EXPECT_FALSE(menu.IsUpdateAvailable());
        EXPECT_EQ(Lines(menu.GetTopRatedButton()), before);
        EXPECT_EQ(menu.GetRecentlyAddedButton(), nullptr);
    }
    // A newer version in a whole reply is taken.
    menu.ApplyServerVersionReply("<Version>2.0.0</Version>");
    EXPECT_TRUE(menu.IsUpdateAvailable());
    EXPECT_EQ(ProfileValue(L"Updates", L"ServerVersion"), CString(L"2.0.0"));
}

TEST_F(MainMenuNewsTest, TheChatHeadCountIsShownAndAskedAtMostTwentyTimesARun) {
    auto server = StartStandInForClients();
    ASSERT_TRUE(server->IsRunning());
    CInitialAppState& menu = Menu();
    AwaitHeadCountReply(menu);  // the one the menu's start-up step sent
    EXPECT_EQ(menu.GetPlayersInChatButton()->WindowText(), CString(L"0 Players in Chat"));
    EXPECT_EQ(PlaceOf(menu.GetPlayersInChatButton()).Size(), CSize(245, 28));
    // Starts at 1 for the request already answered above. Of the 25 tries the first 19 bring the
    // total to 20, and the other six leave no request pending and are skipped.
    int sent = 1;
    for (int i = 0; i < 25; ++i) {
        menu.RequestChatHeadCount();
        if (!menu.HasHeadCountRequest()) continue;
        ++sent;
        AwaitHeadCountReply(menu);
    }
    EXPECT_EQ(sent, 20);

    const struct {
        const char* reply;
        const wchar_t* caption;
    } cases[] = {{"<OnlineChat><NumberOfPlayers>1</NumberOfPlayers><u>Ann</u></OnlineChat>", L"1 Player in Chat"},
                 {"<NumberOfPlayers>3</NumberOfPlayers><u>a</u><u>b</u><u>c</u>", L"3 Players in Chat"},
                 {"<OnlineChat><u>a</u></OnlineChat>", L"3 Players in Chat"},  // no count: unchanged
                 {"", L"3 Players in Chat"}};
    // The order matters, as all cases use one menu: the last two expect the caption left by the
    // second. The third lists one user but has no count, and the caption stays at 3, so the number
    // comes from the count tag and not from the names.
    for (const auto& c : cases) {
        menu.ApplyChatHeadCountReply(c.reply);
        EXPECT_EQ(menu.GetPlayersInChatButton()->WindowText(), CString(c.caption)) << c.reply;
    }
}

TEST_F(MainMenuNewsTest, QuotesAreReadByLinesAndRightAlignedLinesEndTwoPixelsIn) {
    // A program folder of our own with its Data\Quotes.txt.
    const fs::path program = m_user / "program";
    fs::create_directories(program / "Data");
    // Writes UTF-16 little-endian: the mark FF FE, then two bytes for each unit as they lie in
    // memory. Binary mode keeps the line ends as given.
    auto write = [&](const std::u16string& text) {
        std::ofstream out(program / "Data" / "Quotes.txt", std::ios::binary);
        out.write("\xff\xfe", 2);
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    };
    // The blank line closes the first quote, which has two lines, and the line end after "Second
    // quote" completes the second.
    write(u"First line\r\n[AlignRight]- the speaker\r\n\r\nSecond quote\r\nlost line");
    UseProgramFolder(program);
    CInitialAppState& menu = Menu();
    ASSERT_EQ(menu.GetQuotes().size(), 2u);
    EXPECT_EQ(menu.GetQuotes()[1], std::vector<CString>{L"Second quote"});  // the unended line is lost
    CBCButton* box = menu.GetQuoteBox();
    ASSERT_NE(box, nullptr);
    const int width = PlaceOf(box).Width();
    for (const auto& text : box->Texts()) {
        const int w = GetTextSize(text->m_strText, 10000, g_DefaultFont).cx;
        if (text->m_strText == L"- the speaker") {
            // The right margin equals the left one. In a box 200 wide, a text 60 wide would start
            // at 138 and end at 198.
            EXPECT_EQ(text->m_x + w, width - 2);
            EXPECT_EQ(text->m_y, 2 + 13 + 4);  // after one left line and the change of side
        } else if (text->m_strText == L"First line") {
            EXPECT_EQ(text->m_x, 2);
            EXPECT_EQ(text->m_y, 2);
        }
    }
    Shot("main-menu-news");

    // Quotes apart, the reader's cases.
    const struct {
        const wchar_t* text;
        size_t quotes;
    } cases[] = {{L"", 0},      {L"one", 0},           {L"one\n", 1},       {L"a\nb\n\nc\n", 2},
                 {L"\n\n\n", 0}, {L"a\r\n\r\n\r\nb\r\n", 2}, {L"a\n\n", 1}};
    for (const auto& c : cases) {
        // Each call replaces the earlier list, so the counts do not add up. "a\nb\n\nc\n" gives
        // {a, b} and {c}, while "one" has no line end and gives nothing. Blank lines in a row part
        // quotes only once and make no empty ones.
        menu.ReadQuotes(c.text);
        EXPECT_EQ(menu.GetQuotes().size(), c.quotes) << MainMenuNewsText(c.text);
    }
}

TEST_F(MainMenuNewsTest, WithoutAQuotesFileThereIsNoQuoteBox) {
    const fs::path program = m_user / "empty-program";
    fs::create_directories(program / "Data");
    // The file exists but holds only the byte order mark, which is the first of two cases; the
    // second, no file at all, follows below.
    std::ofstream(program / "Data" / "Quotes.txt", std::ios::binary).write("\xff\xfe", 2);
    UseProgramFolder(program);
    CInitialAppState& menu = Menu();
    EXPECT_TRUE(menu.GetQuotes().empty());
    EXPECT_EQ(menu.GetQuoteBox(), nullptr);
    fs::remove(program / "Data" / "Quotes.txt");
    // Called by hand because the menu is already up and would not look for the file again by
    // itself.
    menu.LoadQuotes();
    EXPECT_TRUE(menu.GetQuotes().empty());
}

}  // namespace
}  // namespace qel::states::test

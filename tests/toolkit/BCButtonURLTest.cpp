// Link buttons: only web addresses reach the browser opener, as one argument
// of xdg-open; the real opener passes the argument vector untouched.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Log.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/BCButtonURL.h"
#include "toolkit/WebLink.h"

namespace qel::gui::test {
namespace {

using BCButtonURLTest = GuiTest;

// Records what would have been started.
struct LauncherRecorder {
    // Each entry is the whole argument vector of one launch, so the size counts launches and an
    // entry compares program and arguments together.
    std::vector<std::vector<std::string>> started;
    LauncherRecorder() {
        // The lambda holds a pointer to this recorder, so the recorder must stay in place for as
        // long as the launcher is installed.
        SetLinkLauncher([this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
    }
    // Takes out whatever launcher is installed at the end of the test, so none that points into a
    // dead recorder is left for the next test.
    ~LauncherRecorder() { SetLinkLauncher(nullptr); }
};

// Reads the file anew at each call, so an expectation also sees entries written since the one
// before it.
std::string ErrorsLog() {
    std::string text;
    ReadFileBytes(GetUserDataFolder() + L"\\Errors.txt", text);
    return text;
}

TEST_F(BCButtonURLTest, ClickOpensTheLinkOnlyWhenReleasedOverAButtonWithALink) {
    LauncherRecorder launcher;
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CBCButtonURL link;
    link.Create(L"Home page", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &frame, 90);
    Pump();
    Click(50, 20);  // empty link: nothing
    EXPECT_TRUE(launcher.started.empty());
    // The parent still gets the button's ordinary command (id 90) when there is no link to open.
    EXPECT_EQ(frame.Commands(), std::vector<int>{90});

    EXPECT_TRUE(link.SetURL(L"https://example.org/news?a=1&b=2"));
    // Press on the button, release at (300, 300), outside its 10..110 by 10..40 area: that must
    // not count as a click.
    MouseDown(50, 20);
    MouseMove(300, 300);
    MouseUp(300, 300);
    EXPECT_TRUE(launcher.started.empty());
    Click(50, 20);
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0], (std::vector<std::string>{"xdg-open", "https://example.org/news?a=1&b=2"}));
}

TEST_F(BCButtonURLTest, OnlyWebAddressesAreOpenedTheRestIsLogged) {
    // Needed to the end, although a failing launcher replaces it below: its destructor removes
    // that one too.
    LauncherRecorder launcher;
    struct Case {
        const wchar_t* link;
        bool opened;
    } cases[] = {
        {L"http://example.org", true},
        {L"HTTPS://example.org/a%20b", true},
        {L"file:///etc/passwd", false},
        {L"/usr/bin/xterm", false},
        {L"--help", false},
        {L"javascript:alert(1)", false},
        {L"https://", false},
        {L"http://example.org/a b", false},
        {L"http://example.org/\nrm", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(CString(c.link)));
        // Cleared per case, so the expected size is 0 or 1 and not a running total.
        launcher.started.clear();
        EXPECT_EQ(OpenWebLink(c.link), c.opened);
        EXPECT_EQ(launcher.started.size(), c.opened ? 1u : 0u);
    }
    // Refused links must leave their own text in the log, so the user's report shows which address
    // was meant.
    EXPECT_NE(ErrorsLog().find("file:///etc/passwd"), std::string::npos);
    EXPECT_NE(ErrorsLog().find("javascript:alert(1)"), std::string::npos);

    // A launcher that fails is reported too.
    SetLinkLauncher([](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(OpenWebLink(L"http://example.org/unstarted"));
    EXPECT_NE(ErrorsLog().find("http://example.org/unstarted"), std::string::npos);
}

// The real opener, with a stand-in xdg-open first in PATH that writes out the
// arguments it got, one per line.
TEST(WebLink, SpawnPassesTheArgumentVectorWithoutAShell) {
    namespace fs = std::filesystem;
    // The process id keeps the directories of test runs going on at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("qel_xdg_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "args.txt", marker = dir / "shell-ran";
    {
        std::ofstream script(dir / "xdg-open");
        // The arguments go to a .tmp file that mv then renames. The wait below only asks whether
        // the final file exists, so it must appear complete.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string() << ".tmp\"\n"
               << "mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv.
    const char* oldPath = getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    // The old PATH stays behind the new entry: the script itself still has to find mv.
    setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

    // Through a shell this would run touch.
    const std::string link = "https://example.org/?q=1;touch${IFS}" + marker.string() + "&x='y'|$(id)";
    EXPECT_TRUE(OpenWebLink(CString(Utf8ToWide(link))));
    setenv("PATH", saved.c_str(), 1);
    // The opener does not wait for the program, so poll for up to 500 x 10 ms, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // The script prints a line per argument, so one line equal to the link proves that it was
    // neither split nor expanded.
    EXPECT_EQ(got.str(), link + "\n");
    // ${IFS} would have given a shell the space between touch and this path.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(SpawnDetached({"qel-no-such-program-here"}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qel::gui::test

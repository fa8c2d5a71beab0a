// Text in the shipped font, key codes, typed text, and the real X input path.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gui/Font.h"
#include "platform/gui/Keys.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using TextTest = GuiTest;

// Measured through a window's DC, so the table also holds for the display path in use.
TEST_F(TextTest, DrawTextSizesInTheShippedFont) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CFont bold;
    bold.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Microsoft Sans Serif");
    struct Case {
        CFont* font;
        const wchar_t* text;
        int width;
        UINT format;
        int right, bottom;
    } cases[] = {
        {nullptr, L"OK", 0, 0, 16, 13},
        {nullptr, L"Cancel", 100, DT_WORDBREAK, 34, 13},
        {nullptr, L"Loading Images (12/340)", 0, 0, 121, 13},
        {nullptr, L"Loading Images (12/340)", 100, DT_WORDBREAK, 77, 26},
        {nullptr, L"The quick brown fox jumps over the lazy dog", 100, DT_WORDBREAK, 99, 39},
        {nullptr, L"The quick brown fox jumps over the lazy dog", 0, DT_WORDBREAK, 30, 117},  // one word a line
        {nullptr, L"Supercalifragilistic word", 0, DT_WORDBREAK, 87, 26},  // a long word is never split
        {nullptr, L"&File && more", 0, 0, 55, 13},
        {nullptr, L"", 100, DT_WORDBREAK, 0, 13},
        {&bold, L"OK", 0, 0, 21, 16},
        {&bold, L"Loading Images (12/340)", 100, DT_WORDBREAK, 57, 48},
        {&bold, L"The quick brown fox jumps over the lazy dog", 100, DT_WORDBREAK, 84, 64},
    };
    CClientDC dc(&frame);
    for (const auto& c : cases) {
        dc.SelectObject(c.font);
        CRect r(0, 0, c.width, 0);
        int h = dc.DrawText(CString(c.text), &r, c.format | DT_CALCRECT);
        EXPECT_EQ(r.right, c.right) << WideToUtf8(std::wstring(c.text)) << " at " << c.width;
        EXPECT_EQ(r.bottom, c.bottom) << WideToUtf8(std::wstring(c.text)) << " at " << c.width;
        EXPECT_EQ(h, c.bottom);
    }
}

TEST(TextBreakTest, BreaksAtBlanksAndLineBreaksOnly) {
    ASSERT_TRUE(RegisterFonts());
    const CFont& f = *CFont::DefaultGuiFont();
    using Lines = std::vector<std::wstring>;
    EXPECT_EQ(BreakText(f, L"The quick brown fox jumps over the lazy dog", 100, true, false, true),
              (Lines{L"The quick brown fox", L"jumps over the lazy", L"dog"}));
    EXPECT_EQ(BreakText(f, L"Line one\r\nLine two\nthree", 100, true, false, true),
              (Lines{L"Line one", L"Line two", L"three"}));
    EXPECT_EQ(BreakText(f, L"a-very-long-hyphenated-word-that-will-not-fit", 50, true, false, true),
              (Lines{L"a-very-long-hyphenated-word-that-will-not-fit"}));
    EXPECT_EQ(BreakText(f, L"one\r\ntwo", 0, false, true, true), (Lines{L"onetwo"}));
    EXPECT_EQ(BreakText(f, L"&Save && quit", 0, false, false, false), (Lines{L"Save & quit"}));
}

// The same table under SDL's offscreen driver (EGL, no X server): the
// child process runs the test above and must pass.
TEST(TextOffscreenTest, SameSizesUnderOffscreenDriver) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
        execl("/proc/self/exe", "test_platform_gui", "--gtest_filter=TextTest.DrawTextSizesInTheShippedFont", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class CKeys : public CWnd {
public:
    std::vector<UINT> down;
    std::u16string chars;

protected:
    void OnKeyDown(UINT key, UINT, UINT) override { down.push_back(key); }
    void OnSysKeyDown(UINT key, UINT, UINT) override { down.push_back(key); }
    void OnChar(UINT ch, UINT, UINT) override { chars += static_cast<char16_t>(ch); }
};

TEST_F(TextTest, KeysArriveAsVirtualKeyCodesAndTextAsUtf16) {
    // Every key the hot-key table can store.
    struct Key {
        int sdl;
        UINT vk;
    } keys[] = {{SDLK_TAB, 9},     {SDLK_RETURN, 13}, {SDLK_LSHIFT, 16}, {SDLK_LEFT, 37},  {SDLK_UP, 38},
                {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},   {SDLK_a, 65},      {SDLK_m, 77},     {SDLK_z, 90},
                {SDLK_COMMA, 188}, {SDLK_PERIOD, 190}, {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32}, {SDLK_F1, 112},
                {SDLK_0, 48},      {SDLK_DELETE, 46}};
    CKeys w;
    w.CreateEx(0, L"Keys", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0);
    w.SetFocus();
    for (const auto& k : keys) {
        PressKey(k.sdl);
        ASSERT_FALSE(w.down.empty());
        EXPECT_EQ(w.down.back(), k.vk) << k.sdl;
    }
    // Left Alt is read by its own code while held.
    KeyDown(SDLK_LALT);
    EXPECT_TRUE(GetKeyState(VK_LMENU) & 0x8000);
    EXPECT_EQ(w.down.back(), VK_MENU);
    KeyUp(SDLK_LALT);
    EXPECT_FALSE(GetKeyState(VK_LMENU) & 0x8000);
    EXPECT_EQ(w.chars, u"\t\r\x1B") << "Tab, Enter and Escape type their control characters";
    w.down.clear();
    w.chars.clear();
    PressKey(SDLK_a);
    KeyDown(SDLK_LSHIFT);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    PressKey(SDLK_PERIOD);
    KeyUp(SDLK_LSHIFT);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    EXPECT_EQ(w.down, (std::vector<UINT>{'A', VK_SHIFT, VK_OEM_PERIOD}));
    TypeText("h\xC3\xA9 \xF0\x9F\x98\x80");  // "hé " and a character beyond the first plane
    EXPECT_EQ(w.chars, std::u16string(u"h\u00e9 \xD83D\xDE00"));
}

// The whole path from the X server: xdotool moves, clicks and types.
TEST_F(TextTest, XdotoolClickAndKeyReachTheHandlers) {
    if (!getenv("DISPLAY") || system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no X display or xdotool";
    UseRealPointer(true);
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CButton button;
    button.Create(L"Press", WS_VISIBLE, CRect(100, 100, 220, 140), &frame, 31);
    CKeys keys;
    keys.CreateEx(0, L"Keys", L"", WS_CHILD | WS_VISIBLE, CRect(300, 300, 400, 400), &frame, 32);
    Pump();
    ASSERT_NE(X11WindowId(), 0u);
    std::string id = std::to_string(X11WindowId());
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            Pump();
            SDL_Delay(10);
        }
        return done();
    };
    // Other test processes may show windows at the same place: come to the front first.
    ASSERT_EQ(system(("xdotool windowraise " + id + " mousemove --window " + id + " 160 120 click 1").c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return !frame.Commands().empty(); }));
    EXPECT_EQ(frame.Commands(), std::vector<int>{31});
    keys.SetFocus();
    ASSERT_EQ(system(("xdotool windowfocus --sync " + id + " key b").c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return !keys.down.empty(); }));
    EXPECT_EQ(keys.down, std::vector<UINT>{'B'});
    EXPECT_EQ(keys.chars, u"b");
}

// A double click whose first press the program is slow to handle (here a
// virtual 700 ms): the presses are timed as the X server took them, 80 ms
// apart, not as the busy loop read them.
class CSlowFirstPress : public CRecorder {
public:
    CSlowFirstPress() { m_classStyle = CS_DBLCLKS; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN) Clock().m_now += 700;
        return CRecorder::WindowProc(message, wParam, lParam);
    }
};

TEST_F(TextTest, XdotoolDoubleClickHoldsWhileTheFirstPressIsHandledSlowly) {
    if (!getenv("DISPLAY") || system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no X display or xdotool";
    UseRealPointer(true);
    CSlowFirstPress frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    Pump();
    ASSERT_NE(X11WindowId(), 0u);
    const std::string id = std::to_string(X11WindowId());
    // In the background: the loop reads the first press before the second comes.
    ASSERT_EQ(system(("xdotool windowraise " + id + " mousemove --window " + id +
                      " 160 120 click --repeat 2 --delay 80 1 &").c_str()),
              0);
    for (int i = 0; i < 500 && frame.Count(WM_LBUTTONDOWN) + frame.Count(WM_LBUTTONDBLCLK) < 2; ++i) {
        Pump();
        SDL_Delay(5);
    }
    EXPECT_EQ(frame.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(frame.Count(WM_LBUTTONDBLCLK), 1);
}

}  // namespace
}  // namespace qel::gui::test

// Frames with OS windows of their own: each frame's window follows it on the
// desktop (place, size, map state, title, owner), input in one window reaches
// that window's frame, popups and GL pictures draw inside their frame's
// window, and the window manager's close reaches the frame.
#include <cstdio>
#include <memory>
#include <string>

#include <GL/gl.h>
#include <SDL.h>

#include "platform/gui/Controls.h"
#include "platform/gui/DC.h"
#include "platform/gui/Internal.h"
#include "platform/gui/SdlSysWm.h"
#include "platform/gui/TopLevelWindows.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

class TopLevelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(Session::Desktop{});
        ASSERT_TRUE(m_session->Ok()) << "no display: " << WideToUtf8(LastError());
    }
    void TearDown() override {
        m_session.reset();
        SetFailureHandler(nullptr);
    }
    std::unique_ptr<Session> m_session;
};

// What the X server says of a window, through the standard tools.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

std::string WinInfo(unsigned long id) { return Shell("xwininfo -id " + std::to_string(id) + " 2>&1"); }

TEST_F(TopLevelWindowTest, EachFrameHasAWindowThatFollowsItOnTheDesktop) {
    CColourFrame main(RGB(0, 0, 255));
    ASSERT_TRUE(main.CreateEx(0, L"Frame", L"Main", WS_POPUP | WS_CAPTION, CRect(100, 120, 320, 340), nullptr, 0));
    CColourFrame dialog(RGB(0, 255, 0));
    ASSERT_TRUE(dialog.CreateEx(0, L"Frame", L"Add", WS_POPUP | WS_CAPTION, CRect(60, 150, 460, 310), &main, 0));
    main.ShowWindow(SW_SHOW);
    dialog.ShowWindow(SW_SHOW);
    Pump();

    const unsigned long mainId = X11WindowId(&main), dialogId = X11WindowId(&dialog);
    ASSERT_NE(0u, mainId);
    ASSERT_NE(0u, dialogId);
    ASSERT_NE(mainId, dialogId);
    std::string info = WinInfo(mainId);
    EXPECT_NE(std::string::npos, info.find("Absolute upper-left X:  100")) << info;
    EXPECT_NE(std::string::npos, info.find("Absolute upper-left Y:  120")) << info;
    EXPECT_NE(std::string::npos, info.find("Width: 220")) << info;
    EXPECT_NE(std::string::npos, info.find("IsViewable")) << info;
    // The larger dialog is whole in its own window, transient for the main one.
    info = WinInfo(dialogId);
    EXPECT_NE(std::string::npos, info.find("Width: 400")) << info;
    EXPECT_NE(std::string::npos, Shell("xprop -id " + std::to_string(dialogId) + " WM_TRANSIENT_FOR")
                                         .find("window id"));
    EXPECT_EQ(RGB(0, 255, 0), Probe(&dialog, 399, 159));
    EXPECT_EQ(RGB(0, 0, 255), Probe(&main, 219, 219));

    // Moving, retitling, hiding and showing the frame do the same to its window.
    main.SetWindowPos(nullptr, 300, 200, 250, 230, SWP_NOZORDER);
    main.SetWindowText(L"(1) Main");
    Pump();
    info = WinInfo(mainId);
    EXPECT_NE(std::string::npos, info.find("Absolute upper-left X:  300")) << info;
    EXPECT_NE(std::string::npos, info.find("Width: 250")) << info;
    EXPECT_NE(std::string::npos, info.find("\"(1) Main\"")) << info;
    EXPECT_EQ(RGB(0, 0, 255), Probe(&main, 249, 229));
    main.ShowWindow(SW_HIDE);
    Pump();
    EXPECT_NE(std::string::npos, WinInfo(mainId).find("IsUnMapped"));
    main.ShowWindow(SW_SHOW);
    Pump();
    EXPECT_NE(std::string::npos, WinInfo(mainId).find("IsViewable"));

    // Iconify and restore.
    main.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(main.IsIconic());
    main.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(main.IsIconic());
    dialog.DestroyWindow();
    Pump();
    EXPECT_EQ(std::string::npos, WinInfo(dialogId).find("Map State")) << "the window goes with its frame: " << WinInfo(dialogId);
}

// A frame's picture goes to its window as it is, with no GL renderer of
// SDL's own behind the window (a context and compiled shaders per window).
TEST_F(TopLevelWindowTest, AFramesPictureReachesItsWindowWithoutARendererOfItsOwn) {
    CColourFrame main(RGB(10, 120, 230));
    ASSERT_TRUE(main.CreateEx(0, L"Frame", L"Main", WS_POPUP | WS_CAPTION, CRect(100, 120, 320, 340), nullptr, 0));
    main.ShowWindow(SW_SHOW);
    Pump();
    SDL_Window* window = SDL_GetWindowFromID(qel::gui::SdlWindowIdOf(&main));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetRenderer(window), nullptr);
    SDL_Surface* out = SDL_GetWindowSurface(window);
    ASSERT_NE(out, nullptr) << SDL_GetError();
    for (const SDL_Point p : {SDL_Point{0, 0}, SDL_Point{219, 219}, SDL_Point{110, 50}}) {
        uint32_t pixel = 0;
        ASSERT_EQ(0, SDL_ConvertPixels(1, 1, out->format->format,
                                       static_cast<const uint8_t*>(out->pixels) + p.y * out->pitch +
                                           p.x * out->format->BytesPerPixel,
                                       out->pitch, SDL_PIXELFORMAT_ARGB8888, &pixel, 4));
        EXPECT_EQ(pixel & 0xFFFFFFu, 0x0A78E6u) << p.x << "," << p.y;
    }
}

TEST_F(TopLevelWindowTest, InputReachesTheFrameOfTheWindowItCameIn) {
    // Two frames overlapping on the desktop: a click in the upper one's window
    // reaches its button, not the one beneath.
    CColourFrame lower(RGB(255, 255, 255)), upper(RGB(200, 200, 200));
    ASSERT_TRUE(lower.CreateEx(0, L"Frame", L"Lower", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    ASSERT_TRUE(upper.CreateEx(0, L"Frame", L"Upper", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(100, 100, 300, 300), nullptr, 0));
    CButton lowerButton, upperButton;
    lowerButton.Create(L"L", WS_VISIBLE | BS_PUSHBUTTON, CRect(100, 100, 200, 200), &lower, 11);
    upperButton.Create(L"U", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 100, 100), &upper, 12);
    Pump();
    Click(150, 150);
    EXPECT_EQ(std::vector<int>{12}, upper.Commands());
    EXPECT_TRUE(lower.Commands().empty());
    upper.ShowWindow(SW_HIDE);
    Pump();
    Click(150, 150);
    EXPECT_EQ(std::vector<int>{11}, lower.Commands());

    // The window manager's close reaches the frame as WM_CLOSE.
    RequestCloseAsWindowManager(&lower);
    EXPECT_EQ(1, lower.Count(WM_CLOSE));
    EXPECT_EQ(0, upper.Count(WM_CLOSE));
}

TEST_F(TopLevelWindowTest, PopupsDrawInsideTheirFramesWindow) {
    CColourFrame frame(RGB(255, 255, 255));
    ASSERT_TRUE(frame.CreateEx(0, L"Frame", L"Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(50, 50, 270, 270), nullptr, 0));
    CColourFrame popup(RGB(255, 0, 0));
    ASSERT_TRUE(popup.CreateEx(0, L"Popup", L"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 200, 400), &frame, 0));
    Pump();
    EXPECT_FALSE(HasOsWindow(&popup));
    EXPECT_EQ(RGB(255, 0, 0), Probe(&frame, 60, 60));
    EXPECT_EQ(RGB(255, 255, 255), Probe(&frame, 40, 40));
    EXPECT_EQ(CRect(50, 50, 270, 270), PopupArea(&popup)) << "a taller popup must fit the frame's window";
    Screenshot(&frame, "top_level_popup");
}

// A GL picture: its top half red, its bottom half green, drawn bottom row
// first as GL keeps it.
class CHalvesGl : public CGLWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        Draw();
    }

public:
    void Draw() {
        ASSERT_TRUE(MakeCurrent());
        const CSize size = TextureSize();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, size.cx, size.cy / 2);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, size.cy / 2, size.cx, size.cy - size.cy / 2);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        SwapBuffers();
    }
};

// A child that draws straight to the screen when told, as a busy control does.
class CDirectDrawer : public CColourFrame {
public:
    CDirectDrawer() : CColourFrame(RGB(0, 0, 0)) {}
    void DrawNow() {
        CClientDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(r, RGB(255, 255, 0));
    }
};

TEST_F(TopLevelWindowTest, GlPicturesReachTheFramesWindowAndDialogsStayOverThem) {
    CColourFrame frame(RGB(255, 255, 255));
    ASSERT_TRUE(frame.CreateEx(0, L"Frame", L"Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(50, 50, 450, 350), nullptr, 0));
    CHalvesGl gl;
    ASSERT_TRUE(gl.CreateEx(0, L"GL", L"", WS_CHILD | WS_VISIBLE, CRect(20, 20, 220, 220), &frame, 1));
    CDirectDrawer drawer;
    ASSERT_TRUE(drawer.CreateEx(0, L"Drawer", L"", WS_CHILD | WS_VISIBLE, CRect(250, 20, 350, 190), &frame, 2));
    Pump();
    EXPECT_EQ(RGB(255, 0, 0), Probe(&frame, 100, 40)) << "the picture's top";
    EXPECT_EQ(RGB(0, 255, 0), Probe(&frame, 100, 200)) << "the picture's bottom";
    EXPECT_EQ(RGB(255, 255, 255), Probe(&frame, 10, 10));

    // A dialog without a caption, drawn in the frame's window over both.
    CColourFrame dialog(RGB(0, 0, 255));
    ASSERT_TRUE(dialog.CreateEx(0, L"Dialog", L"", WS_POPUP | WS_VISIBLE, CRect(60, 60, 420, 200), &frame, 0));
    Pump();
    ASSERT_FALSE(HasOsWindow(&dialog));
    gl.Draw();
    drawer.DrawNow();
    Pump();
    EXPECT_EQ(RGB(0, 0, 255), Probe(&frame, 100, 40)) << "a new GL frame under the dialog";
    EXPECT_EQ(RGB(0, 0, 255), Probe(&frame, 300, 40)) << "a direct draw under the dialog";
    EXPECT_EQ(RGB(0, 255, 0), Probe(&frame, 100, 200)) << "the picture beside the dialog";
    EXPECT_EQ(RGB(255, 255, 0), Probe(&frame, 300, 170)) << "the direct draw beside the dialog";
    Screenshot(&frame, "top_level_gl_under_dialog");
}

// Another thread's post wakes the interface thread with an event sent over
// a connection of SDL's own; the window it names may have been destroyed on
// the interface thread's connection just before. That failed send leaves
// the program running; any other failed request still ends it, as before.
TEST_F(TopLevelWindowTest, AnEventSentToAWindowJustGoneDoesNotEndTheProgram) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto failOnAWindowGone = [](bool sendEvent) {
        Display* other = XOpenDisplay(nullptr);
        if (!other) std::exit(2);
        const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(other, gone);
        if (sendEvent) {
            XEvent wake{};
            wake.xclient.type = ClientMessage;
            wake.xclient.window = gone;
            wake.xclient.format = 32;
            XSendEvent(other, gone, 0, NoEventMask, &wake);
        } else {
            XMapWindow(other, gone);
        }
        XSync(other, 0);
        std::exit(0);
    };
    EXPECT_EXIT(failOnAWindowGone(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(failOnAWindowGone(false), ::testing::ExitedWithCode(1), "BadWindow");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace qel::gui::test

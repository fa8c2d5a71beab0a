// Frames with OS windows of their own on a desktop that a window manager
// (openbox) runs: a dialog placed while hidden opens where it was placed, and
// still follows the window when the user moves it.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/gui/DC.h"
#include "platform/gui/TopLevelWindows.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/programs/Qel/DesktopKit.h"

namespace qel::gui::test {
namespace {

using namespace std::chrono_literals;

class WindowManagerPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        m_oldDisplay = display ? display : "";
        m_folder = std::filesystem::temp_directory_path() / ("qel_wm_" + std::to_string(::getpid()));
        m_desktop = std::make_unique<qel_desktop::Desktop>();
        if (!m_desktop->Start(m_folder)) GTEST_SKIP() << "no Xvfb with openbox here";
        setenv("DISPLAY", m_desktop->Display().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(Session::Desktop{});
        ASSERT_TRUE(m_session->Ok()) << "no display: " << WideToUtf8(LastError());
    }
    void TearDown() override {
        m_session.reset();
        SetFailureHandler(nullptr);
        if (m_oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        m_desktop.reset();  // the server leaves its screen file first
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // The manager answers in its own time: pumps until `done` or a bound.
    template <class Done>
    bool PumpUntil(Done done) {
        for (int i = 0; i < 100; ++i) {
            Pump();
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Where the X server has the window's top-left corner.
    CPoint OsPlace(const CWnd* frame) const {
        const std::string info = m_desktop->Run("xwininfo -id " + std::to_string(X11WindowId(frame)));
        auto value = [&info](const std::string& key) {
            const size_t at = info.find(key);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
        };
        return CPoint(value("Absolute upper-left X:"), value("Absolute upper-left Y:"));
    }
    std::unique_ptr<qel_desktop::Desktop> m_desktop;
    std::filesystem::path m_folder;
    std::string m_oldDisplay;
    std::unique_ptr<Session> m_session;
};

TEST_F(WindowManagerPlacementTest, ADialogPlacedWhileHiddenOpensThereAndFollowsAUserMove) {
    CColourFrame main(RGB(0, 0, 255));
    ASSERT_TRUE(main.CreateEx(0, L"Frame", L"Main", WS_POPUP | WS_CAPTION, CRect(300, 300, 940, 780), nullptr, 0));
    main.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return OsPlace(&main) == CPoint(300, 300); }));
    // As a dialog does: made at the corner, sized by its own set-up, centred
    // over its owner, then shown.
    CColourFrame dialog(RGB(0, 255, 0));
    ASSERT_TRUE(dialog.CreateEx(0, L"#32770", L"Add", WS_POPUP | WS_CAPTION, CRect(0, 0, 0, 0), &main, 0));
    dialog.SetWindowPos(nullptr, 0, 0, 400, 216, SWP_NOMOVE | SWP_NOZORDER);
    dialog.SetWindowPos(nullptr, 420, 432, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CRect placed;
    dialog.GetWindowRect(&placed);
    ASSERT_EQ(CRect(420, 432, 820, 648), placed);
    dialog.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return OsPlace(&dialog) == placed.TopLeft(); })) << OsPlace(&dialog).x;
    // Whatever the manager still has to say about it is taken in.
    for (int i = 0; i < 10; ++i) {
        Pump();
        std::this_thread::sleep_for(20ms);
    }
    CRect now;
    dialog.GetWindowRect(&now);
    EXPECT_EQ(placed, now);
    EXPECT_EQ(placed.TopLeft(), OsPlace(&dialog));
    m_desktop->Screenshot("wm_dialog_over_owner");

    // The user moves it (through the manager): the frame follows.
    m_desktop->Run("xdotool windowmove " + std::to_string(X11WindowId(&dialog)) + " 150 120");
    EXPECT_TRUE(PumpUntil([&] {
        dialog.GetWindowRect(&now);
        return now.TopLeft() == OsPlace(&dialog) && now.TopLeft() != placed.TopLeft();
    })) << now.left << "," << now.top;
    EXPECT_EQ(CSize(400, 216), now.Size());
}

}  // namespace
}  // namespace qel::gui::test

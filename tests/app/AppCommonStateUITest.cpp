// The program's boxes for the game in progress: shown at once on the window's
// thread; asked from another thread, kept and shown when the window's
// command comes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/AppCommonStateUI.h"
#include "platform/HostServices.h"
#include "platform/MainWindowPost.h"
#include "platform/TextCodec.h"
#include "world/ChatRecords.h"

namespace {

TEST(AppCommonStateUI, BoxesFromOtherThreadsWaitForTheWindowsThread) {
    qel::CRecordingHostServices host;
    qel::SetHostServices(&host);
    qel::CMainWindowCommandQueue window;
    qel::SetMainWindowPost(&window);

    CAppCommonStateUI ui;  // this thread is the window's
    ui.ShowMessage(L"Error: Load failed.");
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, CString(L"Error: Load failed."));

    std::thread server([&] {
        ui.ShowMessage(L"Autosave failed");
        ui.ShowWarning(L"Title", L"Disk full");
    });
    server.join();
    EXPECT_EQ(host.Boxes().size(), 1u) << "nothing shown off the window's thread";
    EXPECT_EQ(ui.GetKeptBoxCount(), 2);
    EXPECT_EQ(window.Drain(), (std::vector<int>{CAppCommonStateUI::kShowBoxesCommand,
                                                CAppCommonStateUI::kShowBoxesCommand}));

    ui.ShowKeptBoxes();
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, CString(L"Autosave failed"));
    EXPECT_EQ(boxes[2].caption, CString(L"Title"));
    EXPECT_EQ(boxes[2].type, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(ui.GetKeptBoxCount(), 0);

    qel::SetMainWindowPost(nullptr);
    qel::SetHostServices(nullptr);
}

// The world's calls for the game screen reach the installed screens, the
// new mail's refresh of the reports panel among them.
TEST(AppCommonStateUI, TheWorldsCallsReachTheInstalledScreens) {
    struct Screens : ICommonStateUI {
        std::vector<std::string> heard;
        void BeginNewTurn() override { heard.push_back("BeginNewTurn"); }
        void RefreshGameScreen() override { heard.push_back("RefreshGameScreen"); }
        void RefreshMailAndTradeEntries() override { heard.push_back("RefreshMailAndTradeEntries"); }
        void ShowMessageLine(const CInstantMessageLine&) override { heard.push_back("ShowMessageLine"); }
        void UpdateSubmittedTurnsDisplay() override { heard.push_back("UpdateSubmittedTurnsDisplay"); }
    } screens;
    CAppCommonStateUI ui;
    ICommonStateUI& world = ui;
    world.RefreshMailAndTradeEntries();  // no screens yet: nothing to tell
    ui.SetScreens(&screens);
    world.BeginNewTurn();
    world.RefreshGameScreen();
    world.RefreshMailAndTradeEntries();
    world.ShowMessageLine(CInstantMessageLine());
    world.UpdateSubmittedTurnsDisplay();
    EXPECT_EQ(screens.heard, (std::vector<std::string>{"BeginNewTurn", "RefreshGameScreen", "RefreshMailAndTradeEntries",
                                                       "ShowMessageLine", "UpdateSubmittedTurnsDisplay"}));
    ui.SetScreens(nullptr);
}

}  // namespace

// The tutorial scenario the program ships: read back as a scenario, it starts
// a two-player game from Start Tutorial; a damaged copy starts nothing.
#include <filesystem>

#include "app/TutorialWindow.h"
#include "common/CommonStateTestKit.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForScenario.h"
#include "server/WorldDescServer.h"
#include "states/InitialAppState.h"
#include "states/StatesTestKit.h"
#include "states/TutorialScenario.h"
#include "ui/toolkit/MessageDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::states::test {
namespace {

using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

// Joins ScreenTest's window session with a CommonStateKit, whose state the tests inspect after the
// start command. Both tests write their own version of the file at path before they call
// StartTutorial, one whole and one cut short.
class TutorialScenarioTest : public ScreenTest {
protected:
    void SetUp() override {
        // Must be set before ScreenTest::SetUp, which reads it and would otherwise point the user
        // data folder at its own scratch folder. ScreenTest::TearDown reads it too and then leaves
        // that folder setting alone.
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        kit = std::make_unique<qel::test::CommonStateKit>();
        path = kit->Folder("MapsAndScenarios") + L"Tutorial.scen";
        SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
        CInitialAppState::s_bFirstStart = false;
    }
    void TearDown() override {
        g_bTutorialActive = false;
        // The state is cleared while the main window and the session still exist. The kit is freed
        // after ScreenTest::TearDown has closed both, so it outlives the window.
        kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
    }
    void StartTutorial() {
        MainWindow();
        Pump();
        m_dlg->SendMessage(WM_COMMAND, 8032, 0);
        Pump();
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    CString path;
};

TEST_F(TutorialScenarioTest, TheWrittenScenarioReadsAndStartsATwoPlayerGame) {
    ASSERT_TRUE(SaveTutorialScenario(path));
    CHeaderInformationForScenario header;
    CWorldBuildDesc settings;
    ASSERT_TRUE(kit->state.ReadScenarioHeader(path, &header, &settings));
    EXPECT_TRUE(header.m_bValid);
    EXPECT_EQ(header.m_strTitle, CString(L"Tutorial"));
    EXPECT_EQ(header.m_iPlayers, 2);
    EXPECT_EQ(settings.m_iPlayerCount, 2);

    // No box opens (an unscripted one fails the test).
    StartTutorial();
    EXPECT_TRUE(g_bTutorialActive);
    CWorldDescServer* world = kit->state.GetServerWorld();
    ASSERT_NE(world, nullptr);
    const CWorldBuildDesc* played = kit->state.GetWorldBuildDesc();
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->m_strMapTitle, CString(L"Tutorial"));
    ASSERT_NE(played->FindPlayer(1), nullptr);
    ASSERT_NE(played->FindPlayer(2), nullptr);
    EXPECT_EQ(played->FindPlayer(1)->m_iKind, enumLocalPlayer);
    EXPECT_EQ(played->FindPlayer(2)->m_iKind, enumNoviceAI);
    // Indexed by owner number; the range check in the loop keeps other owner values from writing
    // outside the array.
    int cities[3] = {0, 0, 0};
    for (IWorldPoi* poi : world->GetAllObjects())
        if (poi->GetKind() == enumPoiCity && poi->GetOwner() >= 0 && poi->GetOwner() <= 2) ++cities[poi->GetOwner()];
    EXPECT_EQ(cities[1], 2);
    EXPECT_EQ(cities[2], 2);
    EXPECT_EQ(cities[0], 1);
}

TEST_F(TutorialScenarioTest, ADamagedCopyIsInvalidAndStartsNoGame) {
    CByteStream whole;
    WriteTutorialScenario(whole);
    CByteStream cut;
    // The file exists but ends after the first 24 bytes of the real stream, so the start has
    // something to open and reject.
    cut.WriteRaw(whole.GetData(), 24);
    ASSERT_TRUE(cut.SaveToFile(path));
    CString warned;
    // Scripted before StartTutorial because the box is modal and has to be answered while the
    // command is still running. If the box is not a CWarningDialog, warned stays empty and the
    // comparison below fails.
    ScriptModal([&](CWnd* dialog) {
        if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) warned = box->m_strMessage;
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    StartTutorial();
    EXPECT_EQ(warned, CString(L"The tutorial file is invalid."));
    EXPECT_FALSE(g_bTutorialActive);
    EXPECT_EQ(kit->state.GetServerWorld(), nullptr);
}

}  // namespace
}  // namespace qel::states::test

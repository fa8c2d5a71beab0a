// The tutorial scenario the program ships, written with the editor's file
// writer: read back as a scenario it starts a two-player game from Start
// Tutorial with player 1's infantry on the map; a damaged copy starts nothing.
#include <filesystem>

#include "app/TutorialWindow.h"
#include "common/CommonStateTestKit.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForScenario.h"
#include "editors/map/TutorialScenario.h"
#include "objects/Unit.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "states/InitialAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/MessageDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::states::test {
namespace {

using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

class TutorialScenarioTest : public ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        // The screen kit links the program's Data for suites one folder
        // deep; this one lies two deep.
        const std::filesystem::path program = qel::gui::test::UseRepositoryProgramFolder();
        std::error_code ec;
        std::filesystem::remove(program / "Data", ec);
        std::filesystem::create_directory_symlink(qel::test::RepositoryData(), program / "Data", ec);
        kit = std::make_unique<qel::test::CommonStateKit>();
        path = kit->Folder("MapsAndScenarios") + L"Tutorial.scen";
        // The rules set as the generator reads it: from the file the tutorial names.
        ASSERT_TRUE(rules.Load(kit->Folder("Unitsets") + kTutorialUnitset));
        SetInitialAppStateMaker([]() -> CAppState* { return new CInitialAppState; });
        CInitialAppState::s_bFirstStart = false;
    }
    void TearDown() override {
        g_bTutorialActive = false;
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
    CUnitset rules;
    CString path;
};

TEST_F(TutorialScenarioTest, TheWrittenScenarioStartsATwoPlayerGameWithPlayerOnesInfantry) {
    CString error;
    ASSERT_TRUE(SaveTutorialScenario(rules, path, error)) << qel::WideToUtf8(error);
    EXPECT_TRUE(error.IsEmpty());
    CHeaderInformationForScenario header;
    CWorldBuildDesc settings;
    ASSERT_TRUE(kit->state.ReadScenarioHeader(path, &header, &settings));
    EXPECT_TRUE(header.m_bValid);
    EXPECT_EQ(header.m_strTitle, CString(L"Tutorial"));
    EXPECT_EQ(header.m_iPlayers, 2);
    EXPECT_EQ(settings.m_iPlayerCount, 2);
    EXPECT_EQ(settings.m_strUnitsetFileName, CString(kTutorialUnitset));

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
    EXPECT_EQ(qel::test::CountKind(*world, enumPoiCity, 1), 2);
    EXPECT_EQ(qel::test::CountKind(*world, enumPoiCity, 2), 2);
    EXPECT_EQ(qel::test::CountKind(*world, enumPoiCity, 0), 1);
    // The infantry survives the loader only when its type resolves in the
    // rules set the game loaded for the scenario.
    const CUnit* infantry = nullptr;
    for (IWorldPoi* poi : world->GetAllObjects())
        if (poi->GetKind() == enumPoiUnit && poi->GetOwner() == 1) infantry = dynamic_cast<const CUnit*>(poi);
    ASSERT_NE(infantry, nullptr);
    ASSERT_NE(infantry->GetTemplate(), nullptr);
    EXPECT_EQ(infantry->GetTemplate()->GetInternalName(), CString(kTutorialInfantry));
    EXPECT_EQ(qel::test::CountKind(*world, enumPoiUnit, 2), 0);
}

TEST_F(TutorialScenarioTest, ADamagedCopyIsInvalidAndStartsNoGame) {
    CByteStream whole;
    ASSERT_TRUE(WriteTutorialScenario(rules, whole));
    CByteStream cut;
    cut.WriteRaw(whole.GetData(), 24);
    ASSERT_TRUE(cut.SaveToFile(path));
    CString warned;
    ScriptModal([&](CWnd* dialog) {
        if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) warned = box->m_strMessage;
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    StartTutorial();
    EXPECT_EQ(warned, CString(L"The tutorial file is invalid."));
    EXPECT_FALSE(g_bTutorialActive);
    EXPECT_EQ(kit->state.GetServerWorld(), nullptr);
}

TEST_F(TutorialScenarioTest, RulesWithoutTheInfantryTypeWriteNothing) {
    const CUnitset empty;
    CString error;
    EXPECT_FALSE(SaveTutorialScenario(empty, path, error));
    EXPECT_NE(error.Find(kTutorialInfantry), -1);
    EXPECT_FALSE(std::filesystem::exists(qel::WideToUtf8(path)));
    CByteStream bytes;
    EXPECT_FALSE(WriteTutorialScenario(empty, bytes));
}

}  // namespace
}  // namespace qel::states::test

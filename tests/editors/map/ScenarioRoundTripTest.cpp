// A scenario set up through the editor's dialogs, saved as ".scen" with the
// editor's writer and read back through the scenario loader keeps everything
// that was set up; the shipped tutorial reads through the same loader.
#include <filesystem>
#include <fstream>

#include "app/VrelApp.h"

#include "editors/map/ForeignRelationsDialog2.h"
#include "editors/map/MapEditorPlayerLimitations.h"
#include "editors/map/MapEditorTeamsDialog.h"
#include "editors/map/MapFileWriter.h"
#include "editors/map/ScenarioPopupDialogs.h"
#include "editors/map/StartingResourcesDialog.h"
#include "editors/map/TechnologyComparisonDialog.h"
#include "editors/map/TutorialScenario.h"
#include "objects/City.h"
#include "objects/PoiPD.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"
#include "toolkit/TextEntryDialogs.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/ScenarioPopupText.h"
#include "world/WorldBuildDesc.h"

namespace qel::editor::test {
namespace {

using ScenarioPanel = CMapEditorPlayerTools;

// Drives the scenario editor's panel and dialogs by scripted clicks, writes the result to a file,
// then reads that file into a fresh server world and checks what arrived. InDialog carries out
// each dialog step, and Reload is the turning point: after it the assertions go through
// kit->state.GetServerWorld(), not through the edited world. The tutorial test skips the dialogs
// and reloads a generated file, while the last test works on plain folders without this fixture.
class ScenarioRoundTripTest : public ScenarioEditorTest {
protected:
    void InDialog(UINT id, std::function<void(CWnd*)> script) {
        // The script has to be queued before the click, because the click opens a modal dialog and
        // does not return until something inside ends it.
        ScriptModal([script](CWnd* dialog) {
            script(dialog);
            // The dialog is ended here, so a script passed to InDialog only makes its edits and
            // must not close the outer dialog itself.
            static_cast<CDialog*>(dialog)->EndDialog(IDOK);
        });
        ClickPanel(id);
        // Scripts queued inside the script count too, so a click that failed to open its inner box
        // is caught here instead of leaving a stale script for the next dialog.
        EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    }
    // The editor closed, a fresh server world reads the file.
    bool Reload(const CString& path) {
        // Closed as the program closes it: the editor screen goes with the window.
        if (m_dlg) {
            if (m_dlg->IsWindow()) m_dlg->SendMessage(WM_CLOSE);
            // WM_CLOSE may already have destroyed the window, hence the second IsWindow check
            // before the object itself is released.
            if (m_dlg->IsWindow()) m_dlg->DestroyWindow();
            m_dlg.reset();
        }
        // The order matters: the old state goes first, then the settings are put in place, then
        // the server world is created, and only then is there a world for the loader to fill.
        kit->state.Clear();
        kit->state.SetWorldBuildDesc(kit->Settings({enumNoviceAI, enumNoviceAI}, 400));
        kit->state.CreateServerWorld(false);
        return kit->state.LoadScenario(path, L"", L"", nullptr);
    }
};

TEST_F(ScenarioRoundTripTest, WhatTheDialogsSetUpSurvivesSavingAndLoading) {
    MakeScenario(3);
    auto city = std::make_unique<CCity>();
    city->SetOwner(1);
    city->SetPosition(202.0f, 202.0f);
    // Ownership passes to the world, so only the returned id is kept; the reinforcement below
    // names this city by it.
    const int cityId = world->AttachObject(std::move(city), 0);
    CString tech;

    InDialog(ScenarioPanel::kTeams, [](CWnd* dialog) {
        // This inner script waits for the name box that Create Team opens while the teams dialog
        // is still running.
        ScriptModal([](CWnd* box) {
            TypeInto(&static_cast<CGenericDialog*>(box)->m_edit, "Blue");
            ClickOk(box);
        });
        ClickShown(L"Create Team");
        // The new team's row is clicked first so that the player clicks that follow apply to it.
        ClickShown(L"Blue");
        auto* teams = static_cast<CMapEditorTeamsDialog*>(dialog);
        // Rows count from 0 and players from 1, so rows 0 and 2 are players 1 and 3, the two
        // members expected after loading.
        ClickWindow(teams->GetPlayerRows()[0].get());
        ClickWindow(teams->GetPlayerRows()[2].get());
        Pump();
    });
    InDialog(ScenarioPanel::kRelations, [](CWnd* dialog) {
        // Players 1 and 3 are now teammates, whose cell takes no clicks, so the war is set between
        // 2 and 3, a pair that no team covers.
        ClickWindow(static_cast<CForeignRelationsDialog2*>(dialog)->FindCell(2, 3));
        Pump();
        ClickShown(L"War");
    });
    InDialog(ScenarioPanel::kRestrictions, [](CWnd* dialog) {
        ScriptModal([](CWnd* player) {
            ClickShown(L"Cannot declare war");
            static_cast<CDialog*>(player)->EndDialog(IDOK);
        });
        // The offset counts from player 1, so kFirstEdit + 1 opens the limitations of player 2.
        ClickWindow(qel::gui::test::FindWindowById(CMapEditorPlayerLimitationsDialog::kFirstEdit + 1, dialog));
        Pump();
    });
    InDialog(ScenarioPanel::kPopups, [](CWnd*) {
        ScriptModal([](CWnd* edit) {
            TypeInto(static_cast<CScenarioPopupEditDialog*>(edit)->GetTitleEdit(), "Welcome");
            TypeInto(static_cast<CScenarioPopupEditDialog*>(edit)->GetTextEdit(), "Two\nlines");
            ClickOk(edit);
        });
        ClickShown(L"Add");
    });
    InDialog(ScenarioPanel::kStartingResources, [](CWnd* dialog) {
        ScriptModal([](CWnd* box) {
            TypeInto(&static_cast<CGenericDialog*>(box)->m_edit, "777");
            ClickOk(box);
        });
        // The row is chosen by player number and the column by its heading, so 777 goes to player
        // 3 alone.
        ClickWindow(static_cast<CStartingResourcesDialog*>(dialog)->FindCell(3, L"Money"));
        Pump();
    });
    InDialog(ScenarioPanel::kFreeTechnology, [&](CWnd* dialog) {
        auto* sheet = static_cast<CTechnologyComparisonDialog*>(dialog);
        // The name comes from the sheet's first row, so the test depends on no particular
        // technology; it is captured by reference because the check after loading needs it.
        tech = sheet->GetRowNames().at(0);
        ClickWindow(sheet->FindCell(2, tech));
        Pump();
    });
    // The viewed player is switched before Add All, since the discovered area is added for that
    // player; player 2 serves as the counterexample below.
    ClickPanel(ScenarioPanel::kViewAs);
    ClickShown(CString(L"View As: ") + Settings().FindPlayer(1)->GetFlagDisplayName());
    ClickPanel(ScenarioPanel::kAddAll);
    // The reinforcement is handed straight to the world, without a dialog, so for this item only
    // the writing and loading are tested.
    auto reinforcement = std::make_unique<CReinforcementUnit>();
    reinforcement->m_iLocationId = cityId;
    reinforcement->m_iPlayer = 1;
    reinforcement->m_strUnitName = L"Relief";
    reinforcement->m_strUnitType = L"Rifle Infantry";
    reinforcement->m_iArrivalTurn = 4;
    world->AddReinforcementUnit(std::move(reinforcement));

    const CString path = kit->Folder("MapsAndScenarios") + L"Edited.scen";
    ASSERT_EQ(CMapFileWriter(*world, *world->GetSettings()).SaveScenario(path), EMapFileSave::Saved);
    ASSERT_TRUE(Reload(path));
    CWorldDescServer& loaded = *kit->state.GetServerWorld();
    const CWorldBuildDesc& settings = *loaded.GetSettings();

    CPlayerRelations& relations = loaded.GetRelations();
    ASSERT_EQ(relations.GetTeams().size(), 1u);
    EXPECT_EQ(relations.GetTeams()[0]->m_strName, CString(L"Blue"));
    EXPECT_TRUE(relations.GetTeams()[0]->m_Accepted.Contains(1));
    EXPECT_TRUE(relations.GetTeams()[0]->m_Accepted.Contains(3));
    // Set through cell (2, 3) and read as (3, 2), so the loaded relation must hold in the opposite
    // direction as well.
    EXPECT_EQ(relations.GetRelation(3, 2), enumRelationWar);
    EXPECT_TRUE(settings.FindPlayer(2)->m_bCannotDeclareWar);
    // Only one limitation was ticked; its neighbour must stay off, which would expose flags read
    // back in the wrong order.
    EXPECT_FALSE(settings.FindPlayer(2)->m_bCannotMakePeace);
    ASSERT_EQ(loaded.GetPopupTexts().size(), 1u);
    EXPECT_EQ(loaded.GetPopupTexts()[0]->m_strTitle, CString(L"Welcome"));
    // Find gives -1 when nothing matches, so this asks only that a line break survived, not that
    // the text is identical character for character.
    EXPECT_NE(loaded.GetPopupTexts()[0]->m_strText.Find(L"\n"), -1);
    EXPECT_EQ(settings.FindPlayer(3)->m_iStartingMoney, 777);
    // Player 1's money was never edited and must come back as -1, not as 0 or as player 3's
    // amount.
    EXPECT_EQ(settings.FindPlayer(1)->m_iStartingMoney, -1);
    EXPECT_TRUE(loaded.HasPlayerTech(2, tech));
    ASSERT_NE(loaded.GetPlayerDiscoveredMap(1), nullptr);
    EXPECT_TRUE(loaded.GetPlayerDiscoveredMap(1)->m_Map.IsSet(700, 300));
    ASSERT_NE(loaded.GetPlayerDiscoveredMap(2), nullptr);
    EXPECT_FALSE(loaded.GetPlayerDiscoveredMap(2)->m_Map.IsSet(700, 300));
    ASSERT_EQ(loaded.GetReinforcementUnits().size(), 1u);
    EXPECT_EQ(loaded.GetReinforcementUnits()[0]->m_strUnitName, CString(L"Relief"));
    EXPECT_EQ(loaded.GetReinforcementUnits()[0]->m_iArrivalTurn, 4);
}

TEST_F(ScenarioRoundTripTest, TheTutorialReadsThroughTheScenarioLoader) {
    const CString path = kit->Folder("MapsAndScenarios") + L"Tutorial.scen";
    CUnitset rules;
    ASSERT_TRUE(rules.Load(kit->Folder("Unitsets") + kTutorialUnitset));
    CString error;
    ASSERT_TRUE(SaveTutorialScenario(rules, path, error));
    ASSERT_TRUE(Reload(path));
    CWorldDescServer& loaded = *kit->state.GetServerWorld();
    EXPECT_EQ(loaded.GetSettings()->m_iMapKind, 2);
    EXPECT_EQ(loaded.GetSettings()->FindPlayer(2)->m_iKind, enumNoviceAI);
    EXPECT_GE(qel::test::CountKind(loaded, enumPoiCity, 1), 1);
    EXPECT_GE(qel::test::CountKind(loaded, enumPoiCity, 2), 1);
    EXPECT_EQ(qel::test::CountKind(loaded, enumPoiUnit, 1), 1);
}

TEST(FirstStartTutorialTest, AMissingTutorialIsCopiedAndAnExistingOneKept) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time apart, and the removal clears
    // whatever an earlier process with the same id left behind.
    const fs::path root = fs::temp_directory_path() / ("qel_tutorial_copy_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "program" / "MapsAndScenarios");
    fs::create_directories(root / "user" / "MapsAndScenarios");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // CopyMissingTutorial looks for it.
    auto write = [](const fs::path& file, const char* text) { std::ofstream(file, std::ios::binary) << text; };
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const CString program(qel::Utf8ToWide((root / "program").string()));
    const CString user(qel::Utf8ToWide((root / "user").string()));
    const fs::path copied = root / "user" / "MapsAndScenarios" / "Tutorial.scen";
    // Three cases follow in order: no source file, a source with no copy yet, and a source beside
    // an existing copy.
    CopyMissingTutorial(program, user);
    EXPECT_FALSE(fs::exists(copied)) << "nothing to copy";
    write(root / "program" / "MapsAndScenarios" / "Tutorial.scen", "shipped");
    CopyMissingTutorial(program, user);
    EXPECT_EQ(read(copied), "shipped");
    // The text differs from the shipped one so that a kept file can be told from an overwritten
    // one.
    write(copied, "the user's own");
    CopyMissingTutorial(program, user);
    EXPECT_EQ(read(copied), "the user's own");
    fs::remove_all(root);
}

}  // namespace
}  // namespace qel::editor::test

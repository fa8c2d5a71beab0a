// The unit description over a new game: the owner renames a unit, another
// player's unit is read-only, the hit points as text outside the editor and
// as a clamped box inside it, and the experience line only with bands.
#include "common/CommonStateTestKit.h"
#include "objects/ObjectServices.h"
#include "objects/Unit.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test::unitdescription {
namespace {

// Works on one unit of player 1 in that player's own world. The unit's dialog is modal, so the
// tests hand in a script first and then open it.
class UnitDescriptionDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}, 600), 5));
        kit.state.StopAIThread();
        CWorldDescPlayer* world = kit.state.GetPlayerWorld(1);
        ASSERT_NE(world, nullptr);
        // Brings the server's last update into the player's world before the units are looked for
        // there.
        qel::test::DeliverLastUpdate(*kit.state.GetServerWorld(), *world);
        // The check on unit keeps the first match. The loop does not stop at it, but later units
        // are passed over.
        for (IWorldPoi* poi : world->GetAllObjects())
            if (auto* u = dynamic_cast<CUnit*>(poi); u && u->GetOwner() == 1 && !unit) unit = u;
        ASSERT_NE(unit, nullptr);
        InstallInGameDialogs();
    }
    void TearDown() override {
        UninstallInGameDialogs();
        // Takes back the editor answer that the second test sets, so that it does not reach the
        // next test.
        SetMapEditorScreenQuery({});
        DialogTest::TearDown();
    }
    static CString Caption(CWnd& w) {
        CString text;
        w.GetWindowText(text);
        return text;
    }

    qel::test::CommonStateKit kit;
    // Owned by the world in the kit; the tests only borrow it.
    CUnit* unit = nullptr;
};

TEST_F(UnitDescriptionDialogTest, TheOwnerRenamesAndAnotherPlayersUnitIsReadOnly) {
    const CString name = unit->GetName();
    // Registered before ShowDescriptionDialog, which runs the dialog and returns after it closes.
    // The script therefore has to end with OnOK, and the checks on the unit follow the call.
    ScriptModal([&](CWnd* wnd) {
        auto* d = dynamic_cast<CUnitTemplateDescriptionDialog*>(wnd);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->m_bNameEditable);
        EXPECT_FALSE(d->m_editHitPoints.m_hWnd) << "outside the editor the hit points are text";
        EXPECT_EQ(Caption(d->m_lblHitPoints),
                  FormatString(L"HP: %d of %d", unit->GetHitPoints(), unit->GetMaxHitPoints()));
        Screenshot("unit-description");
        d->m_editName.SetWindowText(L"Old Guard");
        d->OnOK();
    });
    unit->ShowDescriptionDialog();
    EXPECT_EQ(unit->GetName(), L"Old Guard");

    // Now the same unit belongs to someone else while the viewer stays player 1, so ownership is
    // the only difference from the first part.
    unit->SetOwner(2);
    ScriptModal([&](CWnd* wnd) {
        auto* d = dynamic_cast<CUnitTemplateDescriptionDialog*>(wnd);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->m_bNameEditable);
        EXPECT_TRUE(d->m_editName.GetStyle() & ES_READONLY);
        // A read-only edit box blocks typing but still accepts SetWindowText. The box therefore
        // holds a new name at OK, and the unit must keep its old one all the same.
        d->m_editName.SetWindowText(L"Stolen");
        d->OnOK();
    });
    unit->ShowDescriptionDialog();
    EXPECT_EQ(unit->GetName(), L"Old Guard");
}

TEST_F(UnitDescriptionDialogTest, InTheEditorHitPointsAreClampedAndBandsDecideTheExperienceLine) {
    // Makes the dialog believe the map editor is on screen, which gives it the box instead of the
    // text.
    SetMapEditorScreenQuery([] { return true; });
    const int most = unit->GetMaxHitPoints();
    ScriptModal([&](CWnd* wnd) {
        auto* d = dynamic_cast<CUnitTemplateDescriptionDialog*>(wnd);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->m_editHitPoints.m_hWnd);
        // The range is 1 to the unit's maximum: 0 is raised to 1, 1 stays, and 99999 is cut to the
        // maximum.
        const struct {
            const wchar_t* typed;
            int stored;
        } cases[] = {{L"0", 1}, {L"1", 1}, {L"99999", most}};
        for (const auto& c : cases) {
            d->m_editHitPoints.SetWindowText(c.typed);
            // Writes the clamped value to the unit and back into the box, so both are checked.
            d->ApplyHitPoints();
            EXPECT_EQ(unit->GetHitPoints(), c.stored) << qel::test::Narrow(c.typed);
            EXPECT_EQ(Caption(d->m_editHitPoints), FormatString(L"%d", c.stored));
        }
        // The last case left the unit at its maximum, so a result of 1 can come only from OK
        // applying this 0.
        d->m_editHitPoints.SetWindowText(L"0");
        d->OnOK();  // OK applies what the box holds too
    });
    unit->ShowDescriptionDialog();
    EXPECT_EQ(unit->GetHitPoints(), 1);

    // Rules without experience bands: no experience line in either form.
    CUnitset plain;
    for (bool editor : {true, false}) {
        // Built by hand to pair the unit with the empty rule set. The fields are set before
        // CreateModeless, because the controls are decided at creation; a control without m_hWnd
        // was not made.
        CUnitTemplateDescriptionDialog dialog;
        dialog.m_pUnit = unit;
        dialog.m_pUnitset = &plain;
        dialog.m_bStatsEditable = editor;
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        Pump();
        EXPECT_FALSE(dialog.m_lblExperience.m_hWnd) << editor;
        EXPECT_FALSE(dialog.m_editExperience.m_hWnd) << editor;
    }
}

}  // namespace
}  // namespace qel::gui::test::unitdescription

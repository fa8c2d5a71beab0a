// The attack-type and unit-orders popups and the unit list in a real window:
// their sizes from the texts, placement at the screen's edge, a choice, a
// click elsewhere, and the unit list's filters kept between openings.
#include <algorithm>

#include "core/ClassIdRegistry.h"
#include "objects/UnitsTestKit.h"
#include "rules/BuildTestUnitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/PopupWnd.h"
#include "ui/ingame/ChooseAttackTypeDialog.h"
#include "ui/ingame/UnitListDialog.h"
#include "ui/ingame/UnitOrdersDialog.h"

namespace qel::gui::test {
namespace {

// The test measures this text to predict the popup's width, so it must match the dialog's own
// wording letter for letter.
const wchar_t* const kUntilDestroyed = L"Bombard Target until Garrison is Destroyed";

// Clicks far from the popup once its capture timer took the pointer.
void ClickOutside() {
    // The clock step between the move and the press lets the capture timer tick first. The test
    // for a click right after the pointer leaves makes the same moves without that step.
    MouseMove(5, 5);
    AdvanceClock(60);
    MouseDown(5, 5);
    MouseUp(5, 5);
    Pump();
}

using PickerDialogsTest = DialogTest;

TEST_F(PickerDialogsTest, AttackTypeSizesFromItsTextsAndReportsTheChoice) {
    // Each row says which of the three entries are offered. The heights follow from 22 pixels an
    // entry plus 6 for the frame: two entries give 2 * 22 + 6 = 50, three give 3 * 22 + 6 = 72.
    const struct {
        bool capture, garrison, bombard;
        int height;
        UINT click;
        const wchar_t* result;
    } cases[] = {
        {false, true, true, 50, CChooseAttackTypeDialog::kBombardIndefinitely, L"BombardIndefinitely"},
        {true, true, true, 72, CChooseAttackTypeDialog::kCapture, L"Capture"},
        {true, false, true, 50, CChooseAttackTypeDialog::kBombardIndefinitely, L"BombardIndefinitely"},
    };
    for (const auto& c : cases) {
        CChooseAttackTypeDialog d;
        d.m_bOfferCapture = c.capture;
        d.m_bOfferBombardUntilGarrisonDestroyed = c.garrison;
        d.m_bOfferBombardIndefinitely = c.bombard;
        d.m_ptPosition = CPoint(100, 80);
        // The script has to be queued before DoModal, which does not return until the click at the
        // script's end closes the popup.
        ScriptModal([&](CWnd*) {
            const CRect r = RectOf(&d);
            EXPECT_EQ(r.TopLeft(), CPoint(100, 80));
            EXPECT_EQ(r.Height(), c.height);
            // Every case offers the indefinite bombardment, so its text is the starting width. The
            // other two texts count only when their entries are offered, because a missing entry
            // must not widen the popup.
            int widest = GetTextWidth(L"Bombard Target", nullptr);
            if (c.capture) widest = std::max(widest, GetTextWidth(L"Destroy Garrison and then Capture Target", nullptr));
            if (c.garrison) widest = std::max(widest, GetTextWidth(kUntilDestroyed, nullptr));
            EXPECT_EQ(r.Width(), widest + 30);
            // An entry that is not offered gets no window at all, rather than a hidden one.
            EXPECT_EQ(d.GetEntry(CChooseAttackTypeDialog::kCapture).m_hWnd != nullptr, c.capture);
            EXPECT_EQ(RectInParent(&d.GetEntry(CChooseAttackTypeDialog::kBombardIndefinitely)).Height(), 22);
            if (c.capture) Screenshot("attack-type-three");
            ClickWindow(&d.GetEntry(c.click));
        });
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.GetAttackType(), CString(c.result));
    }
}

TEST_F(PickerDialogsTest, AttackTypeAtTheBottomRightOpensUpAndLeftAndAClickOutsideChoosesNothing) {
    const CSize screen = PopupScreenLimits();
    // Starts with a text so that the empty result at the end must have come from the call.
    CString result = L"unchanged";
    ScriptModal([&](CWnd* dialog) {
        const CRect r = RectOf(dialog);
        // The popup is asked for at a point 2 pixels inside the screen's limits, where it cannot
        // open down and right. Its far corner has to land on that point instead.
        EXPECT_EQ(r.right, screen.cx - 2);
        EXPECT_EQ(r.bottom, screen.cy - 2);
        ClickOutside();
    });
    result = ChooseAttackTypeWithPopup(false, true, true, screen.cx - 2, screen.cy - 2);
    EXPECT_TRUE(result.IsEmpty());
}

TEST_F(PickerDialogsTest, AClickOutsideRightAfterThePointerLeavesChoosesNothing) {
    // No tick of the capture timer comes between the pointer leaving and the
    // press, as on a busy machine or with a quick hand.
    bool closedAtOnce = false;
    ScriptModal([&](CWnd* dialog) {
        MouseMove(5, 5);
        MouseDown(5, 5);
        MouseUp(5, 5);
        Pump();
        // Read inside the script, while the dialog object still exists. The result is checked
        // after the call has returned.
        closedAtOnce = !dialog->IsWindowVisible();
        // Without this second way out, a popup that ignored the quick click would keep the modal
        // call from returning, and the test would hang instead of failing.
        if (!closedAtOnce) ClickOutside();  // let it go all the same
    });
    const CString result = ChooseAttackTypeWithPopup(false, true, true, 300, 300);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_TRUE(result.IsEmpty());
}

// Puts five units of player 1 into a small world. The tests pick them by index: 0 is the Tank, 1
// and 4 are Transports, 2 is Rifle10 and 3 is Rifle12.
class UnitOrdersTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        RegisterClassIds();
        RegisterGameEventKinds();
        m_set = qel::unittest::MakeUnitset();
        m_services.m_pSet = m_set.get();
        SetObjectServices(&m_services);
        for (const char* type : {"Tank", "Transport", "Rifle10", "Rifle12", "Transport"}) {
            auto unit = std::make_unique<CUnit>();
            unit->SetTemplateByName(CString(qel::Utf8ToWide(type)));
            unit->SetOwner(1);
            unit->SetName(CString(qel::Utf8ToWide(type)));
            // The plain pointer is taken before the move on the next line, which hands the unit to
            // the world and leaves the unique_ptr empty.
            m_units.push_back(unit.get());
            m_world.world->AttachObject(std::move(unit), 0);
        }
    }
    void TearDown() override {
        // The global pointer leads to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        SetObjectServices(nullptr);
        DialogTest::TearDown();
    }
    // Members are destroyed in reverse order, so the world with its units goes before the
    // services, and those go before the unit set they point to. Keep this order.
    std::unique_ptr<CUnitset> m_set;
    qel::unittest::UnitServices m_services;
    qel::objtest::ObjectWorld m_world{false, 1};
    std::vector<CUnit*> m_units;
};

TEST_F(UnitOrdersTest, OptionsComeInSortOrderAndFourWidenItWithoutGrowingPastFourLines) {
    // Two options stay below the limit of four lines, four reach it and five exceed it. The
    // expected heights are 125, 205 and 205.
    for (int count : {2, 4, 5}) {
        CUnitOrdersDialog d;
        d.SetUnit(m_units[0], count == 2 ? 1 : 3);
        d.m_ptPosition = CPoint(50, 40);
        const int kinds[] = {14, 11, 12, 11, 14};
        // The keys are out of order on purpose. With five options they must come out as 1, 4, 5,
        // 7, 8, which differs from the order they were added in.
        const int keys[] = {8, 1, 7, 5, 4};
        for (int i = 0; i < count; ++i) d.AddOption(keys[i], kinds[i], m_units[static_cast<size_t>(i)]);
        ScriptModal([&](CWnd*) {
            const CRect r = RectOf(&d);
            EXPECT_EQ(r.Height(), 40 * std::min(count, 4) + 45) << count;
            // The header competes with the options for the width, with a margin of 75. From four
            // options on, the option texts get 95 instead, 20 more.
            int widest = GetTextSize(d.GetHeader().WindowText(), 1000, nullptr).cx + 75;
            for (const auto& o : d.GetOptions())
                widest = std::max(widest, GetTextWidth(o->GetText(), nullptr) + (count >= 4 ? 95 : 75));
            EXPECT_EQ(r.Width(), widest) << count;
            int previous = 0;
            for (const auto& o : d.GetOptions()) {
                EXPECT_GE(o->m_nSortKey, previous);
                previous = o->m_nSortKey;
            }
            const CString header = d.GetHeader().WindowText();
            EXPECT_EQ(header, count == 2 ? CString(L"Tank Orders:") : CString(L"Unit #3\nTank Orders:"));
            if (count == 4) Screenshot("unit-orders-four");
            // Buttons and options share their index after sorting. With two options the second
            // button is the one with key 8, although it was added first.
            ClickWindow(d.GetOptionButtons()[1].get());
        });
        EXPECT_EQ(d.DoModal(), IDOK);
        ASSERT_NE(d.GetChosenOption(), nullptr);
        EXPECT_EQ(d.GetChosenOption(), d.GetOptions()[1].get());
    }
    EXPECT_EQ(CUnitOrderDialog_Option(1, 11, m_units[1]).GetText(), CString(L"Enter Transport"));
    EXPECT_EQ(CUnitOrderDialog_Option(7, 12, m_units[2]).GetText(), CString(L"Pickup Rifle10"));
    EXPECT_EQ(CUnitOrderDialog_Option(4, 14, m_units[3]).GetText(), CString(L"Join with Rifle12"));
    // Kind 13 has no verb of its own, so the text is just the target's name.
    EXPECT_EQ(CUnitOrderDialog_Option(5, 13, m_units[3]).GetText(), CString(L"Rifle12"));
}

TEST_F(UnitOrdersTest, TheOrderChoiceGetsTheChosenEntryOrNoneForAClickElsewhere) {
    // Entries as the right-click choice makes them: join a unit (key 8), enter
    // a transport (unit, key 5), pick up (key 7).
    const std::vector<SOrderMenuEntry> entries = {
        {enumTargetJoin, m_units[2], nullptr}, {5, m_units[1], nullptr}, {enumTargetPickUp, m_units[3], nullptr}};
    ScriptModal([&](CWnd* dialog) {
        auto* d = static_cast<CUnitOrdersDialog*>(dialog);
        ASSERT_EQ(d->GetOptions().size(), 3u);
        EXPECT_EQ(d->GetOptions()[0]->m_pTarget, m_units[1]);  // the place first
        ClickWindow(d->GetOptionButtons()[2].get());          // the join, last
    });
    // The result is an index into the entries as passed, not the row clicked. Sorted by key the
    // rows are enter (5), pick up (7) and join (8), so the click on row 2 returns 0, the join's
    // place in the list.
    EXPECT_EQ(ChooseOrderEntryWithPopup(m_units[0], entries, 1, 200, 150), 0);
    ScriptModal([&](CWnd*) { ClickOutside(); });
    EXPECT_EQ(ChooseOrderEntryWithPopup(m_units[0], entries, 1, 200, 150), -1);
}

class UnitListTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (const wchar_t* name : {L"Standard", L"Rebels"}) m_unitset.AddUnitsubsetName(name);
        for (const char* name : {"Tank", "Rifleman", "Bomber", "Cruiser"}) buildtest::AddUnit(m_unitset, name, 10);
        m_unitset.GetInitiallyBuildableUnits().push_back({L"Standard", L"Rifleman"});
        m_unitset.GetInitiallyBuildableUnits().push_back({L"Rebels", L"Bomber"});
        // The filters outlive a dialog and so would outlive a test too. They are reset before and
        // after each test so that no order of tests changes a result.
        GetUnitListFilters() = SUnitListFilters();
    }
    void TearDown() override {
        GetUnitListFilters() = SUnitListFilters();
        DialogTest::TearDown();
    }
    // Asks the filter function directly, without a window. The names keep the order of the
    // templates, while the dialog sorts them.
    std::vector<CString> Listed(const CString& subset, bool initialOnly) {
        std::vector<CString> names;
        SUnitListFilters filters;
        filters.m_strUnitsubset = subset;
        filters.m_bInitialOnly = initialOnly;
        for (const auto& t : m_unitset.GetUnitTemplates())
            if (IsListedInUnitList(m_unitset, *t, filters)) names.push_back(t->GetInternalName());
        return names;
    }
    CUnitset m_unitset;
};

TEST_F(UnitListTest, InitialOnlyListsWhatAnySubsetOrTheChosenOneMayBuildAtStart) {
    using V = std::vector<CString>;
    EXPECT_EQ(Listed(L"", false), (V{L"Tank", L"Rifleman", L"Bomber", L"Cruiser"}));
    EXPECT_EQ(Listed(L"", true), (V{L"Rifleman", L"Bomber"}));
    EXPECT_EQ(Listed(L"Rebels", true), (V{L"Bomber"}));
    // An entry without a unit name grants every type to its subset.
    m_unitset.GetInitiallyBuildableUnits().push_back({L"Rebels", L""});
    EXPECT_EQ(Listed(L"Rebels", true), (V{L"Tank", L"Rifleman", L"Bomber", L"Cruiser"}));
    // The wildcard entry belongs to Rebels, so the list of Standard must stay as it was.
    EXPECT_EQ(Listed(L"Standard", true), (V{L"Rifleman"}));
}

TEST_F(UnitListTest, RowsAreSortedByNameAndFiltersSurviveReopening) {
    {
        CUnitListDialog d(L"");
        d.m_pUnitset = &m_unitset;
        ScriptModal([&](CWnd*) {
            EXPECT_EQ(RectOf(&d).Size(), CSize(353, 520));
            EXPECT_EQ(d.GetListedNames(), (std::vector<CString>{L"Bomber", L"Cruiser", L"Rifleman", L"Tank"}));
            EXPECT_EQ(d.m_lblUnitsubset.WindowText(), CString(L"Unitsubset: All"));
            ClickWindow(&d.m_lblInitialOnly);
            Pump();
            EXPECT_EQ(d.GetListedNames(), (std::vector<CString>{L"Bomber", L"Rifleman"}));
            Screenshot("unit-list");
            // Index 1 is Rifleman in the filtered list but would be Cruiser in the full one, so
            // the result also shows that the buttons were rebuilt with the filter.
            ClickWindow(d.GetUnitButtons()[1].get());
        });
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.m_strResult, CString(L"Rifleman"));
    }
    // Opened again for one subset: the initial-only flag is still on.
    CUnitListDialog again(L"Rebels");
    again.m_pUnitset = &m_unitset;
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(again.m_lblUnitsubset.WindowText(), CString(L"Unitsubset: Rebels"));
        EXPECT_EQ(again.GetListedNames(), (std::vector<CString>{L"Bomber"}));
        again.EndDialog(IDCANCEL);
    });
    again.DoModal();
    EXPECT_TRUE(again.m_strResult.IsEmpty());
    EXPECT_TRUE(GetUnitListFilters().m_bInitialOnly);
}

}  // namespace
}  // namespace qel::gui::test

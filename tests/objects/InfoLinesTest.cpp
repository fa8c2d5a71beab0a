// Information lines of cities and units with their colours and conditions, the
// combat estimates against the one selected unit, and the blinking combat marker.
#include <gtest/gtest.h>

#include "CityTestKit.h"
#include "RecordingInfoPanel.h"
#include "UnitsTestKit.h"
#include "objects/InfoLines.h"
#include "objects/PoiObjectState.h"
#include "world/FakeMapDrawing.h"

namespace {

using RecordingPanel = qel::test::RecordingInfoPanel;

using CityInfoTest = qel::citytest::CityTest;

TEST_F(CityInfoTest, BuildingCountsAndProductionLine) {
    CBuildingDescription* barracks = AddBuilding("Barracks", 10, 5);
    CBuildingDescription* wall = AddBuilding("Wall", 10);
    CCity* city = AddCity(1);
    city->SetName(L"Rome");
    RecordingPanel bare;
    int width = 0, y = 0;
    BuildInfoLines(*city, bare, width, y);
    EXPECT_EQ(bare.Texts(), (std::vector<CString>{L"Rome", L"No Build Orders"}));
    EXPECT_EQ(bare.lines[1].colour, infocolour::kNoBuildOrders);
    EXPECT_EQ(bare.lines[0].style, enumInfoTitle);
    // y is passed by reference and comes back below the last line, at 29 after the title and one
    // more line. That is why it is set to 0 again before the next panel.
    EXPECT_EQ(y, 29);

    for (int i = 0; i < 3; ++i) city->AddBuilding(*barracks);
    city->AddBuilding(*wall);
    RecordingPanel built;
    width = 0;
    y = 0;
    BuildInfoLines(*city, built, width, y);
    // Equal buildings share one line with their number in front, while a single one is listed
    // without a number.
    EXPECT_EQ(built.Texts(), (std::vector<CString>{L"Rome", L"3 The Barracks", L"The Wall", L"No Build Orders"}));
    EXPECT_EQ(built.lines[1].style, enumInfoDetail);
    // The width follows the longest line. "No Build Orders" has 15 characters at 5 each, plus 14,
    // which makes 89; "3 The Barracks" is one character shorter.
    EXPECT_EQ(width, 5 * 15 + 14);

    // In another player's world the production stays hidden.
    w.world->m_bServer = false;
    // The city still belongs to player 1. Only the viewing side changes, so the missing production
    // line comes from who is looking.
    w.world->m_iOwn = 2;
    RecordingPanel foreign;
    y = 0;
    BuildInfoLines(*city, foreign, width, y);
    EXPECT_EQ(foreign.Texts(), (std::vector<CString>{L"Rome", L"3 The Barracks", L"The Wall"}));
}

TEST_F(CityInfoTest, CombatMarkerBlinksOnlyTheTurnAfterAFight) {
    CCity* city = AddCity(1);
    w.world->SetCurrentTime(5.5f);
    // The fight at 4.3 falls in turn 4 and the current time 5.5 in turn 5, so it happened exactly
    // one turn ago.
    city->GetLocalViewState()->m_tLastCombat = 4.3f;
    qel::test::FakeMapDrawing drawing;
    struct Case {
        double clock;
        int phase;  // -1: nothing
    } cases[] = {{0.1, 0}, {0.45, 2}, {0.95, 4}, {1.2, -1}, {1.6, 0}};
    for (const Case& c : cases) {
        drawing.Clear();
        drawing.clockSeconds = c.clock;
        DrawCombatMarker(*city, drawing);
        if (c.phase < 0) {
            EXPECT_TRUE(drawing.sprites.empty()) << c.clock;
        } else {
            ASSERT_EQ(drawing.sprites.size(), 1u) << c.clock;
            EXPECT_EQ(drawing.sprites[0].sprite.m_kind, EMapSprite::CombatMarker);
            EXPECT_EQ(drawing.sprites[0].sprite.m_iValue, c.phase);
        }
    }
    city->GetLocalViewState()->m_tLastCombat = 3.3f;  // two turns ago
    drawing.Clear();
    // At this clock value the marker was drawn above, so only the age of the fight can be what
    // hides it now.
    drawing.clockSeconds = 0.1;
    DrawCombatMarker(*city, drawing);
    EXPECT_TRUE(drawing.sprites.empty());
}

class UnitInfoTest : public qel::unittest::UnitsTest {
protected:
    qel::objtest::ObjectWorld w;
};

TEST_F(UnitInfoTest, HitPointSuffixOnlyWhenDamaged) {
    CUnit* tank = AddUnit(w, "Tank", 0);
    RecordingPanel full;
    int width = 0, y = 0;
    BuildInfoLines(*tank, full, width, y);
    ASSERT_FALSE(full.lines.empty());
    EXPECT_EQ(full.lines[0].text, CString(L"Tank Ext"));
    // At full strength the title has no suffix; with 40 of 100 hit points left, both numbers are
    // added.
    tank->SetHitPoints(40);
    RecordingPanel damaged;
    BuildInfoLines(*tank, damaged, width, y);
    EXPECT_EQ(damaged.lines[0].text, CString(L"Tank Ext (40/100)"));
}

TEST_F(UnitInfoTest, EstimatesNeedOneSelectedEnemyUnit) {
    CUnit* target = AddUnit(w, "Rifle10", 2);
    CUnit* first = AddUnit(w, "Tank", 1);
    // Builds a fresh panel for every query and looks for the heading of the estimates by its exact
    // text, so the answer reflects the selection at that moment.
    auto estimates = [&](CPoiObject& object) {
        RecordingPanel panel;
        int width = 0, y = 0;
        BuildInfoLines(object, panel, width, y);
        for (const auto& line : panel.lines)
            if (line.text == CString(L"Rough Combat Estimates Per Turn:")) return true;
        return false;
    };
    EXPECT_FALSE(estimates(*target));  // nothing selected
    first->SetSelected(true);
    EXPECT_TRUE(estimates(*target));
    CUnit* second = AddUnit(w, "Tank", 1);
    second->SetSelected(true);
    EXPECT_FALSE(estimates(*target));  // two attackers
    // The first tank is the single selected unit again, so the checks that follow fail to show
    // estimates because of the object asked about, not the selection.
    second->SetSelected(false);
    CUnit* own = AddUnit(w, "Rifle12", 1);
    EXPECT_FALSE(estimates(*own));  // same owner as the selection

    auto airfield = std::make_unique<qel::objtest::TestObject>(enumPoiAirfield, 2, 50.0f, 50.0f);
    // The plain pointer is taken before the object is moved into the world, because the unique_ptr
    // is empty afterwards.
    qel::objtest::TestObject* field = airfield.get();
    w.world->AttachObject(std::move(airfield), 0);
    // The airfield is an enemy of the selected tank too, yet it gets no estimates.
    EXPECT_FALSE(estimates(*field));
    auto city = std::make_unique<qel::objtest::TestObject>(enumPoiCity, 2, 60.0f, 60.0f);
    qel::objtest::TestObject* empty = city.get();
    w.world->AttachObject(std::move(city), 0);
    EXPECT_FALSE(estimates(*empty));  // the tank cannot damage cities
}

}  // namespace

// The Map/Scenario panel in the map editor: what each kind shows, the radios,
// viewing the map as one player with the discovered-area controls, and
// militia for the unowned cities.
#include "editors/map/MapEditorSettingsSupport.h"
#include "objects/City.h"
#include "rules/Unitset.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"

namespace qel::editor::test {
namespace {

using ScenarioPanel = CMapEditorPlayerTools;

TEST_F(ScenarioEditorTest, EachKindShowsItsButtonsAndTheMapRadioOnAMapDoesNothing) {
    const UINT always[] = {ScenarioPanel::kMapRadio, ScenarioPanel::kScenarioRadio, ScenarioPanel::kMapDetails, ScenarioPanel::kClipMap};
    const UINT scenarioOnly[] = {ScenarioPanel::kPopups, ScenarioPanel::kRelations, ScenarioPanel::kTeams, ScenarioPanel::kRestrictions,
                                 ScenarioPanel::kFreeTechnology, ScenarioPanel::kStartingResources, ScenarioPanel::kCreateMilitia, ScenarioPanel::kViewAs};
    // These stay hidden in both kinds, because no player is being viewed in this test.
    const UINT viewing[] = {ScenarioPanel::kMarkDiscovered, ScenarioPanel::kClearDiscovered, ScenarioPanel::kAddAll, ScenarioPanel::kRemoveAll};
    auto expectShown = [&](bool scenario) {
        for (UINT id : always) EXPECT_TRUE(Panel().Button(id).IsWindowVisible()) << id;
        // Comparing with the flag checks both ways: shown in a scenario, hidden on a map.
        for (UINT id : scenarioOnly) EXPECT_EQ(Panel().Button(id).IsWindowVisible(), scenario) << id;
        for (UINT id : viewing) EXPECT_FALSE(Panel().Button(id).IsWindowVisible()) << id;
        EXPECT_FALSE(Panel().DiscoveredLabel().IsWindowVisible());
    };
    ASSERT_EQ(Settings().m_iMapKind, 1);
    // The editor starts as a map, so this click picks the kind already in effect and must change
    // nothing.
    ClickPanel(ScenarioPanel::kMapRadio);
    EXPECT_EQ(Settings().m_iMapKind, 1);
    EXPECT_FALSE(editor->IsScenarioMode());
    expectShown(false);
    qel::gui::test::Screenshot("editor-panel-map");

    ClickPanel(ScenarioPanel::kScenarioRadio);
    EXPECT_EQ(Settings().m_iMapKind, 2);
    EXPECT_TRUE(editor->IsScenarioMode());
    expectShown(true);
    qel::gui::test::Screenshot("editor-panel-scenario");

    ClickPanel(ScenarioPanel::kMapRadio);
    EXPECT_EQ(Settings().m_iMapKind, 1);
    EXPECT_FALSE(editor->IsScenarioMode());
    expectShown(false);
}

TEST_F(ScenarioEditorTest, ViewingAsAPlayerShowsHisDiscoveredAreaUntilThePanelIsLeft) {
    MakeScenario(2);
    const CString name = Settings().FindPlayer(2)->GetFlagDisplayName();
    ClickPanel(ScenarioPanel::kViewAs);
    // The popup entry is found by its full text, the prefix followed by the flag's display name.
    ClickShown(CString(L"View As: ") + name);
    ASSERT_EQ(GetViewedPlayer(*world), 2);
    EXPECT_EQ(Panel().Button(ScenarioPanel::kViewAs).WindowText(), CString(L"View As: ") + name);
    for (UINT id : {ScenarioPanel::kMarkDiscovered, ScenarioPanel::kClearDiscovered, ScenarioPanel::kAddAll, ScenarioPanel::kRemoveAll})
        EXPECT_TRUE(Panel().Button(id).IsWindowVisible()) << id;
    EXPECT_TRUE(Panel().DiscoveredLabel().IsWindowVisible());

    // "+" and "-" choose the painting tools and show which one is on.
    ClickPanel(ScenarioPanel::kMarkDiscovered);
    EXPECT_EQ(editor->GetToolMode(), ScenarioPanel::kMarkToolMode);
    EXPECT_EQ(Panel().Button(ScenarioPanel::kMarkDiscovered).m_crBackground, RGB(210, 210, 210));
    ClickPanel(ScenarioPanel::kClearDiscovered);
    EXPECT_EQ(editor->GetToolMode(), ScenarioPanel::kClearToolMode);
    // Choosing "-" must also release "+": its grey goes back to white, so the two never look
    // chosen together.
    EXPECT_EQ(Panel().Button(ScenarioPanel::kMarkDiscovered).m_crBackground, RGB(255, 255, 255));

    // The map shows what the viewed player has discovered: the shown area
    // follows his record, and Add All / Remove All fill it.
    CBoolMap& discovered = world->GetPlayerDiscoveredMap(2)->m_Map;
    // This writes straight into the player's record, past the panel, so the shown area has to be
    // refreshed by hand before it is read.
    discovered.FillCircle(500.0f, 500.0f, 60.0f, true);
    RefreshViewedArea(*world);
    CBoolMap shown;
    shown.Create(discovered.GetWidth(), discovered.GetHeight());
    world->CollectShownArea(shown);
    EXPECT_TRUE(shown.IsSet(500, 500));
    // This point is about 566 units from the circle's centre, far outside its radius of 60.
    EXPECT_FALSE(shown.IsSet(100, 100));
    ClickPanel(ScenarioPanel::kAddAll);
    // Opposite corners of the 1000 by 1000 map are tested, so a fill that stops short at either
    // end is noticed.
    EXPECT_TRUE(discovered.IsSet(0, 0) && discovered.IsSet(999, 999));
    // Add All may fill the viewed player's record only; player 1's stays empty.
    EXPECT_TRUE(world->GetPlayerDiscoveredMap(1)->m_Map.IsSet(0, 0) == false);
    ClickPanel(ScenarioPanel::kRemoveAll);
    EXPECT_FALSE(discovered.IsSet(500, 500));
    qel::gui::test::Screenshot("editor-panel-view-as");

    ClickPanel(ScenarioPanel::kViewAs);
    ClickShown(L"View As: Omniscient");
    EXPECT_EQ(GetViewedPlayer(*world), 0);
    EXPECT_FALSE(Panel().Button(ScenarioPanel::kAddAll).IsWindowVisible());
    // Player 2's record is empty after Remove All, so this point can be visible only because the
    // omniscient view is back.
    EXPECT_TRUE(world->GetVisibleAreaMap().IsSet(100, 100));

    // Player 2 is viewed again first; otherwise the view would already be omniscient and OnHide
    // would have nothing to undo.
    ClickPanel(ScenarioPanel::kViewAs);
    ClickShown(CString(L"View As: ") + name);
    ASSERT_EQ(GetViewedPlayer(*world), 2);
    Panel().OnHide();
    EXPECT_EQ(GetViewedPlayer(*world), 0);
    EXPECT_TRUE(world->GetVisibleAreaMap().IsSet(100, 100));
}

// The units inside each city.
int UnitsInsideCity(CWorldDescServer& world, IWorldPoi& city) {
    int n = 0;
    for (IWorldPoi* poi : world.GetAllObjects())
        n += poi->GetKind() == enumPoiUnit && poi->GetContainer() && poi->GetContainer()->GetId() == city.GetId();
    return n;
}

TEST_F(ScenarioEditorTest, MilitiaGoesIntoUnownedCitiesOnlyAndNeedsAMilitiaList) {
    MakeScenario(2);
    auto addCity = [&](float x, float y, int owner) -> IWorldPoi& {
        auto city = std::make_unique<CCity>();
        city->SetOwner(owner);
        city->SetPosition(x, y);
        // The world takes over the city here and the local pointer is left empty, so the object is
        // looked up again by its id.
        const int id = world->AttachObject(std::move(city), 0);
        return *world->GetPoi(id);
    };
    IWorldPoi& free1 = addCity(200, 200, 0);
    IWorldPoi& free2 = addCity(600, 600, 0);
    IWorldPoi& owned = addCity(400, 400, 1);
    CUnitset* unitset = kit->state.GetUnitset();
    ASSERT_NE(unitset, nullptr);
    const int perSet = static_cast<int>(unitset->GetMilitia().size());
    // With an empty list all the counts below would be 0 and the comparisons would prove nothing.
    ASSERT_GT(perSet, 0);
    ClickPanel(ScenarioPanel::kCreateMilitia);
    // The second click adds a further full set instead of topping up: a list of 3 entries would
    // leave 6 units in each unowned city and still none in the owned one.
    ClickPanel(ScenarioPanel::kCreateMilitia);
    EXPECT_EQ(UnitsInsideCity(*world, free1), 2 * perSet);
    EXPECT_EQ(UnitsInsideCity(*world, free2), 2 * perSet);
    EXPECT_EQ(UnitsInsideCity(*world, owned), 0);

    // A copy is kept because the next line empties the unit set's own list.
    const std::vector<CString> militia = unitset->GetMilitia();
    unitset->GetMilitia().clear();
    // All objects are counted, not just those in cities, so a unit created anywhere would show.
    const size_t before = world->GetAllObjects().size();
    ClickPanel(ScenarioPanel::kCreateMilitia);
    EXPECT_EQ(world->GetAllObjects().size(), before);
    // The list is put back for later users of the unit set. Only EXPECT stands between the
    // clearing and this line, since a failed ASSERT would return before it.
    unitset->GetMilitia() = militia;
}

}  // namespace
}  // namespace qel::editor::test

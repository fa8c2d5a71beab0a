// A unit's reach against an object read from the pass's table (by the
// viewer's template and the object's sight class) against the unit's own
// GetRangeAgainst, over the default unit set's templates in every place a
// target can stand.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "platform/Random.h"
#include "rules/Unitset.h"
#include "rules/UnitTemplate.h"
#include "support/TurnHarness.h"
#include "world/WorldDesc.h"

namespace {

using qel::harness::CTurnHarness;

TEST(SightRangeTest, TheTableAnswersAsEachUnitDoesForEveryTemplateAndPlace) {
    CTurnHarness h;
    const CUnitset& set = h.GetUnitset();
    std::vector<const CUnitTemplate*> templates;
    for (const auto& t : set.GetUnitTemplates()) templates.push_back(t.get());
    ASSERT_GE(templates.size(), 10u);

    auto city = std::make_unique<CCity>();
    city->SetOwner(2);
    city->SetPosition(200.0f, 200.0f);
    city->SetPopulation(10.0f);
    CCity* home = city.get();
    h.AddObject(std::move(city));
    auto site = std::make_unique<CResourceSource>();
    site->SetPosition(220.0f, 200.0f);
    h.AddObject(std::move(site));

    // Every template as a viewer in the open, and as a target in the open,
    // inside a city, carried by a unit, and inside a unit group.
    std::vector<CUnit*> viewers;
    std::vector<CPoiObject*> targets;
    for (const CUnitTemplate* t : templates) {
        const CString& name = t->GetInternalName();
        viewers.push_back(h.AddUnit(name, 1, 100.0f, 100.0f));
        targets.push_back(h.AddUnit(name, 2, 110.0f, 100.0f));
        CUnit* housed = h.AddUnit(name, 2, 200.0f, 200.0f);
        housed->EnterContainer(home->GetId());
        targets.push_back(housed);
        CUnit* carrier = h.AddUnit(templates.front()->GetInternalName(), 2, 150.0f, 150.0f);
        CUnit* carried = h.AddUnit(name, 2, 150.0f, 150.0f);
        carried->EnterContainer(carrier->GetId());
        targets.push_back(carried);
        auto group = std::make_unique<CUnitGroup>();
        group->SetOwner(2);
        group->SetPosition(170.0f, 100.0f);
        CUnitGroup* raw = group.get();
        h.AddObject(std::move(group));
        CUnit* member = h.AddUnit(name, 2, 170.0f, 100.0f);
        member->EnterContainer(raw->GetId());
        targets.push_back(raw);
    }
    targets.push_back(home);
    for (IWorldPoi* poi : h.GetWorld().GetAllObjects())
        if (poi->GetKind() == enumPoiResourceSource) targets.push_back(poi->AsPoiObject());

    std::set<int> classes;
    int special = 0;
    int zero = 0;
    for (CUnit* viewer : viewers) {
        ASSERT_NE(viewer, nullptr);
        const CUnitTemplate* rule = viewer->GetSightRangeTemplate();
        ASSERT_NE(rule, nullptr);
        for (CPoiObject* target : targets) {
            const CUnitTemplate* targetTemplate = nullptr;
            const int sightClass = target->GetSightClass(targetTemplate);
            classes.insert(sightClass);
            const float expected = viewer->GetRangeAgainst(*target);
            if (sightClass < 0) continue;  // asked of the viewer itself
            ASSERT_EQ(CUnit::RangeOfTemplateAgainst(*rule, sightClass, targetTemplate), expected)
                << viewer->GetTemplateName().Str() << " against " << target->GetKind() << " class " << sightClass;
            if (expected != rule->m_fView) (expected == 0.0f ? zero : special)++;
        }
    }
    EXPECT_EQ(classes, (std::set<int>{-1, CUnit::kSightOther, CUnit::kSightCarried, CUnit::kSightUnit,
                                      CUnit::kSightUnitInside}));
    EXPECT_GT(special, 50) << "the set's special view ranges should come into play";
    EXPECT_GT(zero, 50) << "carried units should be out of sight";
}

// A unit's one-call readings, for the sight pass and the nearby index, give
// what the calls one by one give, in every place a unit can stand.
TEST(SightRangeTest, AUnitsReadingsInOneCallMatchTheCallsOneByOne) {
    CTurnHarness h;
    auto city = std::make_unique<CCity>();
    city->SetOwner(2);
    city->SetPosition(200.0f, 200.0f);
    CCity* home = city.get();
    h.AddObject(std::move(city));
    std::vector<CUnit*> units;
    for (const auto& t : h.GetUnitset().GetUnitTemplates()) {
        const CString& name = t->GetInternalName();
        units.push_back(h.AddUnit(name, 1, 100.0f, 120.0f));
        CUnit* housed = h.AddUnit(name, 2, 200.0f, 200.0f);  // landed, for an aircraft
        housed->EnterContainer(home->GetId());
        housed->RecordVisibleTo(4, 1.01f);
        units.push_back(housed);
        CUnit* carried = h.AddUnit(name, 3, 100.0f, 120.0f);
        carried->EnterContainer(units.front()->GetId());
        units.push_back(carried);
        CUnit* unowned = h.AddUnit(name, 1, 50.0f, 60.0f);
        unowned->SetOwner(0);
        units.push_back(unowned);
        CUnit* removed = h.AddUnit(name, 1, 50.0f, 60.0f);
        removed->SetRemoved(true);
        units.push_back(removed);
    }
    int landed = 0;
    for (CUnit* unit : units) {
        ASSERT_NE(unit, nullptr);
        CPoiObjectViewer one;
        CPoiObjectViewer each;
        float oneRange = -1.0f;
        float eachRange = -1.0f;
        CPoiObject* oneSeer = nullptr;
        CPoiObject* eachSeer = nullptr;
        const bool viewer = unit->ReadAsViewer(one, oneRange, oneSeer);
        ASSERT_EQ(viewer, unit->IWorldPoi::ReadAsViewer(each, eachRange, eachSeer));
        if (viewer) {
            EXPECT_EQ(oneRange, eachRange);
            EXPECT_EQ(one.m_pPoi, each.m_pPoi);
            EXPECT_EQ(one.m_fX, each.m_fX);
            EXPECT_EQ(one.m_fY, each.m_fY);
            EXPECT_EQ(one.m_fReach, each.m_fReach);
            EXPECT_EQ(one.m_nOwner, each.m_nOwner);
            EXPECT_EQ(one.m_pRangeTemplate, each.m_pRangeTemplate);
            EXPECT_EQ(oneSeer, eachSeer) << unit->GetTemplateName().Str();
            landed += oneSeer ? 0 : 1;
        }
        float x[2] = {};
        float y[2] = {};
        int owner[2] = {};
        uint32_t seen[2] = {};
        unit->ReadIndexFacts(5, x[0], y[0], owner[0], seen[0]);
        unit->IWorldPoi::ReadIndexFacts(5, x[1], y[1], owner[1], seen[1]);
        EXPECT_EQ(x[0], x[1]);
        EXPECT_EQ(y[0], y[1]);
        EXPECT_EQ(owner[0], owner[1]);
        EXPECT_EQ(seen[0], seen[1]);
    }
    EXPECT_GT(landed, 0) << "a landed aircraft should see no one's";
}

// The sight step works out anew only what lies near a change since the
// last tic. Changes in place count as much as moves: units that stand still
// switch templates and enter and leave carriers beside them, and each tic
// who sees what must be what each viewer's range gives.
TEST(SightRangeTest, SightFollowsTemplatesAndCarriersThatChangeInPlace) {
    qel::harness::SHarnessOptions options;
    options.m_iPlayers = 3;
    CTurnHarness h(options);
    std::vector<CString> names;
    for (const auto& t : h.GetUnitset().GetUnitTemplates()) names.push_back(t->GetInternalName());
    ASSERT_GE(names.size(), 10u);
    qel::SRand(31);
    auto anyName = [&] { return names[static_cast<size_t>(qel::Rand()) % names.size()]; };
    std::vector<CUnit*> units;
    std::vector<std::pair<CUnit*, CUnit*>> riders;  // a unit and the carrier it stands on
    for (int i = 0; i < 90; ++i) {
        const float x = 100.0f + static_cast<float>(qel::Rand() % 150);
        const float y = 100.0f + static_cast<float>(qel::Rand() % 150);
        CUnit* unit = h.AddUnit(anyName(), 1 + i % 3, x, y);
        ASSERT_NE(unit, nullptr);
        units.push_back(unit);
        if (i % 6 == 0) {
            CUnit* carrier = h.AddUnit(names.front(), 1 + i % 3, x, y);
            ASSERT_NE(carrier, nullptr);
            units.push_back(carrier);
            riders.emplace_back(unit, carrier);
        }
    }
    CWorldDesc& world = h.GetWorld();
    int flips = 0;
    std::vector<uint32_t> lastSeen(units.size(), 0);
    for (int tic = 0; tic < 60; ++tic) {
        if (tic > 0) {
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(units[static_cast<size_t>(qel::Rand()) % units.size()]->SetTemplateByName(h.GetUnitset(), anyName()));
            auto& [rider, carrier] = riders[static_cast<size_t>(tic) % riders.size()];
            rider->EnterContainer(rider->GetContainerId() > 0 ? 0 : carrier->GetId());
        }
        world.SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
        world.CalculateWhoCanSeeEachPoi();
        ASSERT_TRUE(world.GetWhoSeesViewers().HasKeptLists());
        for (size_t t = 0; t < units.size(); ++t) {
            CUnit* target = units[t];
            uint32_t expected = 1u << target->GetOwner();
            for (CUnit* viewer : units)
                if (viewer->GetOwner() != target->GetOwner() && viewer->IsWithinRangeOf(*target))
                    expected |= 1u << viewer->GetOwner();
            uint32_t seen = 0;
            for (int p = 1; p <= 3; ++p)
                if (target->IsSeenBy(p)) seen |= 1u << p;
            ASSERT_EQ(seen, expected) << "tic " << tic << " unit " << t;
            if (tic > 0 && seen != lastSeen[t]) ++flips;
            lastSeen[t] = seen;
        }
    }
    EXPECT_GT(flips, 40) << "the changes should show and hide units";
}

// Real units, most standing, so their finds stand from tic to tic by the
// rules alone: each tic units are made among them and others deleted
// (those that carried sight of a standing unit too). Who sees what must be
// what every viewer's own range gives, each tic, and the kept lists must take
// the comers and goers in rather than be made again.
TEST(SightRangeTest, StandingSightFollowsUnitsMadeAndDeleted) {
    qel::harness::SHarnessOptions options;
    options.m_iPlayers = 3;
    CTurnHarness h(options);
    std::vector<CString> names;
    for (const auto& t : h.GetUnitset().GetUnitTemplates()) names.push_back(t->GetInternalName());
    ASSERT_GE(names.size(), 10u);
    qel::SRand(57);
    auto anyName = [&] { return names[static_cast<size_t>(qel::Rand()) % names.size()]; };
    std::vector<CUnit*> units;
    auto add = [&](int owner, float x, float y) {
        CUnit* unit = h.AddUnit(anyName(), owner, x, y);
        ASSERT_NE(unit, nullptr);
        units.push_back(unit);
    };
    for (int i = 0; i < 120; ++i) {
        const float x = 20.0f + static_cast<float>(qel::Rand() % 360);
        add(1 + i % 3, x, 20.0f + static_cast<float>(qel::Rand() % 360));
    }
    CWorldDesc& world = h.GetWorld();
    world.SetCurrentTime(1.009f);
    world.CalculateWhoCanSeeEachPoi();
    const uint64_t madeBefore = world.GetWhoSeesViewers().KeptListsMade();
    for (int tic = 1; tic < 60; ++tic) {
        // One unit in twenty walks.
        for (size_t t = 0; t < units.size(); t += 20) {
            const SMapPoint p = units[t]->GetMapPosition();
            units[t]->SetPosition(p.x + (tic % 20 < 10 ? 0.7f : -0.7f), p.y);
        }
        const size_t some = static_cast<size_t>(qel::Rand()) % units.size();
        const SMapPoint near = units[some]->GetMapPosition();
        if (tic % 3 != 1) add(1 + (units[some]->GetOwner() % 3), near.x + 5.0f, near.y);
        if (tic % 3 != 0) {
            const int id = units[some]->GetId();
            units.erase(units.begin() + static_cast<std::ptrdiff_t>(some));
            world.RemoveObject(id);
        }
        if (testing::Test::HasFailure()) return;
        world.SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
        world.CalculateWhoCanSeeEachPoi();
        ASSERT_TRUE(world.GetWhoSeesViewers().HasKeptLists());
        for (size_t t = 0; t < units.size(); ++t) {
            CUnit* target = units[t];
            uint32_t expected = 1u << target->GetOwner();
            for (CUnit* viewer : units)
                if (viewer->GetOwner() != target->GetOwner() && viewer->IsWithinRangeOf(*target))
                    expected |= 1u << viewer->GetOwner();
            uint32_t seen = 0;
            for (int p = 1; p <= 3; ++p)
                if (target->IsSeenBy(p)) seen |= 1u << p;
            ASSERT_EQ(seen, expected) << "tic " << tic << " unit " << target->GetId();
        }
    }
    EXPECT_LT(world.GetWhoSeesViewers().KeptListsMade() - madeBefore, 6u) << "comers and goers should be filed";
}

}  // namespace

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

}  // namespace

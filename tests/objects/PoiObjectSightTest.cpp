// The sight step of a tic and the player-side replay of an object.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "ObjectsTestKit.h"
#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ParallelFor.h"
#include "platform/Random.h"

using namespace qel::objtest;

class PoiObjectSightTest : public ObjectsTest {
protected:
    static std::vector<bool> SeenBy(const CPoiObject& object, int players) {
        std::vector<bool> seen;
        for (int p = 1; p <= players; ++p) seen.push_back(object.IsSeenBy(p));
        return seen;
    }
    // Checks who sees each object in play after the world's sight step
    // against the rule written out viewer by viewer: a player sees what he
    // owns, what one of his viewers has within its reach, its group's circle
    // and its range, and what those he shares sight with see. Counts the
    // sightings of objects by players who do not own them.
    // One tic of objects drifting by their steps on a square world of the
    // given size: a wrapping world carries them across its edges, a flat one
    // holds them at the rim (turning them back when asked). Then the world's
    // sight step, checked as above; counts the tics whose lists were kept.
    int DriftTic(ObjectWorld& w, const std::vector<TestObject*>& objects, std::vector<SMapPoint>& steps, float size,
                 bool wrap, bool turnBackAtRim, int players, int tic, int& kept, const std::string& where) {
        for (size_t i = 0; i < objects.size(); ++i) {
            const SMapPoint p = objects[i]->GetMapPosition();
            float x = p.x + steps[i].x;
            float y = p.y + steps[i].y;
            if (wrap) {
                x = x < 0.0f ? x + size : x >= size ? x - size : x;
                y = y < 0.0f ? y + size : y >= size ? y - size : y;
            } else if (x < 0.0f || x >= size || y < 0.0f || y >= size) {
                if (turnBackAtRim) steps[i] = {-steps[i].x, -steps[i].y};
                x = std::clamp(x, 0.0f, size - 0.1f);
                y = std::clamp(y, 0.0f, size - 0.1f);
            }
            objects[i]->SetPosition(x, y);
        }
        w.world->SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
        w.world->CalculateWhoCanSeeEachPoi();
        if (tic > 0 && w.world->GetWhoSeesViewers().HasKeptLists()) ++kept;
        return CheckSightAsEachViewerSees(w, objects, players, where + " tic " + std::to_string(tic));
    }
    int CheckSightAsEachViewerSees(ObjectWorld& w, const std::vector<TestObject*>& objects, int players,
                                   const std::string& where) {
        std::vector<IWorldPoi*> viewers;
        for (TestObject* o : objects)
            if (o->GetOwner() != 0 && !o->IsRemoved()) viewers.push_back(o);
        CWorldDesc& world = *w.world;
        const std::vector<CPoiObjectViewerGroup> groups = CWorldDesc::GroupViewers(world, viewers);
        int foreign = 0;
        // Every viewer against every object each tic: the world and the
        // members are read through plain references and pointers, and each
        // group's circle is asked once per object.
        for (TestObject* o : objects) {
            if (o->IsRemoved()) continue;
            const SMapPoint here = o->GetMapPosition();
            uint32_t marked = o->GetOwner() > 0 ? 1u << o->GetOwner() : 0u;
            for (const CPoiObjectViewerGroup& group : groups) {
                int withinGroup = -1;  // not asked yet
                const CPoiObjectViewer* const members = group.m_Members.data();
                const size_t count = group.m_Members.size();
                for (size_t m = 0; m < count; ++m) {
                    const CPoiObjectViewer& member = members[m];
                    const float d = world.GetDistance(member.m_fX, member.m_fY, here.x, here.y);
                    if (!(d - 4.5f < member.m_fReach)) continue;
                    if (withinGroup < 0)
                        withinGroup = world.GetDistance(group.m_fX, group.m_fY, here.x, here.y) <= group.m_fRadius;
                    if (withinGroup && member.m_pPoi->AsPoiObject()->IsWithinRangeOf(*o))
                        marked |= 1u << member.m_nOwner;
                }
            }
            for (int i = 1; i <= players; ++i) {
                const uint32_t bit = 1u << i;
                for (int a = 0; a <= players && !(marked & bit); ++a)
                    if (a != i && (marked >> a & 1u) && m_Services.SharesSight(world, a, i)) marked |= bit;
                if (!(marked & bit) && o->GetOwner() > 0 && m_Services.SharesSight(world, o->GetOwner(), i))
                    marked |= bit;
                if (o->IsSeenBy(i) != ((marked & bit) != 0)) {
                    ADD_FAILURE() << where << " object " << o->GetId() << " player " << i;
                    return foreign;
                }
                if ((marked & bit) && o->GetOwner() != i) ++foreign;
            }
        }
        return foreign;
    }
};

TEST_F(PoiObjectSightTest, EverythingVisibleShowsAllAtOnceAndForGood) {
    ObjectWorld w(true);
    w.settings.m_iVisibilityMode = 2;
    TestObject* city = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
    for (float t : {1.01f, 1.02f, 1.03f}) city->UpdateWhoSees(t, {});
    EXPECT_EQ(SeenBy(*city, 4), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(city->GetObserver(3)->FindBlock(1)->m_lstEvents.size(), 1u);
}

// The nearby index takes who sees an object as one mask: it must answer as
// IsSeenBy does for every count of players, the top bit included.
TEST_F(PoiObjectSightTest, TheSeenMaskAnswersAsIsSeenByForEveryPlayerCount) {
    ObjectWorld w(true);
    TestObject* city = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
    for (int player : {0, 2, 7, 31}) city->RecordVisibleTo(player, 1.01f);
    const IWorldPoi& poi = *city;
    for (int players : {-1, 0, 1, 3, 8, 31, 32, 40}) {
        uint32_t expected = 0;
        for (int p = 0; p < players && p < 32; ++p)
            if (city->IsSeenBy(p)) expected |= 1u << p;
        EXPECT_EQ(poi.GetSeenByMask(players), expected) << players << " players";
    }
    EXPECT_EQ(poi.GetSeenByMask(32), 0x80000085u);
}

TEST_F(PoiObjectSightTest, ARevealedMapShowsFixedObjectsWithoutTheirOwner) {
    ObjectWorld w(true);
    w.settings.m_iVisibilityMode = 1;
    TestObject* city = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
    TestObject* unit = w.Add(enumPoiUnit, 1, 300.0f, 300.0f);
    for (TestObject* o : {city, unit}) o->UpdateWhoSees(0.5f, {});
    EXPECT_EQ(SeenBy(*city, 3), (std::vector<bool>{true, false, false}));
    ASSERT_NE(city->GetObserver(2), nullptr);
    EXPECT_EQ(city->GetObserver(2)->GetState().m_nOwner, 0);
    EXPECT_EQ(city->GetObserver(1)->GetState().m_nOwner, 1);
    EXPECT_FALSE(city->GetObserver(2)->GetState().m_bShown);
    EXPECT_EQ(unit->GetObserver(2), nullptr);
}

TEST_F(PoiObjectSightTest, AnAllysUnitShowsTheObjectToItsOwnerAndWhoSharesHisSight) {
    ObjectWorld w(true);
    m_Services.m_Shared.insert({2, 3});
    TestObject* target = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
    TestObject* scout = w.Add(enumPoiUnit, 2, 120.0f, 100.0f);
    scout->m_fView = 30.0f;
    const std::vector<IWorldPoi*> viewers = {scout};
    const std::vector<CPoiObjectViewerGroup> groups = CWorldDesc::GroupViewers(*w.world, viewers);
    target->UpdateWhoSees(1.5f, groups);
    EXPECT_EQ(SeenBy(*target, 4), (std::vector<bool>{true, true, true, false}));

    // Out of range: only the owner keeps sight; the others record losing it.
    scout->SetPosition(200.0f, 100.0f);
    target->UpdateWhoSees(1.6f, CWorldDesc::GroupViewers(*w.world, viewers));
    EXPECT_EQ(SeenBy(*target, 4), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(target->GetObserver(3)->GetState().m_tLostSight, 1.6f);
}

// A viewer sees what lies less than its range beyond 4.5 units, by the
// world's distance: just inside and just outside that rim, at several ranges
// and bearings, and over a wrapping seam.
TEST_F(PoiObjectSightTest, SightEndsExactlyWhereTheWorldsDistanceSays) {
    for (const bool wrap : {false, true}) {
        ObjectWorld w(true, 0, 2, 400, wrap);
        const float cx = wrap ? 5.0f : 200.0f;
        TestObject* scout = w.Add(enumPoiUnit, 2, cx, 200.0f);
        const std::vector<IWorldPoi*> viewers = {scout};
        int inside = 0;
        int outside = 0;
        for (const float range : {10.0f, 30.0f, 57.3f}) {
            scout->m_fView = range;
            const CPoiObjectViewers filed(CWorldDesc::GroupViewers(*w.world, viewers), &w.settings);
            for (const float bearing : {0.0f, 0.4f, 0.8f, 2.5f, 3.9f})
                for (const float beyond : {-1.3f, -0.7f, -0.02f, -0.0005f, 0.0f, 0.0005f, 0.02f, 0.7f, 1.3f}) {
                    const float d = range + 4.5f + beyond;
                    float x = cx + d * std::cos(bearing);
                    if (wrap && x < 0.0f) x += 400.0f;
                    const float y = 200.0f + d * std::sin(bearing);
                    TestObject* target = w.Add(enumPoiCity, 1, x, y);
                    target->UpdateWhoSees(1.5f, filed);
                    const bool expected = w.world->GetDistance(cx, 200.0f, x, y) - 4.5f < range;
                    (expected ? inside : outside)++;
                    ASSERT_EQ(target->IsSeenBy(2), expected)
                        << wrap << " range " << range << " bearing " << bearing << " beyond " << beyond;
                }
        }
        EXPECT_GT(inside, 40);
        EXPECT_GT(outside, 40);
    }
}

// The pass files viewers by square of the world; who sees what must not
// depend on it, on the seams of a wrapping world or off the edges of another.
TEST_F(PoiObjectSightTest, FilingViewersBySquareChangesNoOneSight) {
    for (const bool wrap : {false, true}) {
        ObjectWorld w(true, 0, 4, 1000, wrap);
        qel::SRand(7);
        auto coordinate = [] { return static_cast<float>(qel::Rand() % 1040) - 20.0f; };
        std::vector<IWorldPoi*> viewers;
        std::vector<TestObject*> targets;
        for (int i = 0; i < 300; ++i) {
            const float x = coordinate();  // drawn before y on every compiler
            TestObject* o = w.Add(enumPoiUnit, 1 + i % 4, x, coordinate());
            o->m_fView = static_cast<float>(5 + qel::Rand() % 150);
            o->m_bUnboundedReach = i % 50 == 0;
            viewers.push_back(o);
            targets.push_back(o);
        }
        for (int i = 0; i < 8; ++i)  // along the seams and corners
            targets.push_back(w.Add(enumPoiCity, 0, i % 2 ? 999.5f : 0.5f, i < 4 ? 0.2f : 998.0f + static_cast<float>(i)));
        const std::vector<CPoiObjectViewerGroup> groups = CWorldDesc::GroupViewers(*w.world, viewers);
        const CPoiObjectViewers filed(groups, &w.settings);
        const CPoiObjectViewers unfiled(groups);
        int seen = 0;
        for (TestObject* target : targets) {
            target->UpdateWhoSees(1.5f, filed);
            const std::vector<bool> byFiling = SeenBy(*target, 4);
            target->UpdateWhoSees(1.6f, unfiled);
            ASSERT_EQ(byFiling, SeenBy(*target, 4)) << wrap << " at " << target->GetMapPosition().x << ", "
                                                  << target->GetMapPosition().y;
            seen += static_cast<int>(std::count(byFiling.begin(), byFiling.end(), true));
        }
        EXPECT_GT(seen, static_cast<int>(targets.size()) + 100) << "the case should have foreign sightings";
    }
}

// A group's circle reaches 50 units past its members' view ranges. A viewer
// whose range against others passes that sees only what the circle holds;
// the others see what their range holds, wherever their group lies.
TEST_F(PoiObjectSightTest, AGroupsCircleBoundsOnlyAViewerThatSeesPastIt) {
    for (const bool radar : {false, true}) {
        ObjectWorld w(true, 0, 3, 1000, true);
        TestObject* watcher = w.Add(enumPoiCity, 2, 995.0f, 500.0f);
        watcher->m_fView = 20.0f;
        watcher->m_fFarRange = radar ? 120.0f : 0.0f;
        // In the watcher's group, over the seam: the circle's radius becomes 45 + 10 + 50.
        TestObject* scout = w.Add(enumPoiUnit, 3, 40.0f, 500.0f);
        scout->m_fView = 10.0f;
        // Unowned, so not viewers that would widen the circle.
        TestObject* inCircle = w.Add(enumPoiUnit, 0, 995.0f, 560.0f);
        TestObject* pastCircle = w.Add(enumPoiUnit, 0, 995.0f, 390.0f);
        TestObject* scouted = w.Add(enumPoiUnit, 0, 50.0f, 500.0f);
        w.world->SetCurrentTime(1.5f);
        w.world->CalculateWhoCanSeeEachPoi();
        EXPECT_EQ(inCircle->IsSeenBy(2), radar);
        EXPECT_FALSE(pastCircle->IsSeenBy(2));
        EXPECT_TRUE(scouted->IsSeenBy(3));
    }
}

// The sight step keeps the world's list of objects from pass to pass: an
// object added between passes must count at once, and one taken away (and
// deleted) must no longer be read.
TEST_F(PoiObjectSightTest, TheSightStepFollowsObjectsAddedAndTakenAwayBetweenPasses) {
    ObjectWorld w(true);
    TestObject* city = w.Add(enumPoiCity, 1, 100.0f, 100.0f);
    city->m_fView = 30.0f;
    auto pass = [&](float time) {
        w.world->SetCurrentTime(time);
        w.world->CalculateWhoCanSeeEachPoi();
    };
    pass(1.1f);
    EXPECT_EQ(SeenBy(*city, 3), (std::vector<bool>{true, false, false}));

    TestObject* scout = w.Add(enumPoiUnit, 2, 120.0f, 100.0f);
    ASSERT_NE(scout, nullptr);
    scout->m_fView = 30.0f;
    pass(1.2f);
    EXPECT_EQ(SeenBy(*city, 3), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(SeenBy(*scout, 3), (std::vector<bool>{true, true, false}));

    w.world->RemoveObject(scout->GetId());  // deletes it
    pass(1.3f);
    EXPECT_EQ(SeenBy(*city, 3), (std::vector<bool>{true, false, false}));

    TestObject* other = w.Add(enumPoiUnit, 3, 100.0f, 80.0f);
    ASSERT_NE(other, nullptr);
    other->m_fView = 30.0f;
    pass(1.4f);
    EXPECT_EQ(SeenBy(*city, 3), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(SeenBy(*other, 3), (std::vector<bool>{true, false, true}));
}

// Each object's events for each player, as (kind, time) in order.
using EventTrail = std::vector<std::pair<int, float>>;
std::vector<EventTrail> TrailsOf(const CPoiObject& object, int players) {
    std::vector<EventTrail> trails(static_cast<size_t>(players) + 1);
    for (int p = 0; p <= players; ++p)
        if (const CPoiObserver* observer = object.GetObserver(p))
            for (const auto& block : observer->GetBlocks())
                for (const CGameEventRef& event : block->m_lstEvents)
                    trails[static_cast<size_t>(p)].emplace_back(static_cast<int>(event->GetKind()), event->m_fTime);
    return trails;
}

// Twin worlds, one through the world's sight step (groups found by square,
// viewers filed by square), the other through the plain rule (each viewer
// joins the first group within 100 units, every member a candidate): every
// object's events for every player must be the same, tic by tic, while the
// units move, leave and enter sight, and some players hold observers they
// never saw through.
TEST_F(PoiObjectSightTest, TheSightStepRecordsWhatThePlainRuleRecords) {
    for (const bool wrap : {false, true}) {
        ObjectWorld fast(true, 0, 6, 1000, wrap);
        ObjectWorld plain(true, 0, 6, 1000, wrap);
        std::vector<std::pair<TestObject*, TestObject*>> twins;
        qel::SRand(17);
        for (int i = 0; i < 250; ++i) {
            const int kind = i % 10 == 0 ? enumPoiCity : enumPoiUnit;
            const float x = static_cast<float>(qel::Rand() % 1000);
            const float y = static_cast<float>(qel::Rand() % 1000);
            const float view = static_cast<float>(10 + qel::Rand() % 60);
            TestObject* a = fast.Add(kind, i % 7, x, y);
            TestObject* b = plain.Add(kind, i % 7, x, y);
            a->m_fView = b->m_fView = view;
            if (i % 13 == 0)  // an observer that no sight made
                for (TestObject* o : {a, b}) o->GetOrAddObserver(1 + i % 6);
            twins.emplace_back(a, b);
        }
        for (int tic = 0; tic < 40; ++tic) {
            const float time = 1.0f + static_cast<float>(tic) * 0.01f + 0.009f;
            for (auto& [a, b] : twins) {
                if (a->GetKind() != enumPoiUnit) continue;
                const float step = static_cast<float>(static_cast<int>(qel::Rand() % 21) - 10);
                const SMapPoint p = a->GetMapPosition();
                const float x = std::clamp(p.x + step, 0.0f, 999.0f);
                const float y = std::clamp(p.y - step * 0.5f, 0.0f, 999.0f);
                a->SetPosition(x, y);
                b->SetPosition(x, y);
            }
            fast.world->SetCurrentTime(time);
            plain.world->SetCurrentTime(time);
            fast.world->CalculateWhoCanSeeEachPoi();
            std::vector<IWorldPoi*> viewers;
            for (auto& twin : twins)
                if (twin.second->GetOwner() != 0) viewers.push_back(twin.second);
            std::vector<CPoiObjectViewerGroup> groups;
            for (IWorldPoi* viewer : viewers) {
                SMapPoint p{0.0f, 0.0f};
                viewer->GetPosition(p.x, p.y);
                const CPoiObjectViewer member{viewer, p.x, p.y, viewer->GetSightReach(), viewer->GetOwner()};
                auto near = std::find_if(groups.begin(), groups.end(), [&](const CPoiObjectViewerGroup& g) {
                    return plain.world->GetDistance(g.m_fX, g.m_fY, p.x, p.y) < 100.0f;
                });
                if (near == groups.end()) {
                    groups.push_back({p.x, p.y, viewer->GetMaxViewRange() + 50.0f, {member}});
                    continue;
                }
                const float d = plain.world->GetDistance(near->m_fX, near->m_fY, p.x, p.y);
                near->m_fRadius = std::max(near->m_fRadius, d + viewer->GetMaxViewRange() + 50.0f);
                near->m_Members.push_back(member);
            }
            const CPoiObjectViewers unfiled(groups);
            for (auto& twin : twins) twin.second->UpdateWhoSees(time, unfiled);
            for (auto& [a, b] : twins) ASSERT_EQ(TrailsOf(*a, 6), TrailsOf(*b, 6)) << wrap << " tic " << tic;
        }
        size_t events = 0;
        for (auto& twin : twins)
            for (const EventTrail& trail : TrailsOf(*twin.first, 6)) events += trail.size();
        EXPECT_GT(events, 2000u) << "the case should see objects come and go";
    }
}

// A viewer whose range is shorter against cities than against units, and
// that sees nothing of others' while it stands landed.
class PickyViewer : public TestObject {
public:
    using TestObject::TestObject;
    float GetRangeAgainst(CPoiObject& object) override {
        return object.GetKind() == enumPoiCity ? m_fView * 0.5f : TestObject::GetRangeAgainst(object);
    }
    bool IsLandedAirUnit() const override { return m_bLanded; }
};

// Who sees each object after the world's sight step, against the rule
// written out viewer by viewer: a player sees what he owns, what one of his
// viewers has within its reach, its group's circle and its range, and what
// those he shares sight with see; on flat and wrapping maps, tic by tic,
// with viewers whose range depends on the object and that land and take off.
TEST_F(PoiObjectSightTest, TheSightStepSeesWhatEachViewerSees) {
    constexpr int kPlayers = 6;
    m_Services.m_Shared.insert({{2, 3}, {4, 1}, {5, 6}});
    for (const bool wrap : {false, true}) {
        ObjectWorld w(true, 0, kPlayers, 1000, wrap);
        std::vector<TestObject*> objects;
        std::vector<PickyViewer*> picky;
        qel::SRand(23);
        for (int i = 0; i < 300; ++i) {
            const int kind = i % 12 == 0 ? enumPoiCity : enumPoiUnit;
            const float x = static_cast<float>(qel::Rand() % 1000);
            const float y = static_cast<float>(qel::Rand() % 1000);
            const int owner = i % (kPlayers + 1);
            TestObject* o = nullptr;
            if (i % 5 == 1)
                o = picky.emplace_back(w.Add<PickyViewer>(kind, owner, x, y));
            else
                o = w.Add(kind, owner, x, y);
            o->m_fView = static_cast<float>(10 + qel::Rand() % 70);
            o->m_bUnboundedReach = i % 97 == 0;
            objects.push_back(o);
        }
        int foreign = 0;
        for (int tic = 0; tic < 25; ++tic) {
            for (size_t k = 0; k < picky.size(); ++k) picky[k]->m_bLanded = (static_cast<int>(k) + tic) % 3 == 0;
            for (TestObject* o : objects) {
                if (o->GetKind() != enumPoiUnit) continue;
                const SMapPoint p = o->GetMapPosition();
                const float step = static_cast<float>(static_cast<int>(qel::Rand() % 31) - 15) * 0.7f;
                float x = p.x + step;
                float y = p.y - step * 0.6f;
                if (wrap) {
                    x = x < 0.0f ? x + 1000.0f : x >= 1000.0f ? x - 1000.0f : x;
                    y = y < 0.0f ? y + 1000.0f : y >= 1000.0f ? y - 1000.0f : y;
                } else {
                    x = std::clamp(x, 0.0f, 999.0f);
                    y = std::clamp(y, 0.0f, 999.0f);
                }
                o->SetPosition(x, y);
            }
            const float time = 1.0f + static_cast<float>(tic) * 0.01f + 0.009f;
            w.world->SetCurrentTime(time);
            w.world->CalculateWhoCanSeeEachPoi();
            foreign += CheckSightAsEachViewerSees(w, objects, kPlayers, (wrap ? "wrap tic " : "flat tic ") + std::to_string(tic));
            if (HasFailure()) return;
        }
        EXPECT_GT(foreign, 2000) << "the case should have foreign sightings";
    }
}

// Of an owner's viewers within reach only the first is asked its range
// while it shows the object: one that falls short must leave the next asked,
// past the eight tested at a time too.
TEST_F(PoiObjectSightTest, AViewerShortOfTheObjectLeavesItsOwnersNextOneAsked) {
    for (const bool wide : {true, false}) {
        for (const int shortOnes : {1, 9}) {
            for (const bool sighted : {true, false}) {
                CPoiObjectViewers::SetWideTests(wide);
                ObjectWorld w(true, 0, 3, 400);
                TestObject* city = w.Add(enumPoiCity, 1, 200.0f, 200.0f);
                city->m_fView = 10.0f;
                for (int i = 0; i < shortOnes; ++i)  // within reach, at half of it against cities
                    w.Add<PickyViewer>(enumPoiUnit, 2, 190.0f + static_cast<float>(i), 222.0f)->m_fView = 30.0f;
                w.Add(enumPoiUnit, 2, sighted ? 205.0f : 260.0f, 190.0f)->m_fView = 30.0f;
                w.Add(enumPoiUnit, 3, 206.0f, 214.0f)->m_fView = 30.0f;
                w.world->CalculateWhoCanSeeEachPoi();
                ASSERT_TRUE(w.world->GetWhoSeesViewers().HasKeptLists());
                EXPECT_EQ(city->IsSeenBy(2), sighted) << wide << " " << shortOnes;
                EXPECT_TRUE(city->IsSeenBy(3)) << wide << " " << shortOnes;
            }
        }
    }
    CPoiObjectViewers::SetWideTests(true);
}

// Each object's candidate viewers are kept from tic to tic while nothing
// drifts past the lists' margin: units creep, now and then one jumps, units
// join and leave, change owner or range, and aircraft land and take off;
// who sees what must stay what the rule gives each tic, over the seams too.
TEST_F(PoiObjectSightTest, KeptCandidatesFollowDriftJumpsArrivalsAndDepartures) {
    constexpr int kPlayers = 5;
    m_Services.m_Shared.insert({2, 3});
    for (const bool wrap : {false, true}) {
        ObjectWorld w(true, 0, kPlayers, 600, wrap);
        std::vector<TestObject*> objects;
        std::vector<PickyViewer*> picky;
        qel::SRand(41);
        auto add = [&](int i, float x, float y) {
            const int kind = i % 11 == 0 ? enumPoiCity : enumPoiUnit;
            TestObject* o = nullptr;
            if (i % 4 == 1)
                o = picky.emplace_back(w.Add<PickyViewer>(kind, i % (kPlayers + 1), x, y));
            else
                o = w.Add(kind, i % (kPlayers + 1), x, y);
            o->m_fView = static_cast<float>(10 + qel::Rand() % 40);
            objects.push_back(o);
        };
        for (int i = 0; i < 250; ++i) {
            const float x = static_cast<float>(qel::Rand() % 600);
            const float y = static_cast<float>(qel::Rand() % 600);
            add(i, x, y);
        }
        auto place = [&](TestObject* o, float x, float y) {
            if (wrap) {
                x = x < 0.0f ? x + 600.0f : x >= 600.0f ? x - 600.0f : x;
                y = y < 0.0f ? y + 600.0f : y >= 600.0f ? y - 600.0f : y;
            }
            o->SetPosition(std::clamp(x, 0.0f, 599.9f), std::clamp(y, 0.0f, 599.9f));
        };
        int foreign = 0;
        int kept = 0;
        int grouped = 0;
        for (int tic = 0; tic < 40; ++tic) {
            for (TestObject* o : objects) {
                if (o->GetKind() != enumPoiUnit || o->IsRemoved()) continue;
                const SMapPoint p = o->GetMapPosition();
                const float x = p.x + static_cast<float>(static_cast<int>(qel::Rand() % 9) - 4) * 0.1f;
                place(o, x, p.y + static_cast<float>(static_cast<int>(qel::Rand() % 9) - 4) * 0.1f);
            }
            TestObject* some = objects[static_cast<size_t>(qel::Rand() % objects.size())];
            if (tic % 9 == 4) {  // a jump past the margin
                const SMapPoint p = some->GetMapPosition();
                place(some, p.x + 37.0f, p.y - 11.0f);
            } else if (tic % 9 == 6) {
                some->SetOwner(1 + (some->GetOwner() + 1) % kPlayers);
            } else if (tic % 9 == 7) {
                some->m_fView += 6.0f;
            } else if (tic % 9 == 2) {  // one leaves, another arrives beside a unit
                some->SetRemoved(true);
                const SMapPoint p = objects[static_cast<size_t>(tic)]->GetMapPosition();
                add(static_cast<int>(objects.size()), p.x + 20.0f, p.y);
            } else if (tic % 9 == 0 && some->GetKind() == enumPoiUnit && !some->IsRemoved()) {
                // Far off the map for a tic: the groups decide, then one group again.
                const SMapPoint p = some->GetMapPosition();
                some->SetPosition(wrap ? p.x + 1200.0f : 3.0e5f, p.y);
            }
            for (size_t k = 0; k < picky.size(); ++k) picky[k]->m_bLanded = (static_cast<int>(k) + tic / 5) % 4 == 0;
            w.world->SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
            w.world->CalculateWhoCanSeeEachPoi();
            if (tic > 0 && w.world->GetWhoSeesViewers().HasKeptLists()) ++kept;
            if (w.world->GetWhoSeesViewers().GetGroups().size() > 1) ++grouped;
            foreign += CheckSightAsEachViewerSees(w, objects, kPlayers, (wrap ? "wrap tic " : "flat tic ") + std::to_string(tic));
            if (HasFailure()) return;
        }
        EXPECT_GT(foreign, 1000) << "the case should have foreign sightings";
        EXPECT_GT(kept, 10) << "the lists should be kept through quiet tics";
        EXPECT_GT(grouped, 0) << "a point far off the map should have the groups decide";
    }
}

// Units come and go every tic while some others creep: a unit made beside
// others, one deleted, one made and another deleted in the same tic (its
// memory may go to the new one), a city taken away. They are filed into the
// kept lists rather than all lists made again, and who sees what must stay
// what the rule gives each tic: one that came sees and is seen at once, one
// that went shows nothing any more.
TEST_F(PoiObjectSightTest, KeptListsTakeInUnitsThatComeAndGo) {
    constexpr int kPlayers = 4;
    for (const bool wrap : {false, true}) {
        ObjectWorld w(true, 0, kPlayers, 500, wrap);
        std::vector<TestObject*> objects;
        qel::SRand(53);
        auto add = [&](int kind, int owner, float x, float y) {
            if (wrap) {
                x = x < 0.0f ? x + 500.0f : x >= 500.0f ? x - 500.0f : x;
                y = y < 0.0f ? y + 500.0f : y >= 500.0f ? y - 500.0f : y;
            }
            TestObject* o = w.Add(kind, owner, std::clamp(x, 0.0f, 499.9f), std::clamp(y, 0.0f, 499.9f));
            ASSERT_NE(o, nullptr);
            o->m_fView = static_cast<float>(8 + qel::Rand() % 25);
            objects.push_back(o);
        };
        for (int i = 0; i < 160; ++i) {
            const float x = static_cast<float>(qel::Rand() % 500);
            add(i % 10 == 0 ? enumPoiCity : enumPoiUnit, 1 + i % kPlayers, x, static_cast<float>(qel::Rand() % 500));
        }
        auto removeAt = [&](size_t k) {
            const int id = objects[k]->GetId();
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(k));
            w.world->RemoveObject(id);
        };
        int foreign = 0;
        w.world->SetCurrentTime(1.009f);
        w.world->CalculateWhoCanSeeEachPoi();
        const uint64_t madeBefore = w.world->GetWhoSeesViewers().KeptListsMade();
        for (int tic = 1; tic < 80; ++tic) {
            // A third creep; the rest stand, so their finds stand from tic to tic.
            for (TestObject* o : objects) {
                if (o->GetKind() != enumPoiUnit || o->GetId() % 3 != 0) continue;
                const SMapPoint p = o->GetMapPosition();
                const float x = p.x + static_cast<float>(static_cast<int>(qel::Rand() % 5) - 2) * 0.05f;
                o->SetPosition(x, p.y + static_cast<float>(static_cast<int>(qel::Rand() % 5) - 2) * 0.05f);
            }
            const size_t some = static_cast<size_t>(qel::Rand()) % objects.size();
            const SMapPoint near = objects[some]->GetMapPosition();
            const int owner = 1 + (objects[some]->GetOwner() % kPlayers);  // another player's, in sight
            switch (tic % 4) {
                case 0:
                    add(enumPoiUnit, owner, near.x + 6.0f, near.y - 3.0f);
                    break;
                case 1:
                    removeAt(some);
                    break;
                case 2:
                    removeAt(some);
                    add(enumPoiUnit, owner, near.x, near.y + 5.0f);
                    add(enumPoiUnit, 1 + owner % kPlayers, near.x - 4.0f, near.y);
                    break;
                default:
                    for (size_t k = 0; k < objects.size(); ++k)
                        if (objects[k]->GetKind() == enumPoiCity && (tic / 4) % 3 == 0) {
                            removeAt(k);
                            break;
                        }
            }
            if (HasFailure()) return;
            w.world->SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
            w.world->CalculateWhoCanSeeEachPoi();
            ASSERT_TRUE(w.world->GetWhoSeesViewers().HasKeptLists()) << tic;
            foreign += CheckSightAsEachViewerSees(w, objects, kPlayers, (wrap ? "wrap tic " : "flat tic ") + std::to_string(tic));
            if (HasFailure()) return;
        }
        EXPECT_GT(foreign, 1000) << "the case should have foreign sightings";
        // Only a list that fills up has them all made again.
        EXPECT_LT(w.world->GetWhoSeesViewers().KeptListsMade() - madeBefore, 8u) << "comers and goers should be filed";
    }
}

// Units in sight of others change in place each tic: one is flagged removed
// and deleted a tic later, one passes to another player, one to no one and
// back, one sees farther or shorter. Who sees what must stay what the rule
// gives, and the lists are kept through it all: such a unit leaves the lists
// it was in and is filed anew where it stands, and an object that changed
// hands gets its list made again.
TEST_F(PoiObjectSightTest, KeptListsFileUnitsThatChangeOwnerReachOrViewingInPlace) {
    constexpr int kPlayers = 4;
    for (const bool wrap : {false, true}) {
        ObjectWorld w(true, 0, kPlayers, 400, wrap);
        std::vector<TestObject*> objects;
        qel::SRand(61);
        for (int i = 0; i < 160; ++i) {
            const float x = static_cast<float>(qel::Rand() % 400);
            TestObject* o = w.Add(i % 10 == 0 ? enumPoiCity : enumPoiUnit, 1 + i % kPlayers, x,
                                  static_cast<float>(qel::Rand() % 400));
            ASSERT_NE(o, nullptr);
            o->m_fView = static_cast<float>(8 + qel::Rand() % 25);
            objects.push_back(o);
        }
        w.world->SetCurrentTime(1.009f);
        w.world->CalculateWhoCanSeeEachPoi();
        const uint64_t madeBefore = w.world->GetWhoSeesViewers().KeptListsMade();
        int foreign = 0;
        TestObject* flagged = nullptr;
        TestObject* ownerless = nullptr;
        for (int tic = 1; tic < 90; ++tic) {
            // The removed one of the last tic goes; removed objects are out of the rule's count.
            if (flagged) {
                objects.erase(std::find(objects.begin(), objects.end(), flagged));
                w.world->RemoveObject(flagged->GetId());
                flagged = nullptr;
            }
            TestObject* some = objects[static_cast<size_t>(qel::Rand()) % objects.size()];
            switch (tic % 5) {
                case 0:
                    flagged = some;
                    some->SetRemoved(true);
                    break;
                case 1:
                    some->SetOwner(1 + some->GetOwner() % kPlayers);
                    break;
                case 2:
                    if (ownerless) {
                        ownerless->SetOwner(1 + tic % kPlayers);
                        ownerless = nullptr;
                    } else if (some->GetOwner() != 0) {
                        ownerless = some;
                        some->SetOwner(0);
                    }
                    break;
                case 3:
                    some->m_fView = some->m_fView > 20.0f ? 9.0f : 31.0f;
                    break;
                default:
                    break;  // nothing changes: the finds stand
            }
            w.world->SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
            w.world->CalculateWhoCanSeeEachPoi();
            ASSERT_TRUE(w.world->GetWhoSeesViewers().HasKeptLists()) << tic;
            foreign += CheckSightAsEachViewerSees(w, objects, kPlayers, (wrap ? "wrap tic " : "flat tic ") + std::to_string(tic));
            if (HasFailure()) return;
        }
        EXPECT_GT(foreign, 1000) << "the case should have foreign sightings";
        EXPECT_LT(w.world->GetWhoSeesViewers().KeptListsMade() - madeBefore, 4u) << "changed units should be filed in place";
    }
}

// Units walk steadily at their own speeds past others that stand still, so
// each tic a few drift past the margin while the rest stay: the lists are
// kept for those few alone (and made again whole when one fills up). Who
// sees what must stay what the rule gives each tic, with the tests made
// eight at a time or one by one. A mountain halfway (an object of the pass
// that is never registered) sets the pass's objects one place off the
// registered ones from there on.
TEST_F(PoiObjectSightTest, KeptListsFollowUnitsThatDriftOneByOne) {
    constexpr int kPlayers = 4;
    for (const bool wrap : {false, true})
        for (const bool wide : {true, false}) {
            CPoiObjectViewers::SetWideTests(wide);
            ObjectWorld w(true, 0, kPlayers, 500, wrap);
            std::vector<TestObject*> objects;
            std::vector<SMapPoint> steps;
            qel::SRand(73);
            for (int i = 0; i < 150; ++i) {
                const float x = static_cast<float>(qel::Rand() % 500);
                const float y = static_cast<float>(qel::Rand() % 500);
                TestObject* o = w.Add(i % 9 == 0 ? enumPoiCity : enumPoiUnit, 1 + i % kPlayers, x, y);
                o->m_fView = static_cast<float>(8 + qel::Rand() % 23);
                objects.push_back(o);
                // A third stand still; the others walk at 0.02 .. 0.12 a tic.
                const float speed = i % 3 == 0 ? 0.0f : 0.02f + static_cast<float>(qel::Rand() % 11) * 0.01f;
                const float angle = static_cast<float>(qel::Rand() % 628) * 0.01f;
                steps.push_back({speed * std::cos(angle), speed * std::sin(angle)});
                if (i == 75) {
                    ASSERT_NE(w.Add(enumPoiMountain, 0, x, y), nullptr);
                }
            }
            int foreign = 0;
            int kept = 0;
            for (int tic = 0; tic < 200; ++tic) {
                foreign += DriftTic(w, objects, steps, 500.0f, wrap, true, kPlayers, tic, kept,
                                    std::string(wrap ? "wrap" : "flat") + (wide ? " wide" : " narrow"));
                if (HasFailure()) break;
            }
            EXPECT_GT(foreign, 10000) << "the case should have foreign sightings";
            EXPECT_GT(kept, 150) << "the lists should be kept while units drift";
        }
    CPoiObjectViewers::SetWideTests(true);
}

// Crowds march at one speed each, so a crowd drifts past the margin in one
// tic while the rest stand or keep within it; one crowd turns back now and
// then. Who sees what must stay what the rule gives, across the edges of a
// wrapping world too.
TEST_F(PoiObjectSightTest, KeptListsFollowCrowdsThatDriftTogether) {
    constexpr int kPlayers = 4;
    for (const bool wrap : {false, true})
        for (const bool wide : {true, false}) {
            CPoiObjectViewers::SetWideTests(wide);
            ObjectWorld w(true, 0, kPlayers, 400, wrap);
            std::vector<TestObject*> objects;
            std::vector<SMapPoint> steps;
            qel::SRand(29);
            // Crowd 0 stands; crowds 1 .. 3 march their own way at their own speed.
            const SMapPoint crowdStep[4] = {{0.0f, 0.0f}, {0.61f, 0.2f}, {-0.3f, 0.83f}, {-0.47f, -0.47f}};
            for (int i = 0; i < 320; ++i) {
                const int crowd = i % 9 == 0 ? 0 : i % 4;
                const float x = static_cast<float>(qel::Rand() % 400);
                const float y = static_cast<float>(qel::Rand() % 400);
                TestObject* o = w.Add(crowd == 0 && i % 2 == 0 ? enumPoiCity : enumPoiUnit, 1 + i % kPlayers, x, y);
                o->m_fView = static_cast<float>(6 + qel::Rand() % 30);
                objects.push_back(o);
                steps.push_back(crowdStep[crowd]);
            }
            int foreign = 0;
            int kept = 0;
            for (int tic = 0; tic < 60; ++tic) {
                if (tic % 13 == 12)
                    for (size_t i = 3; i < steps.size(); i += 4) steps[i] = {-steps[i].x, -steps[i].y};
                foreign += DriftTic(w, objects, steps, 400.0f, wrap, false, kPlayers, tic, kept,
                                    std::string(wrap ? "wrap" : "flat") + (wide ? " wide" : " narrow"));
                if (HasFailure()) break;
            }
            EXPECT_GT(foreign, 1000) << "the case should have foreign sightings";
            EXPECT_GT(kept, 50) << "the lists should be kept while crowds drift";
        }
    CPoiObjectViewers::SetWideTests(true);
}

// Units walk for many tics while their lists are kept, read in place each
// tic; then a sight past the whole world stops the lists and every member
// is filed afresh from what the passes read in place, and again after the
// wide sight ends. Filing from stale members shows objects where they were.
TEST_F(PoiObjectSightTest, MembersFiledAfreshAfterKeptTicsAreWhereTheyWalkedTo) {
    constexpr int kPlayers = 3;
    ObjectWorld w(true, 0, kPlayers, 300);
    std::vector<TestObject*> objects;
    qel::SRand(17);
    for (int i = 0; i < 80; ++i) {
        const float x = static_cast<float>(50 + qel::Rand() % 200);  // drawn before y on every compiler
        TestObject* o = w.Add(enumPoiUnit, 1 + i % kPlayers, x, static_cast<float>(50 + qel::Rand() % 200));
        o->m_fView = static_cast<float>(6 + qel::Rand() % 10);
        objects.push_back(o);
    }
    int kept = 0;
    for (int tic = 0; tic < 60; ++tic) {
        for (size_t i = 0; i < objects.size(); ++i) {
            const SMapPoint p = objects[i]->GetMapPosition();
            const float step = i % 2 == 0 ? 0.4f : -0.4f;
            objects[i]->SetPosition(p.x + step, p.y + (i % 3 == 0 ? step : 0.0f));
        }
        const bool wideSight = tic == 30 || tic == 45;
        objects[7]->m_fView = wideSight ? 2000.0f : 9.0f;
        w.world->SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
        w.world->CalculateWhoCanSeeEachPoi();
        const bool hasLists = w.world->GetWhoSeesViewers().HasKeptLists();
        if (wideSight) {
            EXPECT_FALSE(hasLists) << tic;
        }
        if (hasLists) ++kept;
        CheckSightAsEachViewerSees(w, objects, kPlayers, "tic " + std::to_string(tic));
        if (HasFailure()) return;
    }
    EXPECT_GT(kept, 40) << "the lists should be kept between the wide sights";
}

// A world large enough for the step to share its work between threads, run
// with kept lists through creeping, jumps past the margin, owner changes,
// arrivals and departures: every object's events for every player must be
// the same on one thread as on four, and with the lists' tests made eight
// members at a time or one by one.
TEST_F(PoiObjectSightTest, KeptListsGiveTheSameEventsOnOneThreadOrManyInEitherForm) {
    constexpr int kPlayers = 7;
    m_Services.m_Shared.insert({3, 4});
    struct SRun {
        int threads;
        bool wide;
    };
    for (const bool wrap : {false, true}) {
        std::vector<std::vector<EventTrail>> first;
        for (const SRun run : {SRun{1, true}, SRun{4, true}, SRun{1, false}}) {
            qel::SetParallelThreadCount(run.threads);
            CPoiObjectViewers::SetWideTests(run.wide);
            ObjectWorld w(true, 0, kPlayers, 800, wrap);
            std::vector<TestObject*> objects;
            qel::SRand(59);
            auto add = [&](float x, float y) {
                const int i = static_cast<int>(objects.size());
                TestObject* o = w.Add(i % 13 == 0 ? enumPoiCity : enumPoiUnit, i % (kPlayers + 1), x, y);
                o->m_fView = static_cast<float>(8 + qel::Rand() % 45);
                objects.push_back(o);
            };
            for (int i = 0; i < 1400; ++i) {
                const float x = static_cast<float>(qel::Rand() % 800);  // drawn before y on every compiler
                add(x, static_cast<float>(qel::Rand() % 800));
            }
            auto place = [&](TestObject* o, float x, float y) {
                if (wrap) {
                    x = x < 0.0f ? x + 800.0f : x >= 800.0f ? x - 800.0f : x;
                    y = y < 0.0f ? y + 800.0f : y >= 800.0f ? y - 800.0f : y;
                }
                o->SetPosition(std::clamp(x, 0.0f, 799.9f), std::clamp(y, 0.0f, 799.9f));
            };
            int kept = 0;
            for (int tic = 0; tic < 30; ++tic) {
                for (TestObject* o : objects) {
                    if (o->GetKind() != enumPoiUnit || o->IsRemoved()) continue;
                    const SMapPoint p = o->GetMapPosition();
                    const float x = p.x + static_cast<float>(static_cast<int>(qel::Rand() % 7) - 3) * 0.15f;
                    place(o, x, p.y + static_cast<float>(static_cast<int>(qel::Rand() % 7) - 3) * 0.15f);
                }
                TestObject* some = objects[static_cast<size_t>(qel::Rand() % objects.size())];
                if (tic % 7 == 3) {
                    const SMapPoint p = some->GetMapPosition();
                    place(some, p.x - 29.0f, p.y + 17.0f);
                } else if (tic % 7 == 5) {
                    some->SetOwner(1 + some->GetOwner() % kPlayers);
                } else if (tic % 7 == 1) {
                    some->SetRemoved(true);
                    const SMapPoint p = objects[static_cast<size_t>(tic) * 11]->GetMapPosition();
                    add(p.x + 15.0f, p.y - 6.0f);
                }
                w.world->SetCurrentTime(1.0f + static_cast<float>(tic) * 0.01f + 0.009f);
                w.world->CalculateWhoCanSeeEachPoi();
                if (tic > 0 && w.world->GetWhoSeesViewers().HasKeptLists()) ++kept;
            }
            EXPECT_GT(kept, 10) << "the lists should be kept through quiet tics";
            std::vector<EventTrail> trails;
            for (TestObject* o : objects)
                for (EventTrail& trail : TrailsOf(*o, kPlayers)) trails.push_back(std::move(trail));
            if (first.empty()) {
                size_t events = 0;
                for (const EventTrail& trail : trails) events += trail.size();
                EXPECT_GT(events, 5000u) << "the case should see objects come and go";
                first.push_back(std::move(trails));
            } else {
                EXPECT_TRUE(trails == first.front()) << "wrap " << wrap << " threads " << run.threads << " wide " << run.wide;
            }
        }
    }
    qel::SetParallelThreadCount(0);
    CPoiObjectViewers::SetWideTests(true);
}

TEST_F(PoiObjectSightTest, SightMarksFillCirclesForTheOwnerAndWhoSharesSight) {
    ObjectWorld w(true);
    m_Services.m_Shared.insert({1, 2});
    TestObject* unit = w.Add(enumPoiUnit, 1, 40.0f, 40.0f);
    unit->m_fView = 8.0f;
    CBitGrid discovered;
    discovered.Create(100, 100, 0);
    unit->MarkDiscoveredForOwner(1, 0.0f, discovered);
    EXPECT_TRUE(discovered.GetCell(10, 12));   // 3 cells: (8 + 4) / 4
    EXPECT_FALSE(discovered.GetCell(10, 14));
    discovered.Fill(0);
    unit->MarkDiscoveredForOwner(2, 0.0f, discovered);
    EXPECT_FALSE(discovered.GetCell(10, 10));

    std::vector<std::pair<int32_t, int32_t>> fresh;
    unit->MarkDiscoveredForPlayer(2, discovered, &fresh);
    EXPECT_FALSE(fresh.empty());
    EXPECT_TRUE(discovered.GetCell(10, 10));
    fresh.clear();
    unit->MarkDiscoveredForPlayer(2, discovered, &fresh);
    EXPECT_TRUE(fresh.empty());

    CBoolMap sight;
    sight.Create(400, 400);
    unit->MarkSightForPlayer(3, sight);
    EXPECT_FALSE(sight.IsSet(40, 40));
    unit->MarkSightForPlayer(2, sight);
    EXPECT_TRUE(sight.IsSet(46, 40));

    // Carried in a unit, it has no sight of its own.
    TestObject* transport = w.Add(enumPoiUnit, 1, 40.0f, 40.0f);
    unit->EnterContainer(transport->GetId());
    EXPECT_FALSE(unit->HasOwnSight());
    EXPECT_FALSE(unit->CanSeePoint(41.0f, 40.0f, 0.0f));
}

TEST_F(PoiObjectSightTest, ReplayAppliesEachEventOnceAndRewindGivesTheBlockStart) {
    ObjectWorld w(false, 2);
    TestObject* object = w.Add(enumPoiCity, 0, 10.0f, 10.0f);
    CPoiObserver* observer = object->GetOrAddObserver(2);
    observer->AddEvent(MakeTestEvent(EGameEventKind::Visible, 3.1f, 5, 0, 0, 11.0f, 10.0f));
    observer->AddEvent(MakeTestEvent(EGameEventKind::Location, 3.4f, 0, 0, 0, 12.0f, 10.0f));
    observer->AddEvent(MakeTestEvent(EGameEventKind::Location, 4.2f, 0, 0, 0, 13.0f, 10.0f));
    observer->AddEvent(MakeTestEvent(EGameEventKind::Capture, 4.5f, 6));
    TestEvent::s_iObjectApplications = 0;

    object->AdvanceToTime(false, 4.3f);
    object->AdvanceToTime(false, 4.3f);
    EXPECT_EQ(TestEvent::s_iObjectApplications, 3);
    EXPECT_TRUE(object->IsShown());
    EXPECT_EQ(object->GetMapPosition().x, 13.0f);
    object->AdvanceToTime(false, 4.9f);
    EXPECT_EQ(TestEvent::s_iObjectApplications, 4);
    EXPECT_EQ(object->GetOwner(), 6);

    // Back to the start of turn 4: block 4's snapshot, owner 5 at x 12.
    object->AdvanceToTime(true, 4.0f);
    EXPECT_EQ(object->GetOwner(), 5);
    EXPECT_EQ(object->GetMapPosition().x, 12.0f);
    EXPECT_TRUE(object->IsShown());
    EXPECT_EQ(object->GetAppliedTime(), 4.0f);

    // A turn the player learnt nothing in has no block: its start is the
    // latest earlier block played on (owner 6 from 4.5, x 13 from 4.2).
    object->AdvanceToTime(true, 6.001f);
    EXPECT_EQ(object->GetOwner(), 6);
    EXPECT_EQ(object->GetMapPosition().x, 13.0f);
    EXPECT_TRUE(object->IsShown());
    // Before the first block he knew nothing of it.
    object->AdvanceToTime(true, 2.001f);
    EXPECT_EQ(object->GetOwner(), 0);
    EXPECT_FALSE(object->IsShown());
}

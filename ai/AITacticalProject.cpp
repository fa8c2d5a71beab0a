/*
 * Gathers desires into a tactical project, scores it in five ways and creates the strategies and
 * unit ideas to carry it out. Primary goals go in first, since each brings a target point from
 * which nearby resistance is measured. Evaluate then works out distances, resistance along the
 * pathway and the scores, and CreateStrategiesAndUnitActionIdeas picks own units against the same
 * forces. Each list of desires has a capability vector beside it that must grow with it. World
 * facts come through the brain's thought database, and the queries cope with having none.
 */
#include "ai/AITacticalProject.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIDesires.h"
#include "ai/AIGeo.h"
#include "ai/AIObjects.h"
#include "ai/AIPlayer.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalStrategy.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "core/PiecewiseLinearFunction.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"
#include "world/Geo.h"
#include "world/WorldDesc.h"
#include "world/WorldObjects.h"

namespace {

// Capability vector entries the speed estimate looks at.
constexpr int kProjectEntryCityCapture = 10;
constexpr int kEntryAirfieldBuilders = 14;
constexpr int kProjectEntryResourceCapture = 15;
// Written rather than read here: Evaluate sets this entry for a submarine warzone before unit
// types are matched against the primary force.
constexpr int kEntrySubmarines = 8;

// Pathway sets of the nationwide pathways: plain distances from every
// object, and travel from the cities and resource sites.
constexpr int kSetAllObjects = 1;
constexpr int kSetCitiesAndSites = 2;

// The brain's stopwatches of the unit action ideas.
constexpr int kWatchCityMaps = 4;
constexpr int kWatchCreateIdeas = 5;
constexpr int kWatchTimeToTarget = 6;
constexpr int kWatchTransportDescs = 12;

constexpr int kProjectRelationWar = 1;
constexpr int kProjectRelationNeutral = 2;

CPiecewiseLinearFunction ProjectCurve(std::initializer_list<std::pair<float, float>> points) {
    CPiecewiseLinearFunction f;
    for (const auto& [x, y] : points) f.SetPoint(x, y);
    return f;
}

// Evaluate multiplies values read from these. Interest curves rise, while time, resistance and
// ratio curves fall, so a project scores high when it is valuable, close and lightly held. Between
// points the value is interpolated: interest0 at 30 lies halfway between 16 and 24, giving 20.
struct Curves {
    CPiecewiseLinearFunction interest0 = ProjectCurve(
        {{0, 0}, {5, 5}, {10, 10}, {20, 16}, {40, 24}, {80, 32}, {160, 48}, {320, 64}, {640, 64}});
    CPiecewiseLinearFunction interest1 = ProjectCurve(
        {{0, 0}, {10, 10}, {20, 19}, {40, 36}, {80, 68}, {160, 128}, {320, 224}, {640, 384}, {1280, 512}});
    CPiecewiseLinearFunction interest3 = ProjectCurve({{0, 0}, {5, 10}, {10, 12}, {20, 14}, {40, 15}, {80, 16}, {160, 17}});
    // Reaches 0 at time 4, which wipes out the first score, whereas time1 still leaves 0.05 at
    // time 30.
    CPiecewiseLinearFunction time0 = ProjectCurve({{0, 3}, {1, 2.5f}, {2, 2}, {3, 1.5f}, {4, 0}});
    CPiecewiseLinearFunction time1 = ProjectCurve({{0, 3}, {1, 2}, {2, 1.5f}, {3, 1}, {4, 0.8f}, {5, 0.7f}, {6, 0.6f},
                                            {7, 0.5f}, {8, 0.4f}, {9, 0.3f}, {10, 0.2f}, {20, 0.1f}, {30, 0.05f}});
    CPiecewiseLinearFunction resistance0 = ProjectCurve({{0, 1}, {50, 0.7f}, {100, 0.5f}, {200, 0.25f}, {400, 0}});
    CPiecewiseLinearFunction resistance1 = ProjectCurve({{0, 1}, {50, 0.6f}, {100, 0.3f}, {150, 0.2f}, {200, 0.15f},
                                                  {400, 0.075f}, {800, 0.037f}, {1600, 0.02f}, {3200, 0.01f}});
    // Full value while the enemy has up to 0.3 of the strength compared with, then a steep fall:
    // 0.55 at a ratio of 0.55, and 0.1 at 0.8.
    CPiecewiseLinearFunction ratio = ProjectCurve({{0, 1}, {0.3f, 1}, {0.8f, 0.1f}, {1.1f, 0.0001f}});
    CPiecewiseLinearFunction order1 = ProjectCurve({{0, 0.0001f}, {10, 4}, {100, 8}, {1000, 9}, {10000, 10}});
    CPiecewiseLinearFunction order2 = ProjectCurve({{0, 0.2f}, {0.5f, 2}, {1, 10}});
    CPiecewiseLinearFunction order3 = ProjectCurve({{0, 0.5f}, {50, 2}, {500, 5}, {5000, 10}});
};

const Curves& TheCurves() {
    // Built on the first call and only read afterwards; C++ makes the initialisation of a local
    // static happen once even with several threads.
    static const Curves curves;
    return curves;
}

// A straight-line curve through three points, built on the spot (the
// closeness bonus moves with the target).
float ThreePoint(float x, float x0, float y0, float x1, float y1, float x2, float y2) {
    CPiecewiseLinearFunction f;
    f.SetPoint(x0, y0);
    f.SetPoint(x1, y1);
    f.SetPoint(x2, y2);
    return f.GetValue(x);
}

bool Contains(const std::vector<CAIDesireSpatial*>& list, const CAIDesireSpatial* desire) {
    return std::find(list.begin(), list.end(), desire) != list.end();
}

// Null covers three cases alike: no desire, a target that is not a unit, and a unit without a
// type.
const CUnitTemplate* TargetUnitType(const CAIDesireSpatial* desire) {
    const auto* unit = desire ? dynamic_cast<const CAIUnit*>(desire->GetTarget()) : nullptr;
    return unit ? unit->GetUnitType() : nullptr;
}

// Asks the world object for its owner, unlike m_nTargetOwner, which is kept on the desire. A
// desire without a world object gives 0; the desire itself must not be null.
int TargetOwner(const CAIDesireSpatial* desire) {
    const CPoiObject* object = desire->GetTargetWorldObject();
    return object ? object->GetOwner() : 0;
}

// Wrap-aware through the database's world; straight without one.
float Distance(const CAIThoughtDatabase* thoughts, float x1, float y1, float x2, float y2) {
    return thoughts ? thoughts->GetDistance(x1, y1, x2, y2) : std::hypot(x2 - x1, y2 - y1);
}

// Inserts in ascending order, keeping no repeats; looks from the back since
// owners mostly arrive in order.
void AddSortedFromBack(std::vector<int>& list, int value) {
    // With 1, 3, 5 in the list, adding 4 steps back over 5 and inserts before it; adding 3 stops
    // behind the equal 3 and changes nothing. The list must already be sorted for this to hold.
    auto it = list.end();
    while (it != list.begin() && *(it - 1) > value) --it;
    if (it != list.begin() && *(it - 1) == value) return;
    list.insert(it, value);
}

}  // namespace

CAITacticalProject2::CAITacticalProject2(CAIBrain* brain) : m_pBrain(brain) {}

// Defined where the strategy and idea headers are included, since deleting the objects the project
// owns needs their complete types.
CAITacticalProject2::~CAITacticalProject2() = default;

CAIThoughtDatabase* CAITacticalProject2::GetThoughtDatabase() const {
    return m_pBrain ? m_pBrain->GetThoughtDatabase() : nullptr;
}

// Player 0 stands for having no brain or no database.
int CAITacticalProject2::GetPlayer() const {
    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    return thoughts ? thoughts->GetPlayer() : 0;
}

// Seeding

int CAITacticalProject2::PrimaryActionForDesire(const CAIDesireSpatial* desire) {
    // AddPrimaryGoal registers the project on its desire, so a goal that is already taken cannot
    // seed another project.
    if (!desire || desire->HasProjects()) return kUndefined;
    switch (desire->GetKind()) {
    case CAIDesire2::kCaptureAirfield:
    case CAIDesire2::kCaptureCity:
    case CAIDesire2::kCaptureResource:
        return kCaptureArea;
    case CAIDesire2::kDamageCity:
        // Damaging a city or destroying a unit needs a target owner above 0. The capture kinds
        // above have no such test, so an unowned city can still seed a capture project.
        return desire->m_nTargetOwner > 0 ? kDegradeCity : kUndefined;
    case CAIDesire2::kDestroyUnit:
        return desire->m_nTargetOwner > 0 ? kDestroyUnits : kUndefined;
    default:
        return kUndefined;
    }
}

void CAITacticalProject2::AddDesire(std::vector<CAIDesireSpatial*>& list, CAICapabilityVector& force,
                                    CAIDesireSpatial* desire) {
    // List and force change together, because the rating reads enemy power and needed abilities
    // from the force and interest from the list. Repeats are not filtered: a desire added twice
    // has its requirement added twice, so callers check membership where that can happen.
    list.push_back(desire);
    force.Add(desire->m_Requirement);
}

void CAITacticalProject2::AddPrimaryGoal(CAIDesireSpatial* desire) {
    if (!desire) return;
    // The point is copied, so it stays where the goal was when added. The first one has a special
    // role: m_Targets[0] alone decides the target geo, the distances and the pathway.
    m_Targets.push_back(desire->GetPosition());
    desire->AddProject(this);
    AddDesire(m_PrimaryGoals, m_PrimaryForce, desire);
}

void CAITacticalProject2::AddLocalResistance(CAIDesireSpatial* desire) {
    if (desire) AddDesire(m_LocalResistance, m_LocalForce, desire);
}

void CAITacticalProject2::AddPathwayResistance(CAIDesireSpatial* desire) {
    if (desire) AddDesire(m_PathwayResistance, m_PathwayForce, desire);
}

void CAITacticalProject2::AddOnTheWayOpportunity(CAIDesireSpatial* desire) {
    if (desire) AddDesire(m_OnTheWayOpportunities, m_OnTheWayForce, desire);
}

void CAITacticalProject2::AddNearbyGoalsAndResistance(CAIDesireSpatial* seed) {
    if (!seed) return;
    // Goals are gathered before resistance because each new goal adds a target, and the distance
    // checks in the second loop measure to the nearest of all targets.
    if (PrimaryAction == kCaptureArea) {
        for (const auto& c : seed->m_Connections) {
            CAIDesireSpatial* other = c->m_pOther;
            // Skipping desires that have projects leaves out goals of other projects and those
            // this project has just taken. Only connections without transitions count, so the
            // added goals lie within direct reach of the seed.
            if (!other || other->HasProjects() || c->m_nTransitions != 0) continue;
            const int kind = other->GetKind();
            if (kind == CAIDesire2::kCaptureCity || kind == CAIDesire2::kCaptureResource || kind == 3)
                AddPrimaryGoal(other);
        }
    }
    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    const int player = GetPlayer();
    for (const auto& c : seed->m_Connections) {
        CAIDesireSpatial* other = c->m_pOther;
        if (!other || other->GetKind() != CAIDesire2::kDestroyUnit) continue;
        const CLocation at = other->GetPosition();
        const int owner = other->m_nTargetOwner;
        // Unowned units count only within 20 of a target, with no test of type or relation. Owned
        // ones count within 100 but must pass both tests below. At a distance of 25 an unowned
        // unit is ignored and one of a player at war is added.
        if (owner == 0) {
            if (GetDistanceToTargets(at.m_fX, at.m_fY) < 20.0f) AddLocalResistance(other);
            continue;
        }
        const CUnitTemplate* type = TargetUnitType(other);
        // A land unit matters only when no transition lies between it and the seed; air and water
        // units qualify whatever the transitions.
        const bool qualifies = type && ((type->IsLandUnit() && c->m_nTransitions == 0) || type->IsAirUnit() ||
                                        type->IsWaterUnit());
        if (!qualifies || GetDistanceToTargets(at.m_fX, at.m_fY) >= 100.0f) continue;
        const bool atWar = thoughts && thoughts->GetRelation(owner, player) == kProjectRelationWar;
        // An owner who is not at war still counts when one of the primary goals is his, as the
        // project would be acting against him.
        if (atWar || TargetsPlayer(owner)) AddLocalResistance(other);
    }
}

// Rating

void CAITacticalProject2::CalculatePathwayResistance() {
    m_PathwayRegions.clear();
    m_PathwayObjects.clear();
    CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    // Without a target, target region or national data the method ends here or just below, and no
    // pathway resistance is added.
    if (!thoughts || m_Targets.empty()) return;
    const CMultiRegionManager* manager = thoughts->GetMultiRegionManager();
    const CMultiRegionNationwidePathways* national = thoughts->GetNationalData();
    const CMultiRegion* target = manager ? manager->GetMultiRegionAt(m_Targets[0].m_fX, m_Targets[0].m_fY) : nullptr;
    if (!target || !national) return;

    // The way back from the target to its start, and the nearest record of every object near it.
    std::unordered_set<int> pathwayGeos;
    // Every record met, in the order met; grouped by object below, so each
    // object keeps its first place and its nearest record (the first of equals).
    struct CMet {
        const CAIRegionObject* object;
        // Place in the walk: settles ties while records are grouped by object, and later restores
        // the order in which objects were first met.
        size_t order;
        CAIPoiObjectProximity* record;
    };
    // Keeps its memory from call to call, one buffer for each thread. It still holds the records
    // of the previous call, hence the clear.
    thread_local std::vector<CMet> met;
    met.clear();
    const CRegionPathwayItem* item = national->GetSet(kSetCitiesAndSites).GetItem(target->m_iIndex);
    // Each predecessor is one step nearer the city or site the travel starts from. When the set
    // has no item for the target, the loop does not run and both lists stay empty.
    for (; item; item = item->GetPredecessor()) {
        auto* region = dynamic_cast<CMultiRegion*>(item->m_pPoint);
        if (!region) continue;
        // A region met a second time ends the walk, so a chain that loops back on itself cannot
        // run forever.
        if (std::find(m_PathwayRegions.begin(), m_PathwayRegions.end(), region) != m_PathwayRegions.end()) break;
        m_PathwayRegions.push_back(region);
        pathwayGeos.insert(region->GetGeoId());
        // Only addresses are stored, here and later in m_PathwayObjects, so the regions' proximity
        // lists must not be resized while these are in use.
        for (CAIPoiObjectProximity& record : region->m_Proximities)
            met.push_back({record.m_pObject, met.size(), &record});
    }
    // std::less gives pointers a consistent order even when they belong to unrelated objects,
    // which a plain comparison does not promise.
    std::sort(met.begin(), met.end(), [](const CMet& a, const CMet& b) {
        return a.object != b.object ? std::less<const CAIRegionObject*>()(a.object, b.object) : a.order < b.order;
    });
    size_t groups = 0;
    // Squeezes each group to one entry in place; groups never passes i, so no unread entry is
    // overwritten. If object A is met at 40, B at 30 and A again at 25, A keeps its first place
    // but takes the record at 25, and the result is A, B.
    for (size_t i = 0; i < met.size();) {
        CMet kept = met[i];
        size_t j = i + 1;
        for (; j < met.size() && met[j].object == kept.object; ++j)
            if (met[j].record->m_fDistance < kept.record->m_fDistance) kept.record = met[j].record;
        met[groups++] = kept;
        i = j;
    }
    met.resize(groups);
    // Address order can differ from run to run. Going back to the order met makes the desires
    // below join their lists in an order that depends on the walk alone.
    std::sort(met.begin(), met.end(), [](const CMet& a, const CMet& b) { return a.order < b.order; });
    for (const CMet& kept : met)
        if (kept.record->m_fDistance < 100.0f) m_PathwayObjects.push_back(kept.record);

    const int player = GetPlayer();
    for (const CAIPoiObjectProximity* record : m_PathwayObjects) {
        const CAIRegionObject* object = record->m_pObject;
        if (!object || !object->m_pObject || !m_pBrain) continue;
        // The record names a world object, while desires hang on the brain's own counterpart of
        // it; objects the brain does not know are skipped.
        CAIObject* found = m_pBrain->FindAIObject(object->m_pObject->GetId());
        CAIPoiObject* ai = found ? found->AsPoiObject() : nullptr;
        if (!ai) continue;
        if (CAIUnit* unit = ai->AsUnit()) {
            // Being near the pathway is not enough for a unit that cannot fly: it must stand in a
            // geo the pathway runs through. Aircraft are exempt.
            if (!unit->IsAir() && !pathwayGeos.count(unit->m_State.GetGeoId())) continue;
            CAIDesireSpatial* desire = unit->FindTargetingDesireOfKind(CAIDesire2::kDestroyUnit);
            // A desire already held as goal or resistance is passed over, otherwise its units
            // would weigh twice in the enemy power.
            if (!desire || desire->m_nTargetOwner <= 0 || IsPrimaryGoal(desire) || IsLocalResistance(desire) ||
                IsPathwayResistance(desire))
                continue;
            const int owner = desire->m_nTargetOwner;
            if (thoughts->GetRelation(owner, player) == kProjectRelationWar || TargetsPlayer(owner))
                AddPathwayResistance(desire);
        } else if (PrimaryAction == kCaptureArea && dynamic_cast<CAIResource*>(ai)) {
            // A resource has to lie in one of the pathway's own regions to be an opportunity; one
            // in a neighbouring region is dropped although its record was near enough.
            CMultiRegion* at = manager->GetMultiRegionAt(object->m_Facts.m_fX, object->m_Facts.m_fY);
            if (!at || std::find(m_PathwayRegions.begin(), m_PathwayRegions.end(), at) == m_PathwayRegions.end())
                continue;
            CAIDesireSpatial* desire = ai->FindTargetingDesireOfKind(CAIDesire2::kCaptureResource);
            if (desire && !IsPrimaryGoal(desire) && !IsLocalResistance(desire) && !IsPathwayResistance(desire))
                AddOnTheWayOpportunity(desire);
        }
    }
}

void CAITacticalProject2::CalculateDistances() {
    m_nMyCitiesInTargetGeo = 0;
    m_bMyResourceInTargetGeo = false;
    m_bMyLandUnitInTargetGeo = false;
    // kNone is the starting value that the minimums below bring down. Without a database or a
    // target all four distances keep it, and the time estimate is left as it was.
    DistanceFromMyCitResToPrimaryGoals = kNone;
    DistanceFromMyCitResUnitsToPrimaryGoals = kNone;
    DistanceFromNeutralPlayerCitResToPrimaryGoals = kNone;
    DistanceFromEnemyPlayerCitResToPrimaryGoals = kNone;
    CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    if (!thoughts || m_Targets.empty()) return;
    const int player = GetPlayer();
    const CMultiRegionManager* manager = thoughts->GetMultiRegionManager();
    const CMultiRegion* target = manager ? manager->GetMultiRegionAt(m_Targets[0].m_fX, m_Targets[0].m_fY) : nullptr;
    const CAICommonData* common = thoughts->GetCommonData();

    if (target) {
        const int index = target->m_iIndex;
        m_nTargetGeo = target->GetGeoId();
        const CMultiRegionNationwidePathways* national = thoughts->GetNationalData();
        if (const CMultiRegionReach* reach = national ? national->GetReach(index) : nullptr) {
            // These two are only ever raised here, so a larger value already present survives.
            m_fDistanceWeight = std::max(m_fDistanceWeight, reach->m_fDistanceWeight);
            m_fAirCover = std::max(m_fAirCover, reach->m_fAirCover);
        }
        if (m_pBrain)
            for (const CAIPoiObject* object : m_pBrain->GetAIPoiObjects()) {
                // Presence in the target geo is counted from real objects of the own player;
                // hypothetical ones would make the project look better supported than it is.
                if (object->m_bHypothetical || object->GetOwner() != player ||
                    object->m_State.GetGeoId() != m_nTargetGeo)
                    continue;
                if (dynamic_cast<const CAICity*>(object))
                    ++m_nMyCitiesInTargetGeo;
                else if (dynamic_cast<const CAIResource*>(object))
                    m_bMyResourceInTargetGeo = true;
                else if (const auto* unit = dynamic_cast<const CAIUnit*>(object); unit && unit->IsLand())
                    m_bMyLandUnitInTargetGeo = true;
            }
        // A set without an item for the target counts as unreached: it lowers nothing.
        if (national) {
            DistanceFromMyCitResToPrimaryGoals =
                std::min(DistanceFromMyCitResToPrimaryGoals, national->GetSet(kSetCitiesAndSites).GetDistance(index));
            DistanceFromMyCitResUnitsToPrimaryGoals =
                std::min(DistanceFromMyCitResUnitsToPrimaryGoals, national->GetSet(kSetAllObjects).GetDistance(index));
        }
        const int players = common ? common->GetPlayerCount() : 0;
        // Players are numbered from 1. The nearest of those at war and the nearest of the neutral
        // ones are kept apart; players of any other relation have no influence.
        for (int i = 1; i <= players; ++i) {
            const int relation = thoughts->GetRelation(player, i);
            if (i == player || (relation != kProjectRelationWar && relation != kProjectRelationNeutral)) continue;
            const CMultiRegionNationwidePathways* theirs = common->GetNationalData(i);
            if (!theirs) continue;
            const float c = theirs->GetSet(kSetCitiesAndSites).GetDistance(index);
            const float u = theirs->GetSet(kSetAllObjects).GetDistance(index);
            const CRegionPathwayItem* plain = theirs->GetSet(kSetAllObjects).GetItem(index);
            const int s = plain ? plain->m_iTransitions : 0;
            // Mixes the distance from cities and sites (c) with that from all objects (u),
            // limiting the mean to twice the smaller one. With c 100 and u 40 the candidates are
            // 200, 70 and 80, giving 70; with u 20 they are 200, 60 and 40, giving 40. Each
            // transition adds 100.
            const float value = std::min(std::min(2.0f * c, (u + c) / 2.0f), 2.0f * u) + 100.0f * s;
            float& distance = relation == kProjectRelationWar ? DistanceFromEnemyPlayerCitResToPrimaryGoals
                                                       : DistanceFromNeutralPlayerCitResToPrimaryGoals;
            distance = std::min(distance, value);
        }
    }

    CAIUnitTypeMaxima& types = thoughts->m_BuildableOrFieldedUnitTypes;
    // Has to come before the rates are read, since they are its results.
    types.Compute();
    // The speed starts as the better of land and water, and air joins in only when the target is
    // within its limit of a city or site. Each ability the goals require then caps it, because the
    // project can go no faster than the units it depends on.
    float v = std::max(types.m_fLandRate, types.m_fWaterRate);
    if (DistanceFromMyCitResToPrimaryGoals < types.m_fAirLimit) v = std::max(v, types.m_fAirRate);
    if (m_PrimaryForce.Get(kEntryAirfieldBuilders) > 0.0f) v = std::min(v, types.GetBestAirfieldBuilderRate());
    if (m_PrimaryForce.Get(kProjectEntryCityCapture) > 0.0f) v = std::min(v, types.GetBestTransportRate());
    if (m_PrimaryForce.Get(kProjectEntryResourceCapture) > 0.0f) v = std::min(v, types.GetBestCapturingShipRate());
    // Compresses high speeds: 20 becomes 26, 50 stays 50 and 100 becomes 90.
    if (v > 10.0f) v = 0.8f * v + 10.0f;
    // Distance from all objects weighs more than distance from cities and sites. With 100 from
    // cities, 40 from all objects and a speed of 26, the time is (30 + 28) / 26.1, about 2.2. The
    // added 0.1 prevents division by zero when no type has a speed.
    NationalPathwayTimeToTarget = 0.3f * DistanceFromMyCitResToPrimaryGoals / (v + 0.1f) +
                                  0.7f * DistanceFromMyCitResUnitsToPrimaryGoals / (v + 0.1f);
}

void CAITacticalProject2::Evaluate() {
    // A project without targets leaves m_bEvaluated as it was and gets no scores.
    if (m_Targets.empty()) return;
    m_bEvaluated = true;
    // Adds to the value already in SimpleInterest, so a second run on the same project would count
    // the interests again. Resistance on the pathway is found later and does not contribute.
    for (const CAIDesireSpatial* d : m_PrimaryGoals) SimpleInterest += d->GetSimpleInterest();
    for (const CAIDesireSpatial* d : m_LocalResistance) SimpleInterest += d->GetSimpleInterest();

    // Needed before everything below: it sets the target geo, the presence counts, the distances
    // and the time that the bonus and the scores use.
    CalculateDistances();

    const CAIGeo* geo = m_pBrain ? m_pBrain->GetGeo(m_nTargetGeo) : nullptr;
    if (geo && geo->GetKind() == enumGeoLand && (geo->m_iPlan == 16 || geo->m_iPlan == 17)) m_bInterestingGeo = true;

    m_fDestroyUnitsBonus = 0.0f;
    if (PrimaryAction == kDestroyUnits) {
        const float d = DistanceFromMyCitResToPrimaryGoals;
        // Doubles the interest for targets up to 200 from a city or site, fading to no change at
        // 400; at 300 the factor is 1.5.
        SimpleInterest *= ThreePoint(d, 0.0f, 2.0f, 200.0f, 2.0f, 400.0f, 1.0f);
        float b = 0.0f;
        // The extra is assigned, not summed, so several carriers among the goals still give 0.2.
        // At a distance of 75 the bonus is 0.7 without a carrier and 0.9 with one, and at 300 it
        // is gone either way.
        for (const CAIDesireSpatial* goal : m_PrimaryGoals)
            if (const CUnitTemplate* type = TargetUnitType(goal); type && type->CanCarryLandUnits()) b = 0.2f;
        m_fDestroyUnitsBonus = ThreePoint(d, 0.0f, 0.8f + b, 150.0f, 0.6f + b, 300.0f, 0.0f);
    }

    // Must precede the power sum, because it fills m_PathwayForce.
    CalculatePathwayResistance();

    // Opportunities on the way are left out, since they are not opposition.
    for (const CAICapabilityVector* force : {&m_PrimaryForce, &m_LocalForce, &m_PathwayForce})
        for (const IAIQuickCombatObject* unit : force->m_Units)
            if (unit) m_fEnemyAIPower += qel::ai::Weighted(unit->GetQuickCombatTemplate());

    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    const CAICommonData* common = thoughts ? thoughts->GetCommonData() : nullptr;
    const CAINationalSummary* summary = common ? common->GetNationalSummary(GetPlayer()) : nullptr;
    // Enemy power is compared with half the own military strength. With a strength of 200 and
    // enemy power of 30, r is about 0.3, the last point where the ratio curve gives full value.
    // The 0.1 keeps the division valid when there is no summary and h is 0.
    const float h = 0.5f * (summary ? summary->GetMilitaryStrength() : 0.0f);
    const float p = m_fEnemyAIPower;
    const float r = p / (h + 0.1f);

    float f = 0.0f;
    float g = 0.0f;
    GetPresenceFactors(f, g);

    float a = 1.0f;
    if (geo) {
        static const float kEvenWeights[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        const CAIPlayer* owner = m_pBrain ? m_pBrain->GetOwner() : nullptr;
        // Without an owner every resource weighs the same.
        const float value = geo->GetAssetValue(owner ? owner->GetResourceFactors() : kEvenWeights);
        if (geo->GetKind() == enumGeoLand)
            a = value;
        else if (geo->GetKind() == enumGeoWater)
            a = std::min(value, 4.0f);
    }
    // Land geos count with their full asset value, water at no more than 4, and other or unknown
    // geos with 1, all doubled here. A water geo worth 6 therefore ends as 8.
    a *= 2.0f;
    // The floor of 0.1 keeps a target without reach data from zeroing every score.
    const float q = std::max({m_fDistanceWeight, m_fAirCover, 0.1f});

    const Curves& c = TheCurves();
    const float t = NationalPathwayTimeToTarget;
    const float i = SimpleInterest;
    // Shared by all five scores, so they differ only in how they judge interest, time and
    // resistance.
    const float common01 = a * f * g * q;
    // The strictest on resistance and time: it drops to 0 at an enemy power of 400 or a time of 4.
    // The second score uses curves with long tails, and the third replaces absolute power by the
    // ratio to own strength.
    InitialEvaluationScore[0] =
        c.interest0.GetValue(i) * c.time0.GetValue(t) * c.resistance0.GetValue(p) * common01;
    InitialEvaluationScore[1] =
        c.interest1.GetValue(i) * c.time1.GetValue(t) * c.resistance1.GetValue(p) * common01;
    InitialEvaluationScore[2] = c.interest1.GetValue(i) * c.time1.GetValue(t) * c.ratio.GetValue(r) * common01;
    InitialEvaluationScore[3] = 0.0f;
    // This score is for weakly defended targets, weak in absolute terms or beside the own
    // strength. With h 1000, w is 100: a power of 80 passes because r is about 0.08 and costs
    // little, a factor of 0.92. Just above w the factor falls to 0 within a single point of power.
    if (p < 50.0f || r < 0.1f) {
        const float w = std::max(50.0f, 0.1f * h);
        InitialEvaluationScore[3] = c.interest3.GetValue(i) * c.time1.GetValue(t) *
                                    ThreePoint(p, 0.0f, 1.0f, w, 0.9f, w + 1.0f, 0.0f) * common01;
    }
    // Only for targets where no listed unit brings any power at all.
    InitialEvaluationScore[4] = p == 0.0f ? c.interest3.GetValue(i) * c.time1.GetValue(t) * common01 : 0.0f;

    // Set ahead of the type search below, so that the entry takes part in WouldHelp.
    if (PrimaryAction == kSubmarineWarzone) m_PrimaryForce.Set(kEntrySubmarines, 1.0f);

    m_SuitableTemplates.clear();
    m_SuitableBuildableTemplates.clear();
    if (thoughts) {
        // Both lists are matched against the primary goals' force alone; a type useful only
        // against resistance is not included.
        for (const CUnitTemplate* type : thoughts->m_BuildableOrFieldedUnitTypes.GetTypes())
            if (WouldHelp(m_PrimaryForce, type)) m_SuitableTemplates.push_back(type);
        for (const CUnitTemplate* type : thoughts->m_BuildableUnitTypes.GetTypes())
            if (WouldHelp(m_PrimaryForce, type)) m_SuitableBuildableTemplates.push_back(type);
    }

    // The curves' lowest points lie above 0, so a project with no destroy bonus or no enemy power
    // is ranked lower rather than dropped. A bonus of 0 multiplies by 0.2 and one of 0.5 by 2, ten
    // times as much.
    OrderOfProcessing = c.order1.GetValue(InitialEvaluationScore[2]) * c.order2.GetValue(m_fDestroyUnitsBonus) *
                        c.order3.GetValue(p);
}

// Returns its two factors through f and g. Without a goal on land they are 0.6 and 1. With one, f
// is 1 and g grows with own presence: one city and a land unit in the target geo give 1.2 + 0.2 +
// 0.1 + 0.1 = 1.6, while a resource alone gives 1.1.
void CAITacticalProject2::GetPresenceFactors(float& f, float& g) const {
    g = 1.0f;
    f = 0.6f;
    if (!HasLandGoal()) return;
    if (m_nMyCitiesInTargetGeo > 0 || m_bMyLandUnitInTargetGeo) g = 1.2f;
    if (m_nMyCitiesInTargetGeo > 0) g += 0.2f;
    if (m_bMyResourceInTargetGeo) g += 0.1f;
    if (m_bMyLandUnitInTargetGeo) g += 0.1f;
    g += 0.1f * static_cast<float>(m_nMyCitiesInTargetGeo);
    f = 1.0f;
}

// Allocation

void CAITacticalProject2::CreateStrategiesAndUnitActionIdeas() {
    CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    bool airTransport = false;
    if (thoughts) {
        thoughts->m_BuildableOrFieldedUnitTypes.Compute();
        airTransport = thoughts->m_BuildableOrFieldedUnitTypes.m_fAirTransportRate > 0.0f;
    }
    // Strategy kind 1 is created only when some type has an air transport rate and at least one
    // goal is on land.
    const bool airLift = airTransport && HasLandGoal();
    // The slot decides precedence, since GetStrategies lists slots in ascending order and the
    // first viable strategy wins. Slot and kind agree except in slot 5, which holds either kind 5
    // or kind 6.
    auto make = [this](int slot, int kind) {
        m_StrategySlots[slot] = std::make_unique<CAITacticalProject2Strategy>(this, kind);
    };
    switch (PrimaryAction) {
    case kCaptureArea:
        make(0, 0);
        if (airLift) make(1, 1);
        break;
    case kDegradeCity:
        if (airLift) make(1, 1);
        make(2, 2);
        make(3, 3);
        break;
    case kDestroyUnits:
        make(0, 0);
        if (airLift) make(1, 1);
        make(2, 2);
        make(3, 3);
        break;
    case kSubmarineWarzone:
        make(5, 6);
        break;
    case kShipWarzone:
        make(5, 5);
        break;
    case kProtectArea:
        make(0, 0);
        make(4, 4);
        make(5, 6);
        break;
    default:
        break;
    }

    // The strategies above exist even without a brain; the ideas need its objects.
    if (!m_pBrain) return;
    const int player = GetPlayer();
    for (CAIPoiObject* object : m_pBrain->GetAIPoiObjects()) {
        if (object->m_bHypothetical || object->GetOwner() != player) continue;
        if (auto* city = dynamic_cast<CAICity*>(object)) {
            CStopwatch& watch = m_pBrain->GetStopwatch(kWatchCityMaps);
            watch.Start();
            // Own cities produce no idea of their own, but their maps are prepared in this same
            // pass.
            city->PrepareMaps();
            watch.Stop();
            continue;
        }
        auto* unit = dynamic_cast<CAIUnit*>(object);
        const CUnitTemplate* type = unit ? unit->GetUnitType() : nullptr;
        if (!type) continue;
        bool helps = false;
        // Helping against any one of the four forces is enough, including the opportunities on the
        // way; once one matches, the rest are not asked.
        for (const CAICapabilityVector* force : {&m_PrimaryForce, &m_LocalForce, &m_PathwayForce, &m_OnTheWayForce})
            helps = helps || WouldHelp(*force, type);
        if (!helps) continue;
        // Creation, travel time and transport each have their own stopwatch, so the steps must
        // stay between their own start and stop for the figures to mean anything.
        CStopwatch& create = m_pBrain->GetStopwatch(kWatchCreateIdeas);
        create.Start();
        auto idea = std::make_unique<CAIUnitActionIdea>(this, unit);
        create.Stop();
        CStopwatch& timing = m_pBrain->GetStopwatch(kWatchTimeToTarget);
        timing.Start();
        idea->CalculateTimeToTarget();
        timing.Stop();
        CStopwatch& transport = m_pBrain->GetStopwatch(kWatchTransportDescs);
        transport.Start();
        idea->InvokeTransportMovementDescs();
        transport.Stop();
        // The project owns the idea from here on. Moving the pointer leaves the idea itself in
        // place, so its address stays valid when the vector grows.
        m_UnitActionIdeas.push_back(std::move(idea));
    }
}

// Replaces the contents of out with the filled slots in slot order. The pointers are borrowed: the
// project keeps ownership.
void CAITacticalProject2::GetStrategies(std::vector<CAITacticalProject2Strategy*>& out) const {
    out.clear();
    for (const auto& slot : m_StrategySlots)
        if (slot) out.push_back(slot.get());
}

void CAITacticalProject2::CreateBestCaseActionIdeas() {
    std::vector<CAITacticalProject2Strategy*> strategies;
    GetStrategies(strategies);
    // One round spans all strategies, so city times kept for one can serve the next; closing it
    // drops them before they go stale.
    OpenCityTimesRound();
    for (CAITacticalProject2Strategy* s : strategies) s->CreateBestCaseActionIdeas();
    CloseCityTimesRound();
}

void CAITacticalProject2::OpenCityTimesRound() {
    // Rounds may nest: only the outermost open clears the kept times, and only its matching close
    // clears them again. Every open needs its close, or the times would outlive the round.
    if (m_iCityTimesRounds++ == 0) m_KeptCityTimes.clear();
}

void CAITacticalProject2::CloseCityTimesRound() {
    // A close without an open is ignored, so the count cannot go below 0.
    if (m_iCityTimesRounds > 0 && --m_iCityTimesRounds == 0) m_KeptCityTimes.clear();
}

CAITacticalProject2Strategy* CAITacticalProject2::GetFirstViableStrategy() {
    std::vector<CAITacticalProject2Strategy*> strategies;
    GetStrategies(strategies);
    for (CAITacticalProject2Strategy* s : strategies)
        if (s->IsViable()) return s;
    return nullptr;
}

void CAITacticalProject2::GetFirstViableStrategyDesires(std::vector<CAIDesireSpatial*>& desires) {
    if (CAITacticalProject2Strategy* s = GetFirstViableStrategy()) s->GetDesires(desires);
}

// Queries

void CAITacticalProject2::GetEnemyUnitDesires(std::vector<CAIDesireSpatial*>& out) const {
    out.clear();
    for (CAIDesireSpatial* d : m_PrimaryGoals)
        if (d->GetKind() == CAIDesire2::kDestroyUnit) out.push_back(d);
    // No test of kind is needed here, as the searches that fill the resistance lists pick only
    // destroy-unit desires.
    out.insert(out.end(), m_LocalResistance.begin(), m_LocalResistance.end());
    out.insert(out.end(), m_PathwayResistance.begin(), m_PathwayResistance.end());
}

bool CAITacticalProject2::HasForbiddenGoal() const {
    return std::any_of(m_PrimaryGoals.begin(), m_PrimaryGoals.end(),
                       [](const CAIDesireSpatial* d) { return d->IsTargetOffLimits(); });
}

bool CAITacticalProject2::HasOwnedGoal() const {
    return std::any_of(m_PrimaryGoals.begin(), m_PrimaryGoals.end(),
                       [](const CAIDesireSpatial* d) { return TargetOwner(d) > 0; });
}

bool CAITacticalProject2::HasLandGoal() const {
    return std::any_of(m_PrimaryGoals.begin(), m_PrimaryGoals.end(),
                       [](const CAIDesireSpatial* d) { return d->IsOnLand(); });
}

bool CAITacticalProject2::TargetsPlayer(int player) const {
    // Player 0 would match unowned goals and goals without a world object. The resistance searches
    // rule out owner 0 before they ask.
    return std::any_of(m_PrimaryGoals.begin(), m_PrimaryGoals.end(),
                       [player](const CAIDesireSpatial* d) { return TargetOwner(d) == player; });
}

bool CAITacticalProject2::IsAmongTopRanks(int n) const {
    // Ranks start at 1, so a value of 0 means unranked and never matches. One good rank among the
    // scores is enough: with n 3, ranks 0, 7 and 3 pass because of the 3.
    return std::any_of(std::begin(m_nScoreRank), std::end(m_nScoreRank), [n](int r) { return r >= 1 && r <= n; });
}

bool CAITacticalProject2::IsPrimaryGoal(const CAIDesireSpatial* desire) const { return Contains(m_PrimaryGoals, desire); }

bool CAITacticalProject2::IsLocalResistance(const CAIDesireSpatial* desire) const {
    return Contains(m_LocalResistance, desire);
}

bool CAITacticalProject2::IsPathwayResistance(const CAIDesireSpatial* desire) const {
    return Contains(m_PathwayResistance, desire);
}

void CAITacticalProject2::GetHostilePlayers(std::vector<int>& out) const {
    out.clear();
    // The result is sorted and free of repeats, and can contain 0 for targets without an owner.
    // Owners of mere opportunities are not listed.
    for (const auto* list : {&m_PrimaryGoals, &m_LocalResistance, &m_PathwayResistance})
        for (const CAIDesireSpatial* d : *list) AddSortedFromBack(out, TargetOwner(d));
}

float CAITacticalProject2::GetNearestGoal(float x, float y, CAIDesireSpatial** goal) const {
    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    float best = kNone;
    CAIDesireSpatial* nearest = nullptr;
    for (CAIDesireSpatial* d : m_PrimaryGoals) {
        // Asks the goal itself for its position, whereas GetNearestTarget works from the points
        // copied when goals were added.
        const CLocation at = d->GetPosition();
        const float distance = Distance(thoughts, x, y, at.m_fX, at.m_fY);
        if (distance < best) {
            best = distance;
            nearest = d;
        }
    }
    if (goal) *goal = nearest;
    return best;
}

void CAITacticalProject2::GetNearestTarget(float x, float y, float& tx, float& ty) const {
    tx = ty = 0.0f;
    float best = kNone;
    bool first = true;
    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    for (const CLocation& at : m_Targets) {
        const float distance = Distance(thoughts, x, y, at.m_fX, at.m_fY);
        // The flag lets the first target win whatever its distance, so (0, 0) is left standing
        // only when there are no targets or one lies there.
        if (first || distance < best) {
            best = distance;
            tx = at.m_fX;
            ty = at.m_fY;
            first = false;
        }
    }
}

float CAITacticalProject2::GetDistanceToTargets(float x, float y) const {
    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    // With no targets the result stays at kNone, which fails the radius tests of the callers, so
    // nothing counts as near.
    float best = kNone;
    for (const CLocation& at : m_Targets)
        best = std::min(best, Distance(thoughts, x, y, at.m_fX, at.m_fY));
    return best;
}

// The debug text

namespace {

const wchar_t* ActionLine(int code) {
    static const wchar_t* const kLines[] = {
        L"PrimaryAction: Undefined\n",    L"PrimaryAction: CaptureArea\n", L"PrimaryAction: DegradeCity\n",
        L"PrimaryAction: DestroyUnits\n", L"PrimaryAction: SubmarineWarzone\n", L"PrimaryAction: ShipWarzone\n",
        L"PrimaryAction: ProtectArea\n"};
    // The table is indexed by the action's code, so its order must follow the codes; a new action
    // needs a new line and a higher bound here.
    return code >= 0 && code <= 6 ? kLines[code] : L"";
}

const wchar_t* KindLabel(int kind) {
    switch (kind) {
    case 1: return L"BuildAirfield | ";
    case 3: return L"DestroyAirfield | ";
    case CAIDesire2::kCaptureCity: return L"CaptureCity | ";
    case CAIDesire2::kDamageCity: return L"DegradeCity | ";
    case CAIDesire2::kCaptureResource: return L"CaptureRes | ";
    case CAIDesire2::kDestroyUnit: return L"DestroyUnit | ";
    default: return L"";
    }
}

void AppendSection(CString& text, const wchar_t* header, bool sums, const std::vector<CAIDesireSpatial*>& list) {
    // With sums the header is a format string that must take exactly two floating-point values,
    // cost and power; without, it is appended as plain text. Targets that are not units are listed
    // below but add nothing to the sums.
    if (sums) {
        float cost = 0.0f;
        float power = 0.0f;
        for (const CAIDesireSpatial* d : list)
            if (const auto* unit = dynamic_cast<const CUnit*>(d->GetTargetWorldObject())) {
                cost += unit->GetTotalProductionCost();
                power += qel::ai::Weighted(unit->GetTemplate());
            }
        text.AppendFormat(header, cost, power);
    } else {
        text += header;
    }
    for (const CAIDesireSpatial* d : list) {
        text += L"     ";
        text += KindLabel(d->GetKind());
        const CPoiObject* object = d->GetTargetWorldObject();
        // The specific types are tried before the general description, which would otherwise catch
        // units and resource sites too.
        if (const auto* unit = dynamic_cast<const CUnit*>(object)) {
            if (const CUnitTemplate* type = unit->GetTemplate()) text += type->GetInternalName();
        } else if (const auto* site = dynamic_cast<const CResourceSource*>(object)) {
            text.AppendFormat(L"%s x%d", site->GetResourceName(), static_cast<int>(site->GetResourceAmount()));
        } else if (object) {
            text += object->GetDescription();
        }
        // A desire whose world object is gone still gets its line, with id 0.
        text.AppendFormat(L" (ObjectId %d)\n", object ? object->GetId() : 0);
        text.AppendFormat(L"       SimpleInterest: %0.3f\n", static_cast<double>(d->GetSimpleInterest()));
    }
}

}  // namespace

void CAITacticalProject2::GetDebugText(CString& text) const {
    text.AppendFormat(L"%d. ", m_nId);
    text += ActionLine(PrimaryAction);
    if (m_bOnEvaluationList) text += L" * Evaluation List *\n";
    text.AppendFormat(L" SimpleInterest: %0.3f\n", static_cast<double>(SimpleInterest));
    text.AppendFormat(L" OrderOfProcessing: (%d) %0.3f\n", 0, static_cast<double>(OrderOfProcessing));
    text.AppendFormat(L" InitialEvaluationScore: %0.3f/%0.3f/%0.3f/%0.3f/%0.3f\n",
                      static_cast<double>(InitialEvaluationScore[0]), static_cast<double>(InitialEvaluationScore[1]),
                      static_cast<double>(InitialEvaluationScore[2]), static_cast<double>(InitialEvaluationScore[3]),
                      static_cast<double>(InitialEvaluationScore[4]));
    text.AppendFormat(L" NationalPathwayTimeToTarget: %0.3f\n", static_cast<double>(NationalPathwayTimeToTarget));
    text.AppendFormat(L" DistanceFromMyCitResToPrimaryGoals: %0.3f (w/GeoSwitch cost)\n",
                      static_cast<double>(DistanceFromMyCitResToPrimaryGoals));
    text.AppendFormat(L" DistanceFromMyCitResUnitsToPrimaryGoals: %0.3f (w/GeoSwitch cost)\n",
                      static_cast<double>(DistanceFromMyCitResUnitsToPrimaryGoals));
    text.AppendFormat(L" DistanceFromNeutralPlayerCitResToPrimaryGoals: %0.3f\n",
                      static_cast<double>(DistanceFromNeutralPlayerCitResToPrimaryGoals));
    text.AppendFormat(L" DistanceFromEnemyPlayerCitResToPrimaryGoals: %0.3f\n",
                      static_cast<double>(DistanceFromEnemyPlayerCitResToPrimaryGoals));

    std::vector<int> hostile;
    GetHostilePlayers(hostile);
    CString players;
    // The comma goes before every entry but the first, so players 2 and 5 read as 2,5.
    for (size_t k = 0; k < hostile.size(); ++k) players.AppendFormat(k ? L",%d" : L"%d", hostile[k]);
    text.AppendFormat(L" HostileAgainstPlayers: %s\n", players);

    const CAIThoughtDatabase* thoughts = GetThoughtDatabase();
    const CWorldDesc* world = thoughts ? thoughts->GetWorld() : nullptr;
    const CMultiRegionManager* manager = thoughts ? thoughts->GetMultiRegionManager() : nullptr;
    // Terrain is judged from the first target alone, the same point the distances use. If its
    // region or geo cannot be found, the line is left out.
    const CMultiRegion* region =
        manager && !m_Targets.empty() ? manager->GetMultiRegionAt(m_Targets[0].m_fX, m_Targets[0].m_fY) : nullptr;
    const CGeo* geo = region && world ? world->GetGeo(region->GetGeoId()) : nullptr;
    if (geo && geo->GetType() == enumGeoLand)
        text += L" Terrain: Land\n";
    else if (geo && geo->GetType() == enumGeoWater)
        text += L" Terrain: Water\n";

    text += L" Desires:\n";
    AppendSection(text, L"   Primary Goals  (ProdCost: %1.0f, AIPower: %1.0f)\n", true, m_PrimaryGoals);
    AppendSection(text, L"   Local Resistance:  (ProdCost: %1.0f, AIPower: %1.0f)\n", true, m_LocalResistance);
    AppendSection(text, L"   Pathway Resistance:  (ProdCost: %1.0f, AIPower: %1.0f)\n", true, m_PathwayResistance);
    // Its header has no placeholders, so it must go without sums.
    AppendSection(text, L"   On The Way Opportunities:\n", false, m_OnTheWayOpportunities);
    text += L"\n";
}

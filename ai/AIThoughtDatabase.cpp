/*
 * Gathers what one player's planning pass works from: unit types, own objects, contested zones and
 * desires, and keeps the resulting projects and strategies in sorted lists. Context comes through
 * the brain, and the getters fall back to null or neutral answers without one. The database owns
 * desires, warzones and projects, while the sorted lists hold plain pointers to them or their
 * strategies, so the lists are emptied first. The collecting steps must run before the queries
 * further down, which read their lists and do not refill them.
 */
#include "ai/AIThoughtDatabase.h"

#include <algorithm>
#include <cmath>

#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIRegions.h"
#include "ai/AITacticalProject.h"
#include "ai/AITacticalStrategy.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "core/Log.h"
#include "core/Stopwatch.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/MovementRates.h"
#include "rules/RulesBuildContext.h"
#include "rules/Unitset.h"
#include "rules/UnitTemplateAIData.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"

namespace {

float ThoughtRateOf(const CUnitTemplate* type) { return type ? type->GetMovementRates().GetRateFactor() : 0.0f; }

// The weighted quick-combat value of the object's unit type; 0 for anything else.
float CombatValueOf(const CPoiObject* object) {
    const CUnit* unit = object ? object->AsUnit() : nullptr;
    const CUnitTemplate* type = unit ? unit->GetTemplate() : nullptr;
    const IUnitTemplateAIData* data = type ? type->GetAIQuickCombatData() : nullptr;
    return data ? data->GetWeightedValue() : 0.0f;
}

// The unit behind a world object, without a cast through the object's bases.
const CUnit* UnitOf(IWorldPoi* poi) {
    const CPoiObject* object = poi->AsPoiObject();
    return object ? object->AsUnit() : nullptr;
}

bool IsAITarget(int kind) {
    return kind == enumPoiCity || kind == enumPoiAirfield || kind == enumPoiResourceSource ||
           kind == enumPoiFortification || kind == enumPoiUnit;
}

// Multi-region plans whose objects the player leaves alone this turn.
bool IsPlanWithoutDesires(int kind) { return (kind >= 0 && kind <= 3) || kind == 9; }

// The rates of the types summed (and averaged when there are two or more).
bool AverageMovement(const std::vector<const CUnitTemplate*>& types, CMovementRates& out) {
    // The output is cleared first, so an empty list yields zero rates and false. Two types with
    // factors 1 and 3 average to 2. The list must not contain null.
    out.Clear();
    int n = 0;
    float factor = 0.0f;
    float rates[CTerrainMultipliers::kCount] = {};
    for (const CUnitTemplate* t : types) {
        ++n;
        factor += ThoughtRateOf(t);
        for (int i = 0; i < CTerrainMultipliers::kCount; ++i) rates[i] += t->GetMovementRates().GetRate(i);
    }
    // With no types the divisor stays 1, which avoids a division by zero.
    const float divisor = n >= 2 ? static_cast<float>(n) : 1.0f;
    out.SetRateFactor(factor / divisor);
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) out.SetRate(i, rates[i] / divisor);
    return n >= 1;
}

}  // namespace

CAIThoughtDatabase::CAIThoughtDatabase(CAIBrain* brain) : m_pBrain(brain) {
    // These comparators answer true for equal keys as well. CListSort is given that form, but
    // std::sort would not accept it, since it demands a strict ordering.
    m_SortedDesires = CListSort<CAIDesireSpatial*>(
        [](CAIDesireSpatial* const& a, CAIDesireSpatial* const& b) { return a->Score >= b->Score; });
    for (int k = 0; k < kScores; ++k)
        m_ScoreLists[k] = CListSort<CAITacticalProject2*>(
            [k](CAITacticalProject2* const& a, CAITacticalProject2* const& b) {
                // k is captured by value because the comparator lives on in the list after the
                // loop has ended.
                return a->InitialEvaluationScore[k] >= b->InitialEvaluationScore[k];
            });
    m_Strategies = CListSort<CAITacticalProject2Strategy*>(
        [](CAITacticalProject2Strategy* const& a, CAITacticalProject2Strategy* const& b) {
            // The key is worked out during the comparison and may fight a battle if a best-case
            // plan is dirty, so sorting strategies is not free.
            return a->GetBestCaseValue() >= b->GetBestCaseValue();
        });
}

// The regions' cached pathways belong to the shared data, which may already
// be gone when a brain is destroyed: only the pass's own objects are freed here.
CAIThoughtDatabase::~CAIThoughtDatabase() {
    // Projects go before the desires because their goal lists point at them; the sorted list is
    // emptied before m_Desires frees what it points at.
    ClearProjects();
    m_SortedDesires.RemoveAll();
    m_Desires.clear();
    m_Warzones.clear();
}

// Context

CAICommonData* CAIThoughtDatabase::GetCommonData() const {
    // The context getters answer null without a brain, and GetPlayer answers 0, so callers have to
    // test before use.
    return m_pBrain ? m_pBrain->Members().m_World.m_pCommonData : nullptr;
}

CWorldDescServer* CAIThoughtDatabase::GetWorld() const {
    return m_pBrain ? m_pBrain->Members().m_World.m_pWorld : nullptr;
}

int CAIThoughtDatabase::GetPlayer() const { return m_pBrain ? m_pBrain->Members().m_World.m_iPlayer : 0; }

CAIRegionManager* CAIThoughtDatabase::GetAIRegionManager() const {
    return m_pBrain ? m_pBrain->Members().m_World.m_pRegions : nullptr;
}

CMultiRegionManager* CAIThoughtDatabase::GetMultiRegionManager() const {
    return m_pBrain ? m_pBrain->Members().m_World.m_pMultiRegions : nullptr;
}

const CMultiRegionNationwidePathways* CAIThoughtDatabase::GetNationalData() const {
    CAICommonData* data = GetCommonData();
    return data ? data->GetNationalData(GetPlayer()) : nullptr;
}

int CAIThoughtDatabase::GetRelation(int a, int b) const {
    const CWorldDescServer* world = GetWorld();
    // Without a world the answer is 2, which is neither the 1 that CreateDesires treats as hostile
    // nor the 3 or 4 that CreateWarzones passes over.
    return world ? world->GetRelation(a, b) : 2;
}

float CAIThoughtDatabase::GetDistance(float x1, float y1, float x2, float y2) const {
    const CWorldDescServer* world = GetWorld();
    // Without a world the distance is measured on a flat plane: from (0, 0) to (3, 4) it is 5.
    return world ? world->GetDistance(x1, y1, x2, y2) : std::hypot(x2 - x1, y2 - y1);
}

const std::vector<CAIPoiObject*>& CAIThoughtDatabase::GetAIPoiObjects() const {
    // Static because the method returns a reference, which must still refer to something after the
    // call when there is no brain.
    static const std::vector<CAIPoiObject*> kNone;
    return m_pBrain ? m_pBrain->GetAIPoiObjects() : kNone;
}

// Steps

void CAIThoughtDatabase::Reset() {
    // Empties the database for a new pass, pointers before the objects they refer to. Warzones are
    // left standing; they have their own ClearWarzones.
    ClearProjects();
    m_SortedDesires.RemoveAll();
    m_Desires.clear();
    m_ForeignUnitTypes.Clear();
    m_BuildableUnitTypes.Clear();
    m_FieldedUnitTypes.Clear();
    m_BuildableOrFieldedUnitTypes.Clear();
    m_MyObjects.clear();
    m_MyCities.clear();
    m_MySeaTransports.clear();
    m_MyAirTransports.clear();
    m_MyAirUnits.clear();
    m_MyFifthUnits.clear();
    m_MyCarriers.clear();
    // The regions outlive the pass, so pathways cached on them have to be dropped explicitly. A
    // region is skipped if the manager does not hold that same object as the AI region of its
    // index.
    if (CAIRegionManager* regions = GetAIRegionManager())
        for (CGenericRegion* region : regions->GetRegions())
            if (CAIRegion* ai = regions->GetAIRegion(region->m_iIndex); ai == region) ai->ClearCachedPathways();
}

// Projects and strategies

void CAIThoughtDatabase::AddProject(std::unique_ptr<CAITacticalProject2> project) {
    if (!project) return;
    // A project enters the list of a score only if that score is above 0, yet it is owned either
    // way. The lists must be served before the move below, which leaves the local pointer null.
    for (int k = 0; k < kScores; ++k)
        if (project->InitialEvaluationScore[k] > 0.0f) m_ScoreLists[k].AddSorted(project.get());
    m_AllProjects.push_back(std::move(project));
}

void CAIThoughtDatabase::AddStrategy(CAITacticalProject2Strategy* strategy) {
    // Inserting compares best-case values, so the strategy's best-case plan should have been
    // worked out by now.
    if (strategy) m_Strategies.AddSorted(strategy);
}

void CAIThoughtDatabase::FillProjectsByScore2(CListSort<CAITacticalProject2*>& list) const {
    // The caller's list is replaced together with its ordering. Unlike m_ScoreLists[2], it takes
    // in projects whose score is 0 or less.
    list = CListSort<CAITacticalProject2*>([](CAITacticalProject2* const& a, CAITacticalProject2* const& b) {
        return a->InitialEvaluationScore[2] >= b->InitialEvaluationScore[2];
    });
    for (const auto& project : m_AllProjects) list.AddSorted(project.get());
}

// Ranks start at 1 and leave no gaps: if the second of three projects has a forbidden goal, the
// first and third get 1 and 2. The skipped project keeps whatever rank it had.
void CAIThoughtDatabase::NumberScoreOrders() {
    for (int k = 0; k < kScores; ++k) {
        int rank = 0;
        for (CAITacticalProject2* project : m_ScoreLists[k])
            if (!project->HasForbiddenGoal()) project->m_nScoreRank[k] = ++rank;
    }
}

// The strategies belong to the projects: the sorted lists go first.
void CAIThoughtDatabase::ClearProjects() {
    m_Strategies.RemoveAll();
    for (auto& list : m_ScoreLists) list.RemoveAll();
    m_AllProjects.clear();
}

// Sorts types into four sets. One that can be built but is not fielded lands in all but the
// fielded set, and a type seen just on a foreign unit lands in m_AllUnitTypes alone. The averages
// below, and the kind 1 check in BuildRequirement, rely on these sets.
void CAIThoughtDatabase::CollectUnitTypes() {
    m_AllUnitTypes.Clear();
    m_BuildableUnitTypes.Clear();
    m_FieldedUnitTypes.Clear();
    m_BuildableOrFieldedUnitTypes.Clear();
    if (!m_pBrain) return;
    CAIObjectWorld& view = m_pBrain->Members().m_World;
    // The rules of the game in progress say what the player can build; a
    // world without them (built in code) keeps the list it was given.
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    if (const CUnitset* rules = context && view.m_pWorld ? context->GetCurrentUnitset() : nullptr) {
        // The list belongs to the brain's view of the world, not to this database, so the rebuilt
        // list is also what others reading that view will find.
        view.m_BuildableTypes.clear();
        // A type without a build option is left out before the rules are asked whether the player
        // can build it.
        for (const auto& type : rules->GetUnitTemplates())
            if (type->GetBuildOption() && rules->CanPlayerBuild(view.m_iPlayer, type->GetBuildOption(), false))
                view.m_BuildableTypes.push_back(type.get());
    }
    for (const CUnitTemplate* type : view.m_BuildableTypes) {
        if (!type) continue;
        m_AllUnitTypes.Add(type);
        m_BuildableUnitTypes.Add(type);
        m_BuildableOrFieldedUnitTypes.Add(type);
    }
    CWorldDescServer* world = GetWorld();
    if (!world) return;
    const int player = GetPlayer();
    // Units of every owner are scanned; removed ones and those without a template do not count.
    // Without a world the sets hold just the buildable types.
    for (IWorldPoi* poi : world->GetAllObjects()) {
        const CUnit* unit = UnitOf(poi);
        if (!unit || unit->IsRemoved() || !unit->GetTemplate()) continue;
        m_AllUnitTypes.Add(unit->GetTemplate());
        if (unit->GetOwner() == player) {
            m_FieldedUnitTypes.Add(unit->GetTemplate());
            m_BuildableOrFieldedUnitTypes.Add(unit->GetTemplate());
        }
    }
}

void CAIThoughtDatabase::CollectForeignUnitTypes() {
    m_ForeignUnitTypes.Clear();
    CWorldDescServer* world = GetWorld();
    if (!world) return;
    const int player = GetPlayer();
    for (IWorldPoi* poi : world->GetAllObjects()) {
        const CUnit* unit = UnitOf(poi);
        // Units with a relation of 4 or more to the player are not counted as foreign here.
        if (unit && unit->GetTemplate() && unit->GetRelationToPlayer(player) <= 3)
            m_ForeignUnitTypes.Add(unit->GetTemplate());
    }
}

// Keeps cities and units; other objects of the player, such as airfields, do not enter
// m_MyObjects. The counts below and the city times of the tactical plans see nothing until this
// has run.
void CAIThoughtDatabase::CollectMyObjects() {
    m_MyObjects.clear();
    m_MyCities.clear();
    m_MySeaTransports.clear();
    m_MyAirTransports.clear();
    m_MyAirUnits.clear();
    m_MyCarriers.clear();
    for (CAIPoiObject* object : GetAIPoiObjects()) {
        if (!object->IsMine()) continue;
        if (auto* city = dynamic_cast<CAICity*>(object)) {
            m_MyObjects.push_back(city);
            m_MyCities.push_back(city);
        } else if (auto* unit = dynamic_cast<CAIUnit*>(object)) {
            m_MyObjects.push_back(unit);
            // The special lists overlap on purpose of use: a ship that takes both land units and
            // aircraft is in m_MySeaTransports and m_MyCarriers as well as m_MyObjects.
            if (unit->GetLandUnitCapacity() > 0 && unit->IsWater()) m_MySeaTransports.push_back(unit);
            if (unit->GetLandUnitCapacity() > 0 && unit->IsAir()) m_MyAirTransports.push_back(unit);
            if (unit->GetAirUnitCapacity() > 0) m_MyCarriers.push_back(unit);
            if (unit->IsAir()) m_MyAirUnits.push_back(unit);
        }
    }
}

void CAIThoughtDatabase::ClearWarzones() { m_Warzones.clear(); }

// Finds the hottest region, makes a zone around it, cools the regions nearby and repeats until the
// remaining heat is too low. Zones are appended, so call ClearWarzones first for a fresh set.
void CAIThoughtDatabase::CreateWarzones() {
    CAIRegionManager* regions = GetAIRegionManager();
    if (!regions) return;
    const int player = GetPlayer();
    const int players = regions->GetPlayerCount() > 0 ? regions->GetPlayerCount() : 0;
    // The heats are this player's own: the regions are shared by every
    // player's plan, and plans may run side by side.
    const std::vector<CGenericRegion*>& all = regions->GetRegions();
    // Runs parallel to the region list: heats[i] belongs to all[i], and a null region keeps 0.
    std::vector<float> heats(all.size(), 0.0f);
    std::vector<size_t> candidates;
    for (size_t i = 0; i < all.size(); ++i) {
        const CGenericRegion* region = all[i];
        if (!region) continue;
        float heat = 0.0f;
        for (int j = 1; j <= players; ++j) {
            if (j == player) continue;
            const int r = GetRelation(player, j);
            // Shared ownership with players of relation 3 or 4 makes no region hot.
            if (r == 3 || r == 4) continue;
            // The strongest single rival counts, not the sum: shares of 0.2 and 0.3 give 0.3.
            heat = std::max(heat, region->GetSharedOwnership(player, j));
        }
        heats[i] = heat;
        if (heat > 0.0f) candidates.push_back(i);
    }
    const std::vector<CAIPoiObject*> objects = GetAIPoiObjects();
    for (int k = 0;; ++k) {
        const CGenericRegion* core = nullptr;
        float coreHeat = 0.0f;
        // Cooled regions stay among the candidates with heat 0. If just those are left, the
        // threshold below ends the search. Equal heats go to the region listed first.
        for (size_t i : candidates)
            if (!core || heats[i] > coreHeat) {
                core = all[i];
                coreHeat = heats[i];
            }
        // The bar rises by 0.1 with each zone made. Far apart regions with heats 0.5, 0.25 and
        // 0.25 give two zones: 0.5 passes 0.1 and 0.25 passes 0.2, but the third would need more
        // than 0.3.
        if (!core || !(coreHeat > 0.1f * static_cast<float>(k) + 0.1f)) break;
        auto zone = std::make_unique<CAIWarzoneLocation>();
        zone->x = core->m_fX;
        zone->y = core->m_fY;
        zone->m_fHeat = coreHeat;
        // Cooling the surroundings keeps the next core more than 180 away. Membership is not
        // exclusive, so a region between two cores can be listed in both zones.
        for (size_t i = 0; i < all.size(); ++i)
            if (const CGenericRegion* region = all[i];
                region && GetDistance(zone->x, zone->y, region->m_fX, region->m_fY) <= 180.0f) {
                heats[i] = 0.0f;
                zone->m_Regions.push_back(region->m_iIndex);
            }
        for (CAIPoiObject* object : objects) {
            // Objects that exist just as an assumption of the planning must not add strength to a
            // zone.
            if (object->m_bHypothetical) continue;
            float ox = 0.0f, oy = 0.0f;
            object->GetPosition(ox, oy);
            const float d = GetDistance(zone->x, zone->y, ox, oy);
            if (d > 300.0f) continue;
            // Full weight up to 150, then a straight fall to 0 at 300: an object at 225 counts
            // half.
            const float weight = d <= 150.0f ? 1.0f : (300.0f - d) / 150.0f;
            const int r = object->GetRelationToOwner();
            if (r == 2) continue;
            // The own side includes whatever has a relation of 3 or more, not just the player's
            // objects. Relation 2 has been dropped above, and lower ones count as enemy.
            const bool own = r >= 3;
            if (r < 2 || own) {
                float& strength = own ? zone->m_fOwnUnitStrength : zone->m_fEnemyUnitStrength;
                float& assets = own ? zone->m_fOwnAssetValue : zone->m_fEnemyAssetValue;
                // Units feed the strength sums with their combat value, cities and resource sites
                // feed the asset sums with production and amount. Other kinds of object add
                // nothing.
                if (dynamic_cast<CAIUnit*>(object))
                    strength += weight * CombatValueOf(object->GetWorldObject());
                else if (auto* city = dynamic_cast<CAICity*>(object))
                    assets += weight * city->GetProduction();
                else if (auto* site = dynamic_cast<CAIResource*>(object))
                    assets += weight * site->GetAmount();
            }
        }
        m_Warzones.push_back(std::move(zone));
    }
}

// Works in separate passes: make the desires, work out access, resistance and connections, then
// score and sort. Desires are appended to m_Desires, so Reset has to come first in a new pass.
void CAIThoughtDatabase::CreateDesires() {
    CStopwatch watch;
    watch.Start();
    DebugLogBool(true);
    const int player = GetPlayer();
    CWorldDescServer* world = GetWorld();
    DebugLogBool(true);
    const CMultiRegionNationwidePathways* national = GetNationalData();
    CAIRegionManager* regions = GetAIRegionManager();
    for (CAIPoiObject* object : GetAIPoiObjects()) {
        // Done before the checks below, so objects that get no desire this time also lose their
        // pointers to desires of an earlier pass.
        object->m_TargetingDesires.clear();
        CPoiObject* w = object->GetWorldObject();
        if (!national || !world) continue;
        const CMultiRegion* home = object->GetMultiRegion();
        const CRegionPathwayItem* item = home ? national->GetSet(2).GetItem(home->m_iIndex) : nullptr;
        // An object whose region has no entry in the player's pathways, or lies more than 1200
        // along them, is out of reach and gets no desire.
        if (!item || item->m_fDistance > 1200.0f) continue;
        // The brain needs no test here: national data is reached through it, so a null brain has
        // already led to the continue above.
        const auto& plans = m_pBrain->GetMultiRegionPlans();
        // The plan list may be shorter than the region index or have gaps, and both are treated as
        // no plan, which lets the object through.
        if (static_cast<size_t>(home->m_iIndex) < plans.size() && plans[home->m_iIndex] &&
            IsPlanWithoutDesires(plans[home->m_iIndex]->m_iPlanKind))
            continue;
        if (!w || !IsAITarget(w->GetKind())) continue;
        const int r = world->GetRelation(player, w->GetOwner());
        // An object with owner 0 is a target whatever the relation says. Otherwise relations 1, 2
        // and 3 qualify, and the object is passed over for the rest.
        const bool hostile = w->GetOwner() == 0 || r == 1;
        const bool other = r == 2 || r == 3;
        if (!hostile && !other) continue;
        std::vector<std::unique_ptr<CAIDesirePoiObject>> made;
        switch (w->GetKind()) {
            // A city gets two separate desires, so taking it and merely harming it are scored
            // independently.
            case enumPoiCity:
                made.push_back(std::make_unique<CAIDesireCaptureCitRes>());
                made.push_back(std::make_unique<CAIDesireDamageCity>());
                break;
            case enumPoiResourceSource: made.push_back(std::make_unique<CAIDesireCaptureCitRes>()); break;
            case enumPoiAirfield: made.push_back(std::make_unique<CAIDesireCaptureAirfield>()); break;
            case enumPoiUnit: {
                // A land unit riding a ship at sea cannot be reached as such.
                const auto* unit = dynamic_cast<const CUnit*>(w);
                float x = 0.0f, y = 0.0f;
                object->GetPosition(x, y);
                const CAIRegion* region = regions ? regions->GetAIRegionAt(x, y) : nullptr;
                const bool carriedAtSea = unit && unit->GetTemplate() && unit->GetTemplate()->IsLandUnit() &&
                                          unit->IsInsideUnit() && region &&
                                          region->m_iClass == CPathfinderPoint::kClassWater;
                if (!carriedAtSea) made.push_back(std::make_unique<CAIDesireDestroyUnit>());
                break;
            }
            default: break;
        }
        for (auto& desire : made) {
            desire->m_pBrain = m_pBrain;
            desire->m_pDatabase = this;
            desire->SetTarget(object);
            m_Desires.push_back(std::move(desire));
        }
    }
    DebugLogBool(true);
    // Built after the loop because the neighbour search scans m_Desires and has to find the
    // complete set.
    std::vector<CAIDesireSpatial*> spatial;
    for (const auto& desire : m_Desires)
        if (CAIDesireSpatial* s = desire->AsSpatial()) spatial.push_back(s);
    DebugLogBool(true);
    for (CAIDesireSpatial* d : spatial) {
        d->CalculateAccessibility();
        d->CollectResistance();
        std::vector<CAIDesireSpatial*> near;
        const CLocation at = d->GetPosition();
        // The search also finds the desire itself, hence the test below. A connection is added
        // from d's side alone; the reverse follows on the other desire's turn if d lies near it.
        CollectDesiresNear(at.m_fX, at.m_fY, 250.0f, near);
        for (CAIDesireSpatial* e : near)
            if (e != d) d->AddConnection(player, e);
    }
    DebugLogBool(true);
    for (CAIDesireSpatial* d : spatial) {
        // Scored in a second loop so that all connections exist by then, and before the insertion,
        // because the sorted list compares Score.
        d->CalculateScore(1);
        m_SortedDesires.AddSorted(d);
    }
    watch.Stop();
    DebugLog(FormatString(L"CAIThoughtDatabase::CreateDesires - EntireMethod %f", watch.GetSeconds()));
    DebugLogBool(true);
}

// Own objects

int CAIThoughtDatabase::CountMyUnits() const {
    // Counts what CollectMyObjects found. The lambda returns a pointer, and a failed cast is null
    // and so counts as false.
    return static_cast<int>(std::count_if(m_MyObjects.begin(), m_MyObjects.end(),
                                          [](const CAIPoiObject* o) { return dynamic_cast<const CAIUnit*>(o); }));
}

int CAIThoughtDatabase::CountMyCities() const {
    return static_cast<int>(std::count_if(m_MyObjects.begin(), m_MyObjects.end(),
                                          [](const CAIPoiObject* o) { return dynamic_cast<const CAICity*>(o); }));
}

int CAIThoughtDatabase::CountUnreservedObjects() const {
    // Reservations are read at the time of the call and nothing is cached, so the answer can
    // change within a pass.
    return static_cast<int>(
        std::count_if(m_MyObjects.begin(), m_MyObjects.end(), [](const CAIPoiObject* o) { return !o->IsReserved(); }));
}

int CAIThoughtDatabase::CountUnreservedCities() const {
    return static_cast<int>(std::count_if(m_MyObjects.begin(), m_MyObjects.end(), [](const CAIPoiObject* o) {
        return !o->IsReserved() && dynamic_cast<const CAICity*>(o);
    }));
}

int CAIThoughtDatabase::CountUnreservedUnits() const {
    return static_cast<int>(std::count_if(m_MyObjects.begin(), m_MyObjects.end(), [](const CAIPoiObject* o) {
        return !o->IsReserved() && dynamic_cast<const CAIUnit*>(o);
    }));
}

void CAIThoughtDatabase::CollectUnreservedObjects(std::vector<CAIPoiObject*>& out) const {
    out.clear();
    for (CAIPoiObject* o : m_MyObjects)
        if (!o->IsReserved()) out.push_back(o);
}

int CAIThoughtDatabase::CountCitiesWithBuilding(const CString& name) const {
    int n = 0;
    // A city counts once however many such buildings it has, and an entry without a city object
    // behind it is passed over.
    for (const CAICity* city : m_MyCities)
        if (city->m_pCity && city->m_pCity->CountBuildingsNamed(name) >= 1) ++n;
    return n;
}

// Desires

void CAIThoughtDatabase::CollectDesiresNear(float x, float y, float radius,
                                            std::vector<CAIDesireSpatial*>& out) const {
    // Measures to the edge of the desire's area: one at distance 280 with radius 40 is within 250,
    // since 240 is less. Results are appended, so the caller decides whether to clear the list.
    for (const auto& desire : m_Desires)
        if (CAIDesireSpatial* d = desire->AsSpatial())
            if (d->GetDistanceTo(x, y) - d->GetRadius() < radius) out.push_back(d);
}

// Bases

void CAIThoughtDatabase::CollectBases(int player, bool liveOnly, const std::function<bool(const CUnitTemplate&)>& carrier,
                                      std::vector<CPoiObject*>& out) const {
    // Cities and airfields qualify if the player owns them or has relation 3 or 4 to the owner.
    // Units qualify just when they are the player's own and pass the carrier test.
    out.clear();
    CWorldDescServer* world = GetWorld();
    if (!world) return;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        CPoiObject* object = poi->AsPoiObject();
        if (!object || (liveOnly && object->IsRemoved())) continue;
        const int owner = object->GetOwner();
        const int kind = object->GetKind();
        if (kind == enumPoiCity || kind == enumPoiAirfield) {
            const int r = world->GetRelation(player, owner);
            if (owner == player || r == 3 || r == 4) out.push_back(object);
        } else if (kind == enumPoiUnit && owner == player) {
            // The kind has been checked to be a unit, which is what permits the static cast. The
            // carrier test is called with an existing type.
            const CUnitTemplate* type = static_cast<const CUnit*>(object)->GetTemplate();
            if (type && type->m_iNumberOfUnits > 0 && carrier(*type)) out.push_back(object);
        }
    }
}

void CAIThoughtDatabase::CollectAirBases(int player, std::vector<CPoiObject*>& out) const {
    // Passes false for liveOnly, so removed objects are not filtered out as they are in
    // CollectBasesForType.
    CollectBases(player, false, [](const CUnitTemplate& t) { return t.CanLaunchContainedAirUnits(); }, out);
}

void CAIThoughtDatabase::CollectBasesForType(int player, const CUnitTemplate* type,
                                             std::vector<CPoiObject*>& out) const {
    std::vector<CPoiObject*>* kept = nullptr;
    if (m_bKeepBases) {
        // Reserves the entry and looks it up in one step. While m_bKeepBases is set, a kept answer
        // is returned as it stands, so the flag suits stretches in which the world does not
        // change.
        const auto [at, added] = m_KeptBases.try_emplace({player, type});
        if (!added) {
            out = at->second;
            return;
        }
        kept = &at->second;
    }
    CollectBases(
        player, true,
        [type](const CUnitTemplate& t) {
            // A carrier must be able to take the aircraft aboard, let it land and launch it again;
            // one missing ability rules it out.
            return t.m_bIsLandingPadForAirUnits && t.m_bCanLaunchAirUnits && t.CanContain(type);
        },
        out);
    // Filled after the search. CollectBases does not touch m_KeptBases, so the pointer to the
    // entry still holds.
    if (kept) *kept = out;
}

namespace {

// The cheapest of the bases by the unit's reach map: 0 within 10, else the
// distance plus the strength danger along the way.
bool CheapestBase(CAIUnit* unit, const std::vector<CAIPoiObject*>& bases, CAIPoiObject*& base, float& cost) {
    const CRegionPathwaySet& reach = unit->GetCachedReachMap();
    float best = CAIThoughtDatabase::kNone;
    CAIPoiObject* found = nullptr;
    for (CAIPoiObject* candidate : bases) {
        float x = 0.0f, y = 0.0f;
        candidate->GetPosition(x, y);
        const CRegionPathwayItem* item = reach.GetItemAt(x, y);
        // A base that the unit's reach map does not cover cannot be reached and is passed over.
        if (!item) continue;
        // Under a distance of 10 the danger is ignored as well. Distance 40 with a term of 5 costs
        // 45. The first of equally cheap bases wins.
        const float c = item->m_fDistance < 10.0f ? 0.0f : item->m_fDistance + item->m_fTerm4;
        if (c < best) {
            best = c;
            found = candidate;
        }
    }
    base = found;
    // A cost of 0 is ambiguous, as it stands for both no base and one close by; the return value
    // tells them apart.
    cost = found ? best : 0.0f;
    return found != nullptr;
}

// An object inside a city or airfield qualifies too, so the base found may be a unit stationed
// there.
bool IsCityOrAirfieldOrInOne(const CAIPoiObject* object) {
    if (dynamic_cast<const CAICity*>(object) || dynamic_cast<const CAIAirfield*>(object)) return true;
    const CPoiObject* w = object->GetWorldObject();
    return w && (w->IsInsideCity() || w->IsInsideAirfield());
}

}  // namespace

bool CAIThoughtDatabase::FindUpgradeBase(CAIUnit* unit, CAIPoiObject*& base, float& cost) const {
    // The outputs are reset before the first check, so they are defined on a false return as well.
    base = nullptr;
    cost = 0.0f;
    if (!unit || !unit->m_pUnit || !unit->m_pUnit->CanUpgrade()) return false;
    std::vector<CAIPoiObject*> bases;
    // The unit itself is not excluded, so one that stands in a city can come out as its own base.
    // Bases must have the same owner, and friendly players' cities do not count.
    for (CAIPoiObject* object : GetAIPoiObjects())
        if (object->GetOwner() == unit->GetOwner() && IsCityOrAirfieldOrInOne(object)) bases.push_back(object);
    return CheapestBase(unit, bases, base, cost);
}

bool CAIThoughtDatabase::FindRepairBase(CAIUnit* unit, CAIPoiObject*& base, float& cost) const {
    base = nullptr;
    cost = 0.0f;
    // A unit that needs no repair has no repair base, even when it stands in a city.
    if (!unit || unit->m_fRepairNeed <= 0.0f) return false;
    std::vector<CAIPoiObject*> bases;
    for (CAIPoiObject* object : GetAIPoiObjects()) {
        if (object == unit || object->GetOwner() != unit->GetOwner()) continue;
        const CPoiObject* w = object->GetWorldObject();
        // The detailed check applies when both world objects are known; without them the repair
        // rate alone decides.
        if (unit->m_pUnit && w && !unit->m_pUnit->CanBeRepairedIn(w)) continue;
        // A rate of exactly 0 means that this object cannot repair the type.
        if (object->GetRepairRateFor(unit->GetUnitType()) != 0.0f) bases.push_back(object);
    }
    return CheapestBase(unit, bases, base, cost);
}

// Averages

bool CAIThoughtDatabase::GetAverageLandMovement(CMovementRates& out) const {
    // Averages over types the player can build, so CollectUnitTypes must have run. Fielded types
    // that can no longer be built do not count. With no land type the answer is false and the
    // rates are zero.
    std::vector<const CUnitTemplate*> types;
    for (const CUnitTemplate* t : m_BuildableUnitTypes.GetTypes())
        if (t->IsLandUnit()) types.push_back(t);
    return AverageMovement(types, out);
}

bool CAIThoughtDatabase::GetAverageSeaTransportMovement(CMovementRates& out) const {
    std::vector<const CUnitTemplate*> types;
    // A ship counts as a sea transport if it has room for land units, the same test that
    // CollectMyObjects applies to units.
    for (const CUnitTemplate* t : m_BuildableUnitTypes.GetTypes())
        if (t->IsWaterUnit() && t->GetLandUnitCapacity() > 0) types.push_back(t);
    return AverageMovement(types, out);
}

// Works on whichever type set it is handed. A ship must be able to contain this very type, not
// just land units in general. The result 0 means that no type in the set can carry it by sea.
float CAIThoughtDatabase::GetFastestSeaTransportRate(const CUnitTemplate* type, const CAIUnitTypeMaxima& set) {
    float best = 0.0f;
    for (const CUnitTemplate* t : set.GetTypes())
        if (t->IsWaterUnit() && t->GetLandUnitCapacity() > 0 && t->m_iNumberOfUnits > 0 && t->CanContain(type))
            best = std::max(best, ThoughtRateOf(t));
    return best;
}

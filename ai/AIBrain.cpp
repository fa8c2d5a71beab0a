/*
 * Runs a computer player's turn and builds the tables its planning reads. PreProcess creates the
 * AI objects and arms MakePlan, which works out desires, transport reach and projects;
 * CarryOutPlan then issues the orders, plans production and balances stockpiles. Flags keep each
 * stage to one run until it is armed again. The geo table has its own order: CreateAIGeos builds
 * and ranks the entries, ClassifyGeoTable gives them a situation and a plan, and
 * CreateMultiRegionPlans turns those into plan kinds per region. The brain owns the AI objects,
 * and its lookup lists hold plain pointers into that store.
 */
#include "ai/AIBrain.h"

#include <algorithm>
#include <cmath>

#include "ai/AIGame.h"
#include "ai/AIObjects.h"
#include "ai/AIPlannerGame.h"
#include "ai/AIPlayer.h"
#include "ai/AIThoughtDatabase.h"
#include "rules/MovementRates.h"
#include "rules/UnitTemplate.h"
#include "world/Geo.h"

// Supplies just the object maker and the thought database. The other members stay null, so the
// brain has to test them before use.
CAIBrainMembers IAIGame::CreateBrainMembers(int player) {
    (void)player;
    CAIBrainMembers members;
    members.m_pObjects = std::make_unique<CAIObjectMaker>();
    members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
    return members;
}

// The position in this list is the stopwatch number: the constants below use 0, 1, 2 and 13, so an
// entry put in between would shift the names.
const char* const CAIBrain::kStopwatchNames[kStopwatches] = {
    "CreateDesires",
    "CreateTacticalProjects",
    "AllocateTacticalProjects",
    "CreateStrategiesAndUnitActionIdeas",
    "MyCities_InvokePathwaysToEverywhere",
    "MyUnits_CreateUnitActionIdeas",
    "m_MyUnits_CalculateTimeToTarget",
    "m_MyUnits_CalculateTimeToTarget_InvokePathwaysToEverywhere",
    "m_MyUnits_CalculateTimeToTarget_TargetDesire_InvokePathToEverywhere",
    "m_MyUnits_CalculateTimeToTarget_InvokePath2",
    "m_MyUnits_CalculateTimeToTarget_TransportComboAssistedMovementTime",
    "m_GetTransportAssistedMovementPathTime",
    "m_MyUnits_InvokeTransportMovementDescs",
    "TransportCalculationsTime",
    "CreateBestCaseActionIdeas",
    "CreateTaskForcesAndPredefinedSteps",
};

namespace {

constexpr int kCreateDesires = 0, kCreateTacticalProjects = 1, kAllocateTacticalProjects = 2,
              kTransportCalculationsTime = 13;

// Situations of a land geo by who holds objects there.
int LandSituation(const CAIGeo& g) {
    const int u = g.Count(CAIGeo::kUnowned), o = g.Count(CAIGeo::kOwn);
    const int f = g.Count(CAIGeo::kTeammates) + g.Count(CAIGeo::kAllies);
    const int n = g.Count(CAIGeo::kNeutral), w = g.Count(CAIGeo::kEnemies);
    if (g.m_iObjectCount == 0) return 7;
    if (n == 0 && w == 0) {
        if (u >= 1 && o == 0 && f == 0) return 8;
        if (u == 0 && o >= 1 && f == 0) return 9;
        if (u >= 1 && o >= 1 && f == 0) return 10;
        if (u == 0 && o == 0 && f >= 1) return 11;
        if (u >= 1 && o == 0 && f >= 1) return 12;
        if (u == 0 && o >= 1 && f >= 1) return 13;
        // Only geos with unowned, own and friendly objects together get here, since the pairs were
        // taken above.
        if (u >= 1 && o + f >= 1) return 14;
        return 7;  // objects, but none the counts place
    }
    if (o + f == 0) {
        if (u == 0 && n >= 1 && w == 0) return 15;
        if (u >= 1 && n >= 1 && w == 0) return 16;
        if (u == 0 && n == 0 && w >= 1) return 17;
        if (u >= 1 && n == 0 && w >= 1) return 18;
    }
    // Mixtures end here, for example own objects beside enemy ones, or neutral and enemy ones
    // together.
    return 19;
}

int Situation(const CAIGeo& g) {
    switch (g.GetKind()) {
        case enumGeoImpassible: return 1;
        case enumGeoRoad: return 7;
        case enumGeoWater:
            // With one neighbour and no objects, size 39 still gives 5, while size 40 gives 4.
            if (g.GetNeighbourCount() == 1 && g.m_iObjectCount == 0 && g.GetSize() <= 39) return 5;
            if (g.GetSize() >= 15001) return 6;
            return g.m_iObjectCount > 0 ? 3 : 4;
        case enumGeoLand: return LandSituation(g);
        default: return 0;
    }
}

int Plan(const CAIGeo& g) {
    switch (g.GetKind()) {
        case enumGeoImpassible:
        case enumGeoRoad: return 3;
        case enumGeoLand:
            if (g.m_iSituation == 9) return 12;
            if (g.m_iSituation == 10) return 15;
            if (g.m_iSituation == 7) return 3;
            // Plan 8 is provisional for land: ClassifyGeoTable replaces it by rank and by who
            // holds objects there. An own strength above 0 brings in even a distant geo.
            return g.m_fNearestOwnDistance < 1000.0f || g.m_fOwnStrength > 0.0f ? 8 : 11;
        default:
            if (g.m_iSituation == 5) return 3;
            if (g.m_iSituation == 6) return 7;
            return 4;
    }
}

// Each value of the entry becomes the smaller of the two; an absent entry takes the other's.
void MergeEntry(CAIPathwayEntry& into, const CAIPathwayEntry& from) {
    if (!from.m_bPresent) return;
    if (!into.m_bPresent) {
        into = from;
        return;
    }
    // Each measure is merged by itself, so the result can take its time from one source and its
    // distance from another and need not describe any single unit.
    for (int m = 0; m < CAIPathwayEntry::kMeasures; ++m)
        into.m_fMeasures[m] = std::min(into.m_fMeasures[m], from.m_fMeasures[m]);
    into.m_iTransitions = std::min(into.m_iTransitions, from.m_iTransitions);
}

}  // namespace

CAIBrain::CAIBrain(CAIBrainMembers members) : m_Members(std::move(members)) {
    if (m_Members.m_pThoughts) m_Members.m_pThoughts->SetBrain(this);
    if (m_Members.m_pProjects) m_Members.m_pProjects->SetBrain(this);
    if (m_Members.m_pBuildPlanner) m_Members.m_pBuildPlanner->SetBrain(this);
    if (m_Members.m_pBorderWatch) m_Members.m_pBorderWatch->SetBrain(this);
    if (m_Members.m_pTransports) m_Members.m_pTransports->SetBrain(this);
}

CAIThoughtDatabase* CAIBrain::GetThoughtDatabase() const {
    return dynamic_cast<CAIThoughtDatabase*>(m_Members.m_pThoughts.get());
}

// Projects hold reservations on the AI objects: they go first.
CAIBrain::~CAIBrain() {
    if (CAIThoughtDatabase* thoughts = GetThoughtDatabase()) thoughts->ClearProjects();
    FreeTurnObjects();
}

int CAIBrain::PlayerNumber() const { return m_pOwner ? m_pOwner->GetPlayerNumber() : 0; }

// Turn data

void CAIBrain::FreeTurnObjects() {
    int deleted = 0;
    // Objects are deleted one at a time so that the game gets a pause after each 50: 120 objects
    // make two pauses.
    while (!m_AIObjects.empty()) {
        m_AIObjects.pop_back();
        if (++deleted % 50 == 0 && m_pOwner) m_pOwner->GetGame().Pause(1);
    }
    // These lists hold plain pointers to the objects just deleted.
    m_AIMapObjectsById.clear();
    m_AIPoiObjects.clear();
    m_AIUnits.clear();
    if (m_Members.m_pBuildPlanner) m_Members.m_pBuildPlanner->ClearBuildNeeds();
    if (m_Members.m_pGeography) m_Members.m_pGeography->ClearCachedMaps();
    ForgetKeptPathwaySets();
    m_BattleMemo.Clear();
    // Empties the slots but keeps their number; CreateMultiRegionPlans sets a new size.
    for (auto& plan : m_Plans) plan.reset();
}

void CAIBrain::ClearTurnData() {
    // Reset comes first, while the AI objects that projects hold reservations on still exist.
    if (m_Members.m_pThoughts) m_Members.m_pThoughts->Reset();
    FreeTurnObjects();
}

// AI objects

void CAIBrain::CreateAIObjects() {
    if (m_Members.m_pObjects) m_Members.m_pObjects->CreateAIObjects(*this);
}

void CAIBrain::AddAIObject(std::unique_ptr<CAIObject> object) {
    if (!object) return;
    // The plain pointers must be stored before the move below empties the argument. If two objects
    // share an id, emplace keeps the first.
    if (object->IsPoiObject()) m_AIMapObjectsById.emplace(object->GetObjectId(), object.get());
    if (auto* poi = dynamic_cast<CAIPoiObject*>(object.get())) {
        m_AIPoiObjects.push_back(poi);
        if (auto* unit = dynamic_cast<CAIUnit*>(poi)) m_AIUnits.push_back(unit);
    }
    m_AIObjects.push_back(std::move(object));
}

CAIObject* CAIBrain::FindAIObject(int objectId) const {
    const auto at = m_AIMapObjectsById.find(objectId);
    return at == m_AIMapObjectsById.end() ? nullptr : at->second;
}

// Pass

void CAIBrain::PreProcess() {
    if (!m_bPreProcessFirstPass) return;
    m_bPreProcessFirstPass = false;
    if (m_Members.m_pThoughts) {
        m_Members.m_pThoughts->CollectUnitTypes();
        m_Members.m_pThoughts->CollectForeignUnitTypes();
    }
    CreateAIObjects();
    if (m_Members.m_pThoughts) m_Members.m_pThoughts->CollectMyObjects();
    m_bProcessFirstPass = true;
}

void CAIBrain::Process() {
    MakePlan();
    CarryOutPlan();
}

void CAIBrain::MakePlan() {
    m_Stopwatches[kTransportCalculationsTime] = CStopwatch();
    // Cleared up front so that an early return leaves CarryOutPlan nothing to apply.
    m_bApplyDue = false;
    if (!m_bProcessFirstPass) return;
    m_bProcessFirstPass = false;
    CAIThoughtDatabase* kept = GetThoughtDatabase();
    if (kept) kept->KeepBasesForTypes(true);
    // The destructor ends the keeping of bases on each way out of the function, an exception
    // included.
    struct SForget {
        CAIThoughtDatabase* m_pThoughts;
        ~SForget() {
            if (m_pThoughts) m_pThoughts->KeepBasesForTypes(false);
        }
    } forget{kept};
    if (m_Members.m_pBuildPlanner) m_Members.m_pBuildPlanner->ResetBuildNeeds();
    if (IAIThoughtDatabase* thoughts = m_Members.m_pThoughts.get()) {
        thoughts->ClearWarzones();
        thoughts->CreateWarzones();
        m_Stopwatches[kCreateDesires].Start();
        thoughts->CreateDesires();
        m_Stopwatches[kCreateDesires].Stop();
    }
    CalculateTransportReach();
    if (IAITacticalProjectManager* projects = m_Members.m_pProjects.get()) {
        m_Stopwatches[kCreateTacticalProjects].Start();
        projects->CreateTacticalProjects();
        m_Stopwatches[kCreateTacticalProjects].Stop();
        m_Stopwatches[kAllocateTacticalProjects].Start();
        projects->AllocateTacticalProjects();
        m_Stopwatches[kAllocateTacticalProjects].Stop();
    }
    // A brain without an owner may still apply its plan; an owner marked for deletion blocks it.
    m_bApplyDue = !(m_pOwner && m_pOwner->IsMarkedForDeletion());
}

void CAIBrain::CarryOutPlan() {
    if (!m_bApplyDue) return;
    m_bApplyDue = false;
    if (IAITacticalProjectManager* projects = m_Members.m_pProjects.get()) projects->IssueTacticalOrders();
    // The owner may have been marked since the plan was made; production and stockpiles are then
    // left alone.
    if (m_pOwner && m_pOwner->IsMarkedForDeletion()) return;
    if (m_Members.m_pBuildPlanner) m_Members.m_pBuildPlanner->PlanProduction();
    BalanceStockpiles();
}

void CAIBrain::BalanceStockpiles() {
    if (m_Members.m_pMarket) m_Members.m_pMarket->BalanceStockpiles();
}

// Geo table

CAIGeo* CAIBrain::GetGeo(int id) const {
    // Ids start at 1, so slot 0 stays empty and id 0 yields null.
    return id >= 1 && static_cast<size_t>(id) < m_Geos.size() ? m_Geos[id].get() : nullptr;
}

void CAIBrain::CreateAIGeos() {
    IAIGeography* geography = m_Members.m_pGeography.get();
    std::vector<const CGeo*> geos;
    if (geography) geos = geography->GetGeos();
    int n = 1;
    // The table is indexed by id and may have gaps: ids 3 and 7 make 8 slots, six of them null.
    for (const CGeo* g : geos)
        if (g && g->m_iId >= n) n = g->m_iId + 1;
    m_Geos.clear();
    m_Geos.resize(static_cast<size_t>(n));
    const int player = PlayerNumber();
    for (const CGeo* g : geos)
        if (g && g->m_iId >= 1 && !m_Geos[g->m_iId]) m_Geos[g->m_iId] = std::make_unique<CAIGeo>(player, g);
    if (geography) {
        const int regions = geography->GetMultiRegionCount();
        for (int i = 1; i <= regions; ++i)
            if (CAIGeo* geo = GetGeo(geography->GetMultiRegionGeoId(i))) {
                geo->m_MultiRegions.push_back(i);
                geography->AddMultiRegionToGeo(*geo, i);
            }
    }
    static const float kEvenWeights[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const float* weights = m_pOwner ? m_pOwner->GetResourceFactors() : kEvenWeights;
    m_SortedGeos.clear();
    for (auto& geo : m_Geos) {
        if (!geo) continue;
        // The clamp keeps a negative asset value out of the square root. Value 400 and distance
        // score 0.5 give 20 * 0.5 = 10.
        geo->m_fScore = std::sqrt(std::max(geo->GetAssetValue(weights), 0.0f)) * geo->GetDistanceScore();
        if (geo->GetKind() != enumGeoLand) continue;
        // After every entry of equal or higher score: ties keep their order.
        auto at = std::find_if(m_SortedGeos.begin(), m_SortedGeos.end(),
                               [&](const CAIGeo* g) { return g->m_fScore < geo->m_fScore; });
        // Keeps the list in falling order of score; the ranks and the quotas in ClassifyGeoTable
        // depend on it.
        m_SortedGeos.insert(at, geo.get());
    }
    for (size_t i = 0; i < m_SortedGeos.size(); ++i) m_SortedGeos[i]->m_iRank = static_cast<int>(i) + 1;
}

void CAIBrain::ClassifyGeoTable() {
    IAIGeography* geography = m_Members.m_pGeography.get();
    const int player = PlayerNumber();
    for (auto& geo : m_Geos) {
        if (!geo) continue;
        if (geography) {
            // The strongest region counts, not the sum; the reset keeps values of an earlier pass
            // out.
            geo->m_fOwnPresence = geo->m_fOwnStrength = 0.0f;
            for (int index : geo->m_MultiRegions) {
                CAIReach reach;
                if (!geography->GetReach(player, index, reach)) continue;
                geo->m_fOwnPresence = std::max(geo->m_fOwnPresence, reach.m_fDistanceWeight);
                geo->m_fOwnStrength = std::max(geo->m_fOwnStrength, reach.m_fAirCover);
            }
        }
        // Situation comes before Plan, which reads it along with the own strength set above.
        geo->m_iSituation = Situation(*geo);
        geo->m_iPlan = Plan(*geo);
    }
    auto eightLand = [](const CAIGeo* g) { return g->GetKind() == enumGeoLand && g->m_iPlan == 8; };
    // Unowned objects only: the five best, and every near one, are taken.
    int taken = 0;
    for (CAIGeo* g : m_SortedGeos)
        if (eightLand(g) && g->m_iSituation == 8) {
            // Near geos are taken whatever the count but still use it up: after five near ones, a
            // sixth at distance 300 gets 9.
            g->m_iPlan = g->m_fNearestOwnDistance < 250.0f || taken < 5 ? 14 : 9;
            if (g->m_iPlan == 14) ++taken;
        }
    // Unowned sites beside friends or neutrals: the first three.
    taken = 0;
    // Geos given 14 or 9 above no longer have plan 8, so eightLand passes them over.
    for (CAIGeo* g : m_SortedGeos)
        if (eightLand(g) && g->GetPlayerTally(0).m_iCount >= 1 &&
            g->Count(CAIGeo::kTeammates) + g->Count(CAIGeo::kAllies) + g->Count(CAIGeo::kNeutral) > 0)
            g->m_iPlan = taken++ < 3 ? 14 : 9;
    taken = 0;
    // Whatever still has plan 8 is settled here, so no ranked land geo keeps it. Teammates without
    // neutrals or enemies give 13, the first six geos with enemies 16, and the rest 9.
    for (CAIGeo* g : m_SortedGeos) {
        if (!eightLand(g)) continue;
        if (g->Count(CAIGeo::kTeammates) > 0 && g->Count(CAIGeo::kNeutral) == 0 && g->Count(CAIGeo::kEnemies) == 0)
            g->m_iPlan = 13;
        else if (g->Count(CAIGeo::kEnemies) > 0)
            g->m_iPlan = taken++ < 6 ? 16 : 9;
        else
            g->m_iPlan = 9;
    }
}

// A distance on the boundary belongs to the farther band: 250 gives 7 and 700 gives 2.
int CAIBrain::WaterPlan7Kind(float ownDistance) {
    if (ownDistance < 250.0f) return 6;
    if (ownDistance < 700.0f) return 7;
    return 2;
}

int CAIBrain::PlanKindForGeo(const CAIGeo& geo, float ownDistance) {
    const int plan = geo.m_iPlan;
    switch (plan) {
        case 0: return 0;
        case 1: return 2;
        case 2: return 1;
        case 3: return 2;
        default: break;
    }
    // Plans 0 to 3 mean the same for any kind of geo and were settled above. From here the result
    // depends on the kind, and a pairing not listed gives 0.
    if (geo.GetKind() == enumGeoWater) {
        if (plan == 4) return 3;
        if (plan == 5) return 4;
        if (plan == 6) return 5;
        if (plan == 7) return WaterPlan7Kind(ownDistance);
        return 0;
    }
    if (geo.GetKind() == enumGeoLand) {
        if (plan == 8) return 9;
        if (plan == 9) return 2;
        if (plan >= 10 && plan <= 18) return plan;
    }
    return 0;
}

void CAIBrain::CreateMultiRegionPlans() {
    IAIGeography* geography = m_Members.m_pGeography.get();
    const int regions = geography ? geography->GetMultiRegionCount() : 0;
    m_Plans.clear();
    // One slot more than there are regions, because regions count from 1 and slot 0 stays null.
    m_Plans.resize(static_cast<size_t>(regions) + 1);
    for (int i = 1; i <= regions; ++i) {
        m_Plans[i] = std::make_unique<CMultiRegionPlan>();
        m_Plans[i]->m_iIndex = i;
    }
    // Without geography or owner the plans exist but hold nothing beyond their index.
    if (!geography || !m_pOwner) return;
    const int self = PlayerNumber();
    IAIPlannerGame& game = m_pOwner->GetGame().GetPlannerGame(self);
    for (int p = 1; p <= game.GetNumberOfPlayers(); ++p) {
        if (p == self || !game.IsPlayerLive(p)) continue;
        const int relation = game.GetRelation(self, p);
        // A foreign nation counts by its relation to this player: presence 10 from a nation at war
        // and 10 from a neutral one add up to 10 + 7 = 17.
        const float weight = relation == kRelationWar        ? 1.0f
                             : relation == kRelationNeutral  ? 0.7f
                             : relation == kRelationAlliance ? 0.1f
                                                             : 0.0f;
        if (weight == 0.0f) continue;
        for (int i = 1; i <= regions; ++i) {
            CAIReach reach;
            if (!geography->GetReach(p, i, reach)) continue;
            m_Plans[i]->m_fForeignPresence += weight * reach.m_fDistanceWeight;
            m_Plans[i]->m_fForeignStrength += weight * reach.m_fAirCover;
        }
    }
    for (int i = 1; i <= regions; ++i) {
        CMultiRegionPlan& plan = *m_Plans[i];
        CAIReach own;
        if (geography->GetReach(self, i, own)) {
            plan.m_fOwnDistance = own.m_fDistance;
            plan.m_fOwnSecondDistance = own.m_fSecondDistance;
        }
        const CAIGeo* geo = GetGeo(geography->GetMultiRegionGeoId(i));
        // Needs the plans set by ClassifyGeoTable; the own distance matters only for water with
        // plan 7.
        plan.m_iPlanKind = geo ? PlanKindForGeo(*geo, plan.m_fOwnDistance) : 0;
    }
}

// Transports

void CAIBrain::CalculateTransportReach() {
    m_TransportMaps.clear();
    IAITransportSources* sources = m_Members.m_pTransports.get();
    if (!sources) return;
    const size_t regions =
        static_cast<size_t>(m_Members.m_pGeography ? m_Members.m_pGeography->GetMultiRegionCount() : 0) + 1;
    for (const CUnitTemplate* type : sources->GetBuildableOrFieldedUnitTypes()) {
        if (!type || !type->CanCarryLandUnits() || !(type->IsWaterUnit() || type->IsAirUnit())) continue;
        CAITransportCombinedMap map;
        map.m_pType = type;
        map.m_Entries.resize(regions);
        // A table may be shorter than the region count, so both bounds are tested.
        for (const CAIPathwayTable& table : sources->GetUnitTables(type))
            for (size_t i = 0; i < regions && i < table.size(); ++i) MergeEntry(map.m_Entries[i], table[i]);
        const float speed = type->GetMovementRates().GetRateFactor();
        // City tables stand for transports still to be built. A rate of 0 would divide by zero, so
        // such a type only gets the entries from its unit tables.
        if (speed > 0.0f)
            for (const IAITransportSources::CityTable& city : sources->GetCityTables(type))
                for (size_t i = 0; i < regions && i < city.m_Table.size(); ++i) {
                    CAIPathwayEntry entry = city.m_Table[i];
                    // A transport from a city has to be built first: distance 120 at speed 40 with
                    // build time 4 takes 3 + 4 = 7. The entry is a copy, so the city's table keeps
                    // its own time.
                    entry.m_fMeasures[CAIPathwayEntry::kTime] =
                        entry.m_fMeasures[CAIPathwayEntry::kDistance] / speed + city.m_fBuildTime;
                    MergeEntry(map.m_Entries[i], entry);
                }
        // A type nobody fields and no city can launch carries nobody: without
        // this a unit the target's pathways reach would count on a transport
        // its nation cannot have.
        if (std::any_of(map.m_Entries.begin(), map.m_Entries.end(),
                        [](const CAIPathwayEntry& e) { return e.m_bPresent; }))
            m_TransportMaps.push_back(std::move(map));
    }
}

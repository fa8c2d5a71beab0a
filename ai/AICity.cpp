/*
 * Judges one city for the planner: how far its units get, how soon a unit built there could
 * arrive, how endangered the city is and what a further building would be worth. The reach maps
 * are the base: GetReachMap searches each on first use from the city's position, and the arrival
 * estimates read distances out of them. Threat and danger are likewise worked out once and kept, a
 * negative value meaning not yet known, and GetBuildingValue discounts its result by both. The
 * wrapped city can be null, in which case its figures fall back to zero or to kCityNone.
 */
#include <algorithm>
#include <cmath>

#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AICurve.h"
#include "ai/AIObjects.h"
#include "ai/AIPlayer.h"
#include "ai/AIRegions.h"
#include "ai/AITacticalLinks.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "objects/City.h"
#include "rules/BuildOption.h"
#include "rules/BuildingCityValue.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateAIData.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

// Stands for unreachable or not buildable. Arrival estimates are capped to it, so they stay finite
// and can be compared.
constexpr float kCityNone = 1000000.0f;

// Zero for a null type, so callers test for a positive speed or add 0.1 before they divide by it.
float CityTypeRate(const CUnitTemplate* type) { return type ? type->GetMovementRates().GetRateFactor() : 0.0f; }

float QuickCombatValue(const CUnitTemplate* type) {
    const IUnitTemplateAIData* data = type ? type->GetAIQuickCombatData() : nullptr;
    return data ? data->GetWeightedValue() : 0.0f;
}

// The reach record of the owner's nationwide pathways for the multi-region.
const CMultiRegionReach* OwnerReach(const CAIObjectWorld& view, const CMultiRegion* region, int owner) {
    // On a null result GetThreat and GetDanger count the reach part as zero.
    if (!view.m_pCommonData || !region) return nullptr;
    const CMultiRegionNationwidePathways* national = view.m_pCommonData->GetNationalData(owner);
    return national ? national->GetReach(region->m_iIndex) : nullptr;
}

}  // namespace

void CAICity::Bind(CPoiObject* object) {
    // An object that is not a city leaves m_pCity null, which the methods below check for.
    m_pCity = dynamic_cast<CCity*>(object);
    CAIPoiObject::Bind(object);
}

CPoiObject* CAICity::GetWorldObject() const { return m_pCity; }

int CAICity::GetObjectId() const { return m_pCity ? m_pCity->GetId() : 0; }

float CAICity::GetProduction() const { return m_pCity ? m_pCity->GetProduction(false, false) : 0.0f; }

void CAICity::OrderBuildOption(const CBuildOption* option) {
    // Orders go to the player's own cities; for another player's city the call does nothing.
    if (m_pCity && option && IsMine()) m_pCity->AddBuildOrderForOption(*option);
}

void CAICity::OrderUnit(const CUnitTemplate* type) {
    if (m_pCity && type && IsMine()) m_pCity->AddBuildOrder(type->GetInternalName());
}

int CAICity::CountGarrisonLandUnits() const {
    if (!m_pCity) return 0;
    int n = 0;
    for (CPoiObject* inside : m_pCity->GetCarried())
        if (inside && inside->GetKind() == enumPoiUnit && inside->IsGroundUnit()) ++n;
    return n;
}

// Reach maps

const CRegionPathwaySet& CAICity::GetReachMap(EAICityReach which) {
    CRegionPathwaySet& map = m_Maps[which];
    // Empty means not searched yet, so a map still empty after its search is searched again at the
    // next call. A filled map keeps the owner and position it was searched with.
    if (!map.IsEmpty()) return map;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    const bool byRegion = which == kSeaReachByRegion || which == kLandReachByRegion;
    CGenericRegionManager* manager = byRegion ? static_cast<CGenericRegionManager*>(view.m_pRegions)
                                              : static_cast<CGenericRegionManager*>(view.m_pMultiRegions);
    if (!manager) return map;
    CRegionPathwaySearch& search =
        byRegion ? view.m_pRegions->GetSearch() : view.m_pMultiRegions->GetSearch();
    const int owner = m_State.m_nOwner;
    // The search object belongs to the region manager and is reused, so settings of an earlier
    // search must be cleared before the ones below are made.
    search.Reset();
    search.SetPerspective(owner);
    CTerrainMultipliers speeds;
    // Speeds of one keep the map independent of a unit type; the arrival estimates divide its
    // distances by the type's own speed. The sea and land cases zero every class first and then
    // open their own, with class 0 open in both.
    speeds.SetAllOne();
    bool byDistance = false;
    switch (which) {
        case kSeaReachByRegion:
        case kSeaReachByMultiRegion:
            speeds.SetAllZero();
            for (int k : {0, 1, 2}) speeds.Set(k, 1.0f);
            search.SetCityAsWater(true);
            break;
        case kLandReachByRegion:
        case kLandReachByMultiRegion:
            speeds.SetAllZero();
            for (int k : {0, 3, 4, 5, 6, 7, 9}) speeds.Set(k, 1.0f);
            search.SetCityAsLand(true);
            break;
        case kMixedReach:
            search.SetCityAsLand(true);
            search.SetDistanceFactors(1.0f, 1.0f);
            byDistance = true;
            break;
        // Differs from the mixed map in the second distance factor alone. EstimateArrivalTimeTo
        // prices the routes of both maps and keeps the quicker one.
        case kMixedReachCheapSea:
            search.SetCityAsLand(true);
            search.SetDistanceFactors(1.0f, 0.5f);
            byDistance = true;
            break;
        default: byDistance = true; break;
    }
    search.SetSpeeds(speeds);
    search.ApplyNoThreatPreset(owner);
    search.AddStartAt(m_State.m_fX, m_State.m_fY);
    // The mixed and free maps weigh distances; the others travel times.
    if (byDistance)
        search.SearchRegions(owner, which != kFreeReach);
    else
        search.Search();
    search.Export(0, map);
    return map;
}

void CAICity::PrepareMaps() {
    // Asks for five maps ahead of use. GetSeaReachByRegion, which the ship estimates read, is not
    // among them.
    GetLandReachByMultiRegion();
    GetMixedReach();
    GetMixedReachCheapSea();
    GetSeaReachByMultiRegion();
    GetFreeReach();
}

// Arrival times

float CAICity::GetBuildTime(const CUnitTemplate* type) const {
    return m_pCity && type ? m_pCity->GetTurnsToBuildUnitTemplate(*type, true) : kCityNone;
}

float CAICity::EstimateArrivalTimeTo(float tx, float ty, const CUnitTemplate* type) {
    float result = kCityNone;
    if (!type) return result;
    const float build = GetBuildTime(type);
    const float speed = CityTypeRate(type);
    if (type->IsLandUnit()) {
        const CRegionPathwayItem* land = GetLandReachByMultiRegion().GetItemAt(tx, ty);
        float walk = kCityNone;
        // Building comes first, then the walk: 4 turns to build and a distance of 60 at speed 3
        // give 4 + 20 = 24.
        if (land && speed > 0.0f) walk = build + std::min(land->m_fDistance / speed, kCityNone);
        result = walk;
        const CRegionPathwayItem* mixed = GetMixedReach().GetItemAt(tx, ty);
        const CRegionPathwayItem* cheap = GetMixedReachCheapSea().GetItemAt(tx, ty);
        if (land) {
            float ship = 0.0f;
            // The sea speed is that of the fastest buildable ship able to carry this type; it
            // stays 0 when there is none.
            for (const CUnitTemplate* t : GetAIObjectWorld(m_pBrain).m_BuildableTypes)
                if (t && t->IsWaterUnit() && t->CanContain(type)) ship = std::max(ship, CityTypeRate(t));
            const float fastest = std::max(speed, ship);
            // Holds travel alone. The wait added after the loop is the longer of build time and
            // transport availability, since the two run side by side: 4 and 6 add 6, not 10.
            float way = kCityNone;
            for (const CRegionPathwayItem* item : {mixed, cheap}) {
                if (!item) continue;
                float city = 0.0f, ground = 0.0f, water = 0.0f;
                item->SumClassDistances(city, ground, water);
                // City stretches go at the better of both speeds. At speed 2 with a ship of 5, 21
                // of ground and 51 of water take 10 + 10 = 20. The 0.1 keeps the division finite
                // without a ship, when 50 of water costs 500.
                way = std::min(way, city / (fastest + 0.1f) + ground / (speed + 0.1f) + water / (ship + 0.1f));
            }
            // Only the way by sea waits for a transport; a unit that can walk
            // there keeps its walking time (adding the wait to it too made
            // every land unit of a nation without ships unreachable).
            result = std::min(walk, way + std::max(build, GetTransportAvailabilityTime(type)));
        }
    } else if (type->IsWaterUnit()) {
        const CRegionPathwayItem* sea = GetSeaReachByRegion().GetItemAt(tx, ty);
        if (sea && speed > 0.0f) result = sea->m_fDistance / speed + build;
    } else {
        result = EstimateAirTravelTime(m_State.m_nOwner, m_pBrain, type, m_State.m_fX, m_State.m_fY, tx, ty, 1) +
                 build;
    }
    // A build time of kCityNone plus the travel would exceed the limit, so the sum is cut back to
    // it.
    return std::min(result, kCityNone);
}

float CAICity::EstimateArrivalTime(IAITacticalProject* project, const CUnitTemplate* type) {
    if (!project) return kCityNone;
    float tx = 0.0f, ty = 0.0f;
    project->GetNearestTarget(m_State.m_fX, m_State.m_fY, tx, ty);
    return EstimateArrivalTimeTo(tx, ty, type);
}

// Without a type the idea comes back with its times untouched. Build and travel time are kept
// apart here, while EstimateArrivalTimeTo adds them, and a land unit is timed by its land route
// without a crossing. The time to target also stays as constructed when the map has no entry or
// the speed is zero.
CAIUnitActionIdea* CAICity::CreateBuildIdea(IAITacticalProject* project, const CUnitTemplate* type) {
    auto* idea = new CAIUnitActionIdea(project, this, type);
    if (!type) return idea;
    idea->m_fBuildTime = GetBuildTime(type);
    float tx = 0.0f, ty = 0.0f;
    if (project) project->GetNearestTarget(m_State.m_fX, m_State.m_fY, tx, ty);
    const float speed = CityTypeRate(type);
    if (type->IsLandUnit() || type->IsWaterUnit()) {
        const CRegionPathwaySet& map = type->IsLandUnit() ? GetLandReachByMultiRegion() : GetSeaReachByRegion();
        if (const CRegionPathwayItem* item = map.GetItemAt(tx, ty); item && speed > 0.0f)
            idea->m_fTimeToTarget = item->m_fDistance / speed;
    } else {
        idea->m_fTimeToTarget =
            EstimateAirTravelTime(m_State.m_nOwner, m_pBrain, type, m_State.m_fX, m_State.m_fY, tx, ty, 1);
    }
    return idea;
}

// Threat and danger

float CAICity::GetThreat() {
    if (m_fThreat >= 0.0f) return m_fThreat;
    // Stored before the checks, so a city without world settings keeps zero and later calls return
    // at once.
    m_fThreat = 0.0f;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    CWorldDescServer* world = view.m_pWorld;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!settings) return m_fThreat;
    const int owner = m_State.m_nOwner;
    const CMultiRegionReach* reach = OwnerReach(view, m_State.m_pMultiRegion, owner);
    for (int i = 1; i <= settings->m_iPlayerCount; ++i) {
        if (i == owner) continue;
        const int relation = world->GetRelation(i, owner);
        const float attitude = world->GetRelations().GetAttitude(owner, i);
        // A player counts at relation 1, or at any other relation once the attitude is below 0.4.
        if (relation != 1 && !(attitude < 0.4f)) continue;
        const CPlayer* player = settings->FindPlayer(i);
        const bool computer = player && player->m_iKind >= enumComputerPlayer && player->m_iKind <= enumEliteAI;
        float factor = 1.0f;
        // A player who is not a computer player and has no observer on the city counts half: air
        // cover of 0.8 gives 0.4. The maximum is taken below, so several such players do not add
        // up.
        if (!computer && m_pCity && !m_pCity->GetObserver(i)) factor = 0.5f;
        if (reach) m_fThreat = std::max(m_fThreat, reach->m_fAirCover * factor);
    }
    return m_fThreat;
}

float CAICity::GetDanger() {
    if (m_fDanger >= 0.0f) return m_fDanger;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    CWorldDescServer* world = view.m_pWorld;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const int owner = m_State.m_nOwner;
    float t0 = 0.0f;
    if (settings)
        for (int i = 1; i <= settings->m_iPlayerCount; ++i)
            if (world->GetRelation(i, owner) == 1) {
                // The record is the owner's own and so the same whichever player matched; the
                // first match is enough.
                const CMultiRegionReach* reach = OwnerReach(view, m_State.m_pMultiRegion, owner);
                t0 = reach ? reach->m_fDistanceWeight : 0.0f;
                break;
            }
    float hostile = 0.0f, friendly = 0.0f;
    if (m_pBrain)
        for (const auto& object : m_pBrain->GetAIObjects()) {
            auto* unit = dynamic_cast<const CAIUnit*>(object.get());
            // Aircraft and units without an owner enter neither sum.
            if (!unit || unit->GetOwner() <= 0 || !(unit->IsLand() || unit->IsWater())) continue;
            const int relation = unit->GetRelationToOwner();
            const float d = world ? world->GetDistance(unit->m_State.m_fX, unit->m_State.m_fY, m_State.m_fX, m_State.m_fY)
                                  : std::hypot(unit->m_State.m_fX - m_State.m_fX, unit->m_State.m_fY - m_State.m_fY);
            const float value = QuickCombatValue(unit->GetUnitType());
            // Relations up to 2 are hostile within 150, with 2 weighted at a fifth; from 3 up they
            // are friendly within 40, with 3 weighted at half.
            if (relation <= 2 && d < 150.0f) {
                const float weight = relation == 2 ? 0.2f : 1.0f;
                const float nearness = std::min(d / 75.0f, 1.0f);
                hostile += nearness * weight * (unit->IsLand() ? value : value * 0.5f);
            } else if (relation >= 3 && d < 40.0f) {
                const float weight = relation == 3 ? 0.5f : 1.0f;
                // Ships add nothing here, so a city with friendly ships alone nearby still counts
                // as unguarded below.
                friendly += weight * (unit->IsLand() ? value : 0.0f);
            }
        }
    // Hostile strength with no friendly land strength nearby means full danger outright.
    // Otherwise, t0 of 0.7, hostile 10 and friendly 20 give 0.1 + 0.25 - 0.25 = 0.1.
    if (hostile > 0.0f && friendly == 0.0f)
        m_fDanger = 1.0f;
    else
        m_fDanger = std::clamp(std::max(t0 - 0.6f, 0.0f) + hostile / 40.0f + (hostile - friendly) / 40.0f, 0.0f, 1.0f);
    return m_fDanger;
}

// Buildings

float CAICity::GetBuildingValue(const CBuildingDescription* building) {
    if (!m_pCity || !building) return 0.0f;
    if (m_pCity->CountBuildings(*building) >= building->m_iMaxCopies) return 0.0f;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    float ha = 0.0f, hl = 0.0f, hw = 0.0f;
    for (const CUnitTemplate* t : view.m_BuildableTypes) {
        if (!t) continue;
        // Whatever is neither air nor land falls to the sea maximum. The three maxima cap the
        // repair rates below, so repairing more than the toughest buildable unit's hit points
        // earns nothing extra.
        float& most = t->IsAirUnit() ? ha : t->IsLandUnit() ? hl : hw;
        most = std::max(most, static_cast<float>(t->m_iMaxHP));
    }
    const CBuildingCityValue effect(m_pCity, building);
    // The summary's unit bonuses are already times the population.
    const float p = effect.m_fProductionBonus;
    const float pg = effect.m_fGroundUnitBonus, ps = effect.m_fSeaUnitBonus, pa = effect.m_fAirUnitBonus;
    const float ra = std::min(effect.m_fRepairAircraftRate, ha), rg = std::min(effect.m_fRepairGroundUnitRate, hl),
                rs = std::min(effect.m_fRepairSeaUnitRate, hw);
    const float o = effect.m_fExtraOil, c = effect.m_fOilSaving;
    float g = p + 0.5f * (pa + ps + pg + o + c);
    // Each class adds at most 1: a rate of 5 against 20 hit points adds 0.25. The 1.5 limit also
    // skips a class without buildable types, whose divisor would be 0.
    if (ha > 1.5f) g += ra / ha;
    if (hl > 1.5f) g += rg / hl;
    if (hw > 1.5f) g += rs / hw;
    const size_t concerned = effect.m_unitTemplatesRequiring.size();
    if (concerned > 0 && m_pBrain) {
        int cities = 0, having = 0;
        for (const auto& object : m_pBrain->GetAIObjects()) {
            auto* city = dynamic_cast<const CAICity*>(object.get());
            if (!city || !city->IsMine() || city->m_bHypothetical) continue;
            ++cities;
            if (city->m_pCity && city->m_pCity->CountBuildings(*building) > 0) ++having;
        }
        // This city's own copy is taken out, so the share tells how many of the other cities have
        // the building.
        if (m_pCity->CountBuildings(*building) > 0) --having;
        const float share = static_cast<float>(having) / static_cast<float>(std::max(cities, 1));
        const float spread = std::min(static_cast<float>(cities) / 2.5f, 1.0f);
        // The bonus for unit types that require the building shrinks as more cities have it and is
        // scaled down below three cities. With 4 types, 5 cities and 1 having it: 0.8 * (1 - 0.2)
        // * 1 = 0.64.
        g += std::min(0.4f * std::sqrt(static_cast<float>(concerned)), 0.8f) * (1.0f - share) * spread;
    }
    const float pressure = m_pAIPlayer ? m_pAIPlayer->GetEconomicPressure() : 0.0f;
    // Pressure above 0.1 counts production and oil a second time, weighted at 0.5 or more; a
    // pressure of 0.2 still weighs 0.5.
    if (pressure > 0.1f) g += (p + 0.5f * o + 0.5f * c) * std::max(pressure, 0.5f);
    // A building without any gain would divide by zero below.
    if (g == 0.0f) return 0.0f;
    const float payback = static_cast<float>(building->m_iProductionCost) / g;
    // Cost per unit of gain, where lower is better: cost 100 and gain 5 give 20, which the curve
    // values at 3.5. With danger 0.5 and threat 0.4 the result is 3.5 * 0.5 * 0.8 = 1.4, and full
    // danger brings it to zero.
    const float value = AICurve({{0, 10}, {10, 5}, {20, 3.5f}, {40, 2}, {100, 1}, {200, 0}}, payback);
    return value * (1.0f - GetDanger()) * (1.0f - 0.5f * GetThreat());
}

/*
 * Turns a tactical project's forces into a requirement and a list of enemy targets, engages unit
 * ideas against them, fights a quick battle and reduces the result to one value. The steps in
 * CreateActionIdeas depend on their order, because they hand their results on through
 * m_Requirement, m_Battle, m_Capability and m_Results. m_bDirty tells UpdateValue whether the
 * cached value still fits the engaged items. A strategy wraps two such plans and decides by its
 * kind which resistance they must overcome. Once a strategy is chosen, CreateTaskForces links the
 * engaged ideas to desires, places build orders and creates the first steps.
 */
#include "ai/AITacticalStrategy.h"

#include <algorithm>
#include <map>
#include <memory>

#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIPlannerGame.h"
#include "ai/AIRegions.h"
#include "ai/AITacticalProject.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitPathway.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"

namespace {

// Both times must be missing before an idea counts as unreachable. With m_fTimeToTarget at kNone
// and m_fTransportTime at 6, the idea stays in the running.
bool HasNoTimeToTarget(const CAIUnitActionIdea* idea) {
    return idea->m_fTimeToTarget >= CAIUnitActionIdea::kNone && idea->m_fTransportTime >= CAIUnitActionIdea::kNone;
}

// The slots follow the plan's result enum, so out must have room for kResults floats. A field
// added to the enum needs a line here too, or its slot keeps an old number.
void CopyResults(const CAIQuickCombatResults& r, float* out) {
    out[CAITacticalProject2Plan::kOutcome] = r.m_fOutcome;
    out[CAITacticalProject2Plan::kLossShare] = r.m_fLossShare;
    out[CAITacticalProject2Plan::kSide1LostCost] = r.m_fSide1LostCost;
    out[CAITacticalProject2Plan::kSide2LostCost] = r.m_fSide2LostCost;
    out[CAITacticalProject2Plan::kSide2LostWeighted] = r.m_fSide2LostWeighted;
    out[CAITacticalProject2Plan::kSide2RemainingWeighted] = r.m_fSide2RemainingWeighted;
}

// Answers 0 when there is no object or no region under it, so callers can compare geo ids without
// testing pointers first.
int GeoOf(const CAIObject* object) {
    const CAIRegion* region = object ? object->m_State.m_pRegionAtPosition : nullptr;
    return region ? region->m_iGeoId : 0;
}

}  // namespace

// Plan

CAITacticalProject2Plan::CAITacticalProject2Plan(CAITacticalProject2* project, CAITacticalProject2Strategy* strategy,
                                                 int planKind)
    : m_pProject(project), m_pStrategy(strategy), m_nPlanKind(planKind), m_Participants(this) {
    // Arrival time scales the value down: factor 1 at time 0, 0.4 at 5, 0.15 at 10 and nothing
    // left at 100. UpdateValueInFull reads this curve at the time of the first engaged item.
    for (const auto& [x, y] : {std::pair{0.0f, 1.0f}, {5.0f, 0.4f}, {10.0f, 0.15f}, {20.0f, 0.1f}, {50.0f, 0.05f},
                               {100.0f, 0.0f}})
        m_TimeCurve.SetPoint(x, y);
    m_Battle.m_fSide2Multiplier = 1.4f;
}

// The stack's items go before the build ideas they point at; loads and
// reservations are left to the objects, which go with the pass.
CAITacticalProject2Plan::~CAITacticalProject2Plan() {
    m_bBeingDestroyed = true;
    // Must be done by hand: members are destroyed in reverse order of declaration, so m_BuildIdeas
    // would go before m_Participants and leave the stack's items pointing at freed ideas.
    m_Participants.Clear();
}

// Defined here because the conversion to the interface needs the full project type, which the
// header only declares.
IAITacticalProject* CAITacticalProject2Plan::GetProject() const { return m_pProject; }

CAIThoughtDatabase* CAITacticalProject2Plan::GetThoughts() const {
    return m_pProject ? m_pProject->GetThoughtDatabase() : nullptr;
}

// A later call works on the items gathered the first time, including build ideas kept since then,
// while the requirement, hostile players and targets are worked out again. There is no early
// return between opening and closing the city times round, and a new one would have to close it.
void CAITacticalProject2Plan::CreateActionIdeas() {
    if (m_pProject) m_pProject->OpenCityTimesRound();
    m_bDirty = true;
    m_Participants.DeactivateAll();
    BuildRequirement();
    MarkHostilePlayers();
    CollectFightTargets();
    std::fill(std::begin(m_Results), std::end(m_Results), 0.0f);
    if (m_Participants.GetItems().empty()) GatherIdeas();
    m_fBestValue = 0.0f;
    SelectParticipants();
    UpdateValueInFull();
    // Adds at most six hypothetical units. The first failure ends the loop, since the participants
    // have not changed and another search would start from the same set.
    for (int i = 0; i < 6; ++i)
        if (!AddBestBuild()) break;
    // The build trials put back the two values and the battle results, but not m_fBestTime or the
    // capture figures. A full update brings them all in line with the final participants.
    UpdateValueInFull();
    UpdateValue();
    // A worthless plan lets go of its participants. It is marked dirty because the cached numbers
    // were computed with those items still engaged.
    if (m_fValue == 0.0f) {
        m_bDirty = true;
        m_Participants.DeactivateAll();
    } else if (m_nPlanKind == kTaskForce) {
        // The task-force plan alone passes its chosen transports on to the ideas. The ideas belong
        // to the project and are shared, so a best-case plan keeps its transport choice in its own
        // items.
        for (const auto& item : m_Participants.GetItems())
            if (item->IsEngaged() && item->m_pTarget) item->HandTargetToIdea();
    }
    if (m_pProject) m_pProject->CloseCityTimesRound();
}

void CAITacticalProject2Plan::BuildRequirement() {
    if (!m_pProject || !m_pStrategy) return;
    // Kind 1 depends on air transport. Without a buildable or fielded type that provides it, the
    // method returns before the reset and the requirement keeps what it held.
    if (m_pStrategy->m_nKind == 1) {
        CAIThoughtDatabase* thoughts = GetThoughts();
        if (!thoughts) return;
        CAIUnitTypeMaxima& types = thoughts->m_BuildableOrFieldedUnitTypes;
        // The maxima are computed on demand, so this has to happen before m_fAirTransportRate is
        // read.
        if (!types.m_bComputed) types.Compute();
        if (types.m_fAirTransportRate <= 0.0f) return;
    }
    m_Requirement.Reset();
    // The primary force is required whatever the kind. On-the-way opportunities do not enter the
    // requirement at all; they appear in the strategy's GetDesires.
    m_Requirement.Add(m_pProject->m_PrimaryForce);
    if (m_pStrategy->IncludesLocalResistance()) m_Requirement.Add(m_pProject->m_LocalForce);
    if (m_pStrategy->IncludesPathwayResistance()) m_Requirement.Add(m_pProject->m_PathwayForce);
}

// Hostility comes from two sources that are merged: players at war with this one, and the owners
// the project itself names as hostile, whatever the relation to them is.
void CAITacticalProject2Plan::MarkHostilePlayers() {
    std::fill(std::begin(m_bHostileTo), std::end(m_bHostileTo), false);
    if (!m_pProject) return;
    if (CAIThoughtDatabase* thoughts = GetThoughts()) {
        const CAICommonData* common = thoughts->GetCommonData();
        // Slots run from 0 to kPlayerSlots - 1, so the player count is capped at 10 to stay inside
        // m_bHostileTo. Without common data, players 1 to 10 are all asked about.
        const int players = std::min(common ? common->GetPlayerCount() : kPlayerSlots - 1, kPlayerSlots - 1);
        const int self = thoughts->GetPlayer();
        for (int i = 1; i <= players; ++i)
            if (thoughts->GetRelation(self, i) == kRelationWar) m_bHostileTo[i] = true;
    }
    std::vector<int> owners;
    m_pProject->GetHostilePlayers(owners);
    for (int owner : owners)
        if (owner >= 0 && owner < kPlayerSlots) m_bHostileTo[owner] = true;
}

// Picks the units of the requirement that have to be fought; units of players not marked hostile
// are passed over. With three unowned units and two of a hostile player, the counters end at 3 and
// 2, but m_FightTargets holds three entries. Needs MarkHostilePlayers to have run before.
void CAITacticalProject2Plan::CollectFightTargets() {
    m_FightTargets.clear();
    m_nUnownedTargets = m_nHostileTargets = 0;
    for (const IAIQuickCombatObject* unit : m_Requirement.m_Units) {
        if (!unit) continue;
        const int owner = unit->GetOwnerNumber();
        if (owner <= 0) {
            // One unowned unit stands for all of them in the battle.
            if (m_nUnownedTargets++ == 0) m_FightTargets.push_back(unit);
        } else if (owner < kPlayerSlots && m_bHostileTo[owner]) {
            m_FightTargets.push_back(unit);
            ++m_nHostileTargets;
        }
    }
    // The targets are side 2 of every battle the plan fights until they are
    // collected again: the world stands still while the plan is made.
    m_Battle.Clear();
    for (const IAIQuickCombatObject* target : m_FightTargets) m_Battle.AddToSide2(target);
}

void CAITacticalProject2Plan::GatherIdeas() {
    m_Participants.Clear();
    if (!m_pProject) return;
    // Units with a repair urgency of 1 or more stay out of the plan, while ideas without a unit
    // pass. The stack receives plain pointers, so the project has to keep its ideas alive as long
    // as the plan uses them.
    for (const auto& idea : m_pProject->m_UnitActionIdeas)
        if (idea && (!idea->m_pUnit || idea->m_pUnit->m_fRepairUrgency < 1.0f)) m_Participants.AddIdea(idea.get());
}

// A greedy pass that starts from nothing engaged and accepts an item if it adds capability or
// fighting power. Nothing accepted is taken back later, so m_fBestValue records the best value
// seen on the way and may lie above the final m_fValue.
void CAITacticalProject2Plan::SelectParticipants() {
    m_bDirty = true;
    m_Participants.DeactivateAll();
    m_Capability.Reset();
    std::fill(std::begin(m_Results), std::end(m_Results), 0.0f);
    // The trial battles of a task-force plan measure each type against the
    // plan's targets alone.
    m_Battle.ClearSide1();
    const bool airOnly = m_pStrategy && m_pStrategy->IsAirOnly();
    for (const auto& owned : m_Participants.GetItems()) {
        CAIUnitActionStackItem* item = owned.get();
        CAIUnitActionIdea* idea = item->m_pIdea;
        const CUnitTemplate* type = item->GetUnitType();
        // An item taken by another plan is out of reach here, which keeps one unit from being
        // counted on twice.
        if (!idea || !type || item->IsEngaged() || item->IsTakenByOther()) continue;
        if (airOnly && !type->IsAirUnit()) continue;
        if (HasNoTimeToTarget(idea)) continue;
        const bool capability = AddsCapability(type);
        const bool fighting = AddsFightingPower(type);
        if (!capability && !fighting) continue;
        // This method runs again after each kept build, so a transport chosen in an earlier run is
        // dropped before a new one is looked for.
        item->DropTarget();
        if (idea->m_bNeedsTransport) {
            item->SetTarget(idea->GetPreferredTransport(this));
            // An idea that needs a ride and finds none stays disengaged; the next item may still
            // be used.
            if (!item->m_pTarget) continue;
        }
        // Has to be set before the battle, because RunBattle leaves out ideas that cannot fight. A
        // unit engaged purely for its capture ability therefore adds coverage but no strength.
        idea->m_bCanFight = CanCounter(m_Requirement, type);
        item->SetActive(true);
        const float coverage = GetCaptureCoverage(m_Requirement, m_Capability);
        // While the requirement is not fully covered, the value and its battle are not worked out,
        // so m_Results still holds the zeros from the start of the run.
        if (coverage < 1.0f) continue;
        UpdateValueInFull();
        UpdateValue();
        if (m_fValue >= 0.0f && m_fValue > m_fBestValue) m_fBestValue = m_fValue;
        // Stops once the requirement is covered twice over and the battle is won or there is
        // nobody to fight. Coverage 2 with an outcome of 0.9 carries on engaging.
        if (coverage >= 2.0f && (m_Requirement.m_Units.empty() || m_Results[kOutcome] >= 1.0f)) break;
    }
}

// A best-case plan takes a type as soon as it overlaps the requirement. A task-force plan also
// demands that capture satisfaction rises, so a type whose contribution is already fully met is
// refused.
bool CAITacticalProject2Plan::AddsCapability(const CUnitTemplate* type) {
    CAICapabilityProfile alone;
    alone.SetToUnitType(type);
    if (!Overlaps(m_Requirement, alone)) return false;
    if (m_nPlanKind != kTaskForce) return true;
    const float before = GetCaptureSatisfaction(m_Requirement, m_Capability);
    // Added just for the measurement. The removal below must stay paired with it, or the plan
    // would be credited with a unit it has not engaged.
    m_Capability.AddUnitType(type);
    const float after = GetCaptureSatisfaction(m_Requirement, m_Capability);
    m_Capability.RemoveUnitType(type);
    return after > before;
}

// For a task-force plan the type must improve the battle outcome strictly; an equal outcome is
// refused. Until RunBattle has filled side 1, the trial pits the type alone against the targets
// and compares it with an outcome of 0.
bool CAITacticalProject2Plan::AddsFightingPower(const CUnitTemplate* type) {
    if (!type->m_bCombatUnit || !CanCounter(m_Requirement, type)) return false;
    if (m_nPlanKind != kTaskForce) return true;
    // The trial entry is the bare type. The hit points a damaged unit has left come in later, when
    // RunBattle sets up the side.
    m_Battle.AddTypeToSide1(type);
    CAIQuickCombatResults trial;
    m_Battle.ResolveResults(trial, BattleMemo());
    // Only the trial entry goes: engaged units of the same type stay.
    m_Battle.m_Side1.pop_back();
    return trial.m_fOutcome > m_Results[kOutcome];
}

bool CAITacticalProject2Plan::AddBestBuild() {
    m_bDirty = true;
    CAIThoughtDatabase* thoughts = GetThoughts();
    if (!m_pProject || !thoughts) return false;
    std::map<const CAICity*, int> reliance;
    // Counts items whether engaged or not, so an idle build idea still uses up one of a city's two
    // places.
    for (const auto& item : m_Participants.GetItems())
        if (item->m_pIdea && item->m_pIdea->m_pCity) ++reliance[item->m_pIdea->m_pCity];

    std::unique_ptr<CAIUnitActionIdea> choice;
    float choiceValue = 0.0f;
    for (const CUnitTemplate* type : m_pProject->m_SuitableBuildableTemplates) {
        const std::vector<CCityAndTime>& times = KeptCityTimes(type);
        CAICity* city = nullptr;
        float best = kNone;
        for (const CCityAndTime& entry : times) {
            // Starting from kNone with a >= test rules out cities that cannot deliver and lets the
            // first of two equal cities win. If the city with time 4 already has two items, one
            // with time 7 is chosen instead.
            if (!entry.m_pCity || entry.m_fTime >= best || reliance[entry.m_pCity] >= 2) continue;
            // A reservation matters to the task-force plan alone; a best-case plan may count on a
            // city that is already spoken for.
            if (m_nPlanKind == kTaskForce && entry.m_pCity->IsReserved()) continue;
            city = entry.m_pCity;
            best = entry.m_fTime;
        }
        if (!city) continue;
        // The idea is owned by this loop turn. Unless it becomes the choice it is freed here, by
        // which time TryBuildIdea has removed the stack item that pointed at it.
        std::unique_ptr<CAIUnitActionIdea> idea(city->CreateBuildIdea(m_pProject, type));
        float without = 0.0f;
        const float with = TryBuildIdea(idea.get(), without);
        // The build must be worth something and beat doing without it. If the value without is 0.3
        // and three types reach 0.4, 0.5 and 0.5, the second is kept, since a tie does not replace
        // it.
        if (with > 0.0f && with > without && (!choice || with > choiceValue)) {
            choice = std::move(idea);
            choiceValue = with;
        }
    }
    if (!choice) return false;
    // The stack takes the plain pointer before ownership moves to m_BuildIdeas; the idea itself
    // stays at the same address. Selection then starts over, so the new item competes with the
    // others.
    m_Participants.AddIdea(choice.get());
    m_BuildIdeas.push_back(std::move(choice));
    SelectParticipants();
    return true;
}

// Compares raw values, which do not drop to 0 while the battle is still lost, so a build that
// merely brings the plan closer to winning still shows as an improvement. The idea must not be
// null and must outlive the call; its item is gone from the stack before the return.
float CAITacticalProject2Plan::TryBuildIdea(CAIUnitActionIdea* idea, float& without) {
    // A unit the city would build for the fight counts in the battle, as it
    // would once engaged for good.
    if (idea->m_pUnitType) idea->m_bCanFight = CanCounter(m_Requirement, idea->m_pUnitType);
    CAIUnitActionStackItem* item = m_Participants.AddIdea(idea);
    SaveValue();
    UpdateValue();
    without = m_fRawValue;
    item->SetActive(true);
    UpdateValueInFull();
    const float with = m_fRawValue;
    item->SetActive(false);
    m_Participants.RemoveItem(item);
    RestoreValue();
    return with;
}

void CAITacticalProject2Plan::UpdateValue() {
    if (m_bDirty) UpdateValueInFull();
}

// Multiplies the project's worth, the arrival time, the capture figures, the battle result and the
// condition of the engaged units. It rebuilds side 1 of m_Battle and overwrites m_Results as it
// goes.
void CAITacticalProject2Plan::UpdateValueInFull() {
    m_fBestTime = m_Participants.GetFirstEngagedTime();
    const float f = m_TimeCurve.GetValue(m_fBestTime);
    m_fCaptureCoverage = GetCaptureCoverage(m_Requirement, m_Capability);
    m_fCaptureSatisfaction = GetCaptureSatisfaction(m_Requirement, m_Capability);
    RunBattle();
    const float m = 2.0f * m_Results[kLossShare] * m_Results[kOutcome];
    // Below an outcome of 1 this is 0, which makes m_fValue 0 and the plan not viable. Without
    // enemies RunBattle reports 2 and 1, so m and u are both 2 * 1 * 2 = 4.
    const float u = m_Results[kOutcome] >= 1.0f ? m : 0.0f;

    float t = 1.0f;
    for (const auto& item : m_Participants.GetItems()) {
        if (!item->IsEngaged()) continue;
        const CUnitTemplate* type = item->GetUnitType();
        // Quality 1 leaves the factor alone and quality 0.5 multiplies it by 0.95. A type that can
        // carry land units costs a factor of 100, which discourages sending transports as
        // fighters.
        t *= 0.1f * qel::ai::Quality(type) + 0.9f;
        if (type && type->CanCarryLandUnits()) t *= 0.01f;
        // Ideas for units not yet built lose nothing here. For a real unit, t = 0.95 with repair
        // urgency 0.5 and upgrade need 0.25 becomes 0.95 - 0.3 - 0.1 = 0.55.
        if (const CAIUnit* unit = item->m_pIdea ? item->m_pIdea->m_pUnit : nullptr)
            t = t - 0.6f * unit->m_fRepairUrgency - 0.4f * unit->m_fUpgradeNeed;
    }

    float v = 0.0f;
    // Without a project v stays 0, and so do both values. A score of 20, interest of 2, enemy
    // power of 40 and f = 0.4 give 2 * 2 * 0.5 * 0.4 = 0.8.
    if (m_pProject)
        v = ((m_pProject->InitialEvaluationScore[2] + 20.0f) / 20.0f) * ((m_pProject->SimpleInterest + 2.0f) * 0.5f) *
            (40.0f / (m_pProject->m_fEnemyAIPower + 40.0f)) * f;
    // The raw value uses m and the satisfaction, so it still ranks plans that would lose. m_fValue
    // uses u and coverage capped at 1, so surplus coverage earns nothing.
    m_fRawValue = v * m_fCaptureSatisfaction * m * t;
    m_fValue = t * v * std::min(m_fCaptureCoverage, 1.0f) * u;
    m_bDirty = false;
}

void CAITacticalProject2Plan::RunBattle() {
    // With nobody to fight the plan counts as a clear win, above the threshold of 1 that the value
    // and the selection test for.
    if (m_nUnownedTargets == 0 && m_nHostileTargets == 0) {
        std::fill(std::begin(m_Results), std::end(m_Results), 0.0f);
        m_Results[kOutcome] = 2.0f;
        m_Results[kLossShare] = 1.0f;
        return;
    }
    // Side 1 is rebuilt from the engaged items on each run, while side 2 stays as
    // CollectFightTargets left it.
    m_Battle.ClearSide1();
    for (const auto& item : m_Participants.GetItems()) {
        if (!item->IsEngaged() || !item->m_pIdea || !item->m_pIdea->m_bCanFight) continue;
        const CUnitTemplate* type = item->GetUnitType();
        if (!type) continue;
        m_Battle.AddTypeToSide1(type);
        // A real unit fights with the hit points it has left.
        if (const CUnit* unit = item->GetUnit(); unit && !m_Battle.m_Side1.empty()) {
            // The entry just added is the last one, so its hit points must be set before another
            // type goes in.
            CAIQuickCombatUnit& entry = *m_Battle.m_Side1.back();
            entry.m_fInitialHP = entry.m_fRemainingHP = static_cast<float>(unit->GetHitPoints());
        }
    }
    // The sides stay set up even when the battle was fought before: the
    // trial battles of SelectParticipants add to them.
    CAIQuickCombatResults results;
    m_Battle.ResolveResults(results, BattleMemo());
    CopyResults(results, m_Results);
}

CAIQuickCombatMemo* CAITacticalProject2Plan::BattleMemo() const {
    return m_pProject && m_pProject->m_pBrain ? &m_pProject->m_pBrain->GetBattleMemo() : nullptr;
}

int CAITacticalProject2Plan::CountParticipants() const {
    int n = 0;
    std::vector<const void*> transports;
    for (const auto& item : m_Participants.GetItems()) {
        if (!item->IsEngaged()) continue;
        ++n;
        if (!item->m_pTarget) continue;
        // Riders of the same transport count it once, even through different target ideas; without
        // a transport unit the idea itself stands for it. Three engaged units, two of them on one
        // ship, make 4.
        const void* transport = item->m_pTarget->m_pTransport ? static_cast<const void*>(item->m_pTarget->m_pTransport)
                                                              : static_cast<const void*>(item->m_pTarget);
        if (std::find(transports.begin(), transports.end(), transport) == transports.end())
            transports.push_back(transport);
    }
    return n + static_cast<int>(transports.size());
}

// Cities are not filtered by time, load or reservation here. AddBestBuild does that, which lets
// one kept answer serve plans with different rules.
void CAITacticalProject2Plan::GetCityTimes(const CUnitTemplate* type, std::vector<CCityAndTime>& out) const {
    out.clear();
    CAIThoughtDatabase* thoughts = GetThoughts();
    if (!thoughts) return;
    for (CAICity* city : thoughts->m_MyCities)
        if (city) out.push_back({city, city->EstimateArrivalTime(m_pProject, type)});
}

// Use the reference before the next call: outside a round that call overwrites m_CityTimes. The
// type is a sufficient key within a round because the project is the same throughout.
const std::vector<CCityAndTime>& CAITacticalProject2Plan::KeptCityTimes(const CUnitTemplate* type) {
    if (!m_pProject || m_pProject->m_iCityTimesRounds == 0) {
        GetCityTimes(type, m_CityTimes);
        return m_CityTimes;
    }
    for (const auto& [kept, times] : m_pProject->m_KeptCityTimes)
        if (kept == type) return times;
    auto& entry = m_pProject->m_KeptCityTimes.emplace_back(type, std::vector<CCityAndTime>());
    GetCityTimes(type, entry.second);
    return entry.second;
}

// There is one slot, so saves do not nest. The dirty flag, the best time and the capture figures
// are not part of it.
void CAITacticalProject2Plan::SaveValue() {
    m_Saved.m_fRawValue = m_fRawValue;
    m_Saved.m_fValue = m_fValue;
    std::copy(std::begin(m_Results), std::end(m_Results), std::begin(m_Saved.m_Results));
}

void CAITacticalProject2Plan::RestoreValue() {
    m_fRawValue = m_Saved.m_fRawValue;
    m_fValue = m_Saved.m_fValue;
    std::copy(std::begin(m_Saved.m_Results), std::end(m_Saved.m_Results), std::begin(m_Results));
}

// Works in two passes: it first collects arrival times, keyed by the unit itself or by its
// transport, then makes the early ones wait for the latest. Air units do not take part.
void CAITacticalProject2Plan::SynchroniseArrival() {
    if (!m_pProject || !m_pProject->m_pBrain) return;
    const int targetGeo = m_pProject->m_nTargetGeo;
    std::map<int, float> times;  // by object id
    std::vector<CAIUnit*> units;
    for (const auto& item : m_Participants.GetItems()) {
        CAIUnitActionIdea* idea = item->m_pIdea;
        if (!item->IsEngaged() || !idea || idea->m_Desires.empty()) continue;
        CAIUnit* unit = idea->m_pUnit;
        if (!unit || !(unit->IsLand() || unit->IsWater())) continue;
        CAIUnitPathwayFinder* finder = unit->GetPathwayFinder();
        if (!finder) continue;
        units.push_back(unit);
        // A unit already in the target geo enters with the arrival time of its first attack step
        // for this project. It can push the latest time back but is not given a wait itself.
        if (GeoOf(unit) == targetGeo) {
            for (const auto& step : finder->GetSteps())
                if (step->m_iType >= CAIUnitPathwayPredefinedStep::kAttackCapture &&
                    step->m_iType <= CAIUnitPathwayPredefinedStep::kAttackThird && step->m_pIdea &&
                    step->m_pIdea->m_pProject == m_pProject) {
                    times[unit->GetObjectId()] = step->GetArrivalTime(0);
                    break;
                }
            continue;
        }
        for (const auto& step : finder->GetSteps()) {
            // The first step of this project that uses a transport decides; the time is booked
            // under the transport's id, not the passenger's.
            if (!step->m_pIdea || step->m_pIdea->m_pProject != m_pProject || !step->m_pTransport) continue;
            const float time = finder->GetTimeToGeo(targetGeo);
            const int transport = step->m_pTransport->GetObjectId();
            if (time >= 0.0f) {
                auto at = times.find(transport);
                // Several passengers may report the same transport, and the earliest of their
                // times is kept.
                if (at == times.end() || at->second > time) times[transport] = time;
            }
            break;
        }
    }
    float latest = 0.0f;
    for (const auto& [id, time] : times) latest = std::max(latest, time);
    // The carried units' wait goes to their transport, which is not among
    // the participants itself.
    for (const auto& [id, time] : times) {
        auto* unit = dynamic_cast<CAIUnit*>(m_pProject->m_pBrain->FindAIObject(id));
        if (!unit || GeoOf(unit) == targetGeo) continue;
        // Differences up to 0.8 are tolerated. With the latest arrival at 6, a transport due at 3
        // waits 2.2, while one due at 5.5 does not wait.
        if (time < latest - 0.8f) unit->m_fArrivalWait = latest - time - 0.8f;
    }
}

// Acts on the items as they are engaged now, so CreateActionIdeas must have run. The project
// remembers the last plan that got here as its task-force plan.
void CAITacticalProject2Plan::CreateTaskForces() {
    if (m_pProject) m_pProject->m_pTaskForcePlan = this;
    std::vector<CAIUnitActionIdea*> engaged;
    for (const auto& item : m_Participants.GetItems())
        if (item->IsEngaged() && item->m_pIdea) engaged.push_back(item->m_pIdea);
    for (CAIUnitActionIdea* idea : engaged) idea->CalculateTargetValues();

    // Hands out desires in passes until one assigns nothing. An idea that has a desire is skipped,
    // including one given earlier through another strategy, so the loop ends after finitely many
    // passes.
    for (bool assigned = true; assigned;) {
        assigned = false;
        for (CAIUnitActionIdea* idea : engaged) {
            if (!idea->m_Desires.empty()) continue;
            CAIDesireSpatial* best = nullptr;
            float bestScore = 0.0f;
            for (const auto& value : idea->m_TargetValues) {
                if (!value || !value->m_pDesire) continue;
                // A desire loses up to half its pull as its capability match grows to 1. One worth
                // 10 with match 1 scores 5 and loses to one worth 6 with match 0, which spreads
                // the units out.
                const float score = value->m_fValue * (1.0f - 0.5f * value->m_pDesire->GetAreaCapabilityMatch());
                if (score > bestScore) {
                    best = value->m_pDesire;
                    bestScore = score;
                }
            }
            if (!best) continue;
            // The link is made in both directions, and the match is worked out again at once so
            // that the next idea in the same pass sees the changed score.
            best->m_UnitActionIdeas.push_back(idea);
            best->CalculateAreaCapabilityMatch();
            idea->m_Desires.push_back(best);
            assigned = true;
        }
    }

    for (CAIUnitActionIdea* idea : engaged) {
        if (idea->m_Desires.empty()) continue;
        const CAIUnitActionIdea* transport = idea->m_pTransportIdea;
        CAICity* yard = transport && transport->m_pUnit ? transport->m_pUnit->m_pBuildingCity : nullptr;
        // A transport still to be built is ordered first, and just if its city has nothing queued.
        // The idea's own unit is ordered without that condition.
        if (yard && yard->m_pCity && yard->m_pCity->GetBuildQueueCount() == 0) yard->OrderUnit(transport->m_pUnitType);
        if (idea->m_pCity) idea->m_pCity->OrderUnit(idea->m_pUnitType);
    }
    // The strategies of a project share its ideas: a unit that another
    // viable strategy already sent keeps its one step.
    for (CAIUnitActionIdea* idea : engaged)
        if (!idea->m_Desires.empty() && idea->m_pUnit && !idea->m_pStep) idea->CreatePredefinedStep();
}

// Strategy

CAITacticalProject2Strategy::CAITacticalProject2Strategy(CAITacticalProject2* project, int kind)
    : m_pProject(project), m_nKind(kind), m_BestCasePlan(project, this, IAIActionPlan::kBestCase),
      m_TaskForcePlan(project, this, IAIActionPlan::kTaskForce) {}

CAITacticalProject2Strategy::~CAITacticalProject2Strategy() = default;

// Kind 5, like any number outside 0 to 6, takes on the primary goals alone. The pathway resistance
// follows the same rule, so the two lists come together or not at all.
bool CAITacticalProject2Strategy::IncludesLocalResistance() const { return m_nKind >= 0 && m_nKind <= 6 && m_nKind != 5; }

bool CAITacticalProject2Strategy::IncludesPathwayResistance() const { return IncludesLocalResistance(); }

bool CAITacticalProject2Strategy::IncludesOnTheWay() const { return m_nKind == 0 || m_nKind == 3 || m_nKind == 6; }

bool CAITacticalProject2Strategy::IsAirOnly() const { return m_nKind == 2 || m_nKind == 4; }

// The caller's vector is not emptied, and a desire found in two of the lists is appended twice.
void CAITacticalProject2Strategy::GetDesires(std::vector<CAIDesireSpatial*>& out) const {
    if (!m_pProject) return;
    out.insert(out.end(), m_pProject->m_PrimaryGoals.begin(), m_pProject->m_PrimaryGoals.end());
    if (IncludesLocalResistance())
        out.insert(out.end(), m_pProject->m_LocalResistance.begin(), m_pProject->m_LocalResistance.end());
    if (IncludesPathwayResistance())
        out.insert(out.end(), m_pProject->m_PathwayResistance.begin(), m_pProject->m_PathwayResistance.end());
    if (IncludesOnTheWay())
        out.insert(out.end(), m_pProject->m_OnTheWayOpportunities.begin(), m_pProject->m_OnTheWayOpportunities.end());
}

// Not a plain getter: if the plan is dirty, this fights the battle again. CAIThoughtDatabase sorts
// its strategies by it.
float CAITacticalProject2Strategy::GetBestCaseValue() {
    m_BestCasePlan.UpdateValue();
    return m_BestCasePlan.m_fValue;
}

bool CAITacticalProject2Strategy::IsViable() {
    m_TaskForcePlan.UpdateValue();
    return m_TaskForcePlan.IsViable();
}

void CAITacticalProject2Strategy::CreateTaskForcesAndPredefinedSteps() { m_TaskForcePlan.CreateTaskForces(); }

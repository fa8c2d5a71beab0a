/*
 * Simulates one turn of combat many times over and gathers the losses of each participant.
 * RunSandboxCalculations places the attackers at a distance, then alternates fire and movement in
 * small steps until the turn ends or one side is gone, and Accumulate adds the outcome to that
 * participant's result. The same participant objects serve in every calculation, and results are
 * matched to them by pointer. Distance is kept on the attackers alone, in m_fX; the defenders are
 * never moved here.
 */
#include "ui/rules/UnitCombatSandbox.h"

#include <algorithm>

#include "objects/CombatResolver.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

int g_nSandboxCalculations = 100;
std::vector<CString> g_SandboxAttackerNames;
std::vector<CString> g_SandboxDefenderNames;
bool g_bSandboxDefenderCity = false;
int g_nSandboxTotalsRowY[6] = {};

namespace {

constexpr int kStepsPerTurn = 100;
// Has to agree with kStepsPerTurn: 100 steps of 0.01 make one turn.
constexpr float kStep = 0.01f;  // one step of a turn
constexpr float kRetreatMargin = 10.0f;
constexpr float kFarthest = 1000.0f;

// Each attacker's reach against each defender and theirs against it. The
// templates and flags stay the same through a run, so they are found once.
struct SReachTable {
    // Rows and columns follow the order of the two lists, so neither list may be reordered or
    // resized while the table is in use.
    SReachTable(const SandboxParticipants& attackers, const SandboxParticipants& defenders) {
        for (const auto& a : attackers) {
            std::vector<std::pair<float, float>> row;
            for (const auto& d : defenders) row.emplace_back(a->GetAttackRange(*d), d->GetAttackRange(*a));
            m_Rows.push_back(std::move(row));
        }
    }
    // (mine, theirs) of the attacker; with livingOnly, defenders below 1 hit
    // point are left out.
    std::pair<float, float> Reaches(size_t attacker, const SandboxParticipants& defenders, bool livingOnly) const {
        // Each maximum is taken separately, so the two reaches may come from different defenders.
        // Both stay 0 when no defender counts.
        float mine = 0.0f, theirs = 0.0f;
        for (size_t d = 0; d < defenders.size(); ++d) {
            if (livingOnly && defenders[d]->m_nHitPoints < 1) continue;
            mine = std::max(mine, m_Rows[attacker][d].first);
            theirs = std::max(theirs, m_Rows[attacker][d].second);
        }
        return {mine, theirs};
    }
    std::vector<std::vector<std::pair<float, float>>> m_Rows;
};

void Place(const SandboxParticipants& attackers, const SandboxParticipants& defenders, const SReachTable& reach,
           bool firstCalculation, SSandboxRange& range) {
    for (size_t i = 0; i < attackers.size(); ++i) {
        // All defenders count here, whatever their hit points: in a run this comes before
        // ResetParticipants, when the hit points may still be those left by the previous
        // calculation.
        const auto [mine, theirs] = reach.Reaches(i, defenders, false);
        if (firstCalculation) {
            // The flags are only ever set, so both can end up true when one attacker outranges the
            // defenders and another is outranged. Equal reaches set neither.
            if (theirs < mine) range.m_bAttackersOutrange = true;
            if (theirs > mine) range.m_bDefendersOutrange = true;
        }
        // Starts one unit inside the longer of the two reaches: reaches of 3 and 5 give a distance
        // of 4, while anything up to 1 gives 0.
        attackers[i]->m_fX = std::max(std::max(mine, theirs) - 1.0f, 0.0f);
        attackers[i]->m_fY = 0.0f;
    }
}

void Move(const SandboxParticipants& attackers, const SandboxParticipants& defenders, const SReachTable& reach) {
    for (size_t i = 0; i < attackers.size(); ++i) {
        CPoiObjectCombatState& attacker = *attackers[i];
        if (attacker.m_nHitPoints <= 0) continue;
        // Only living defenders count now, so an attacker moves closer once the defender it could
        // hit from farthest away has fallen.
        const auto [mine, theirs] = reach.Reaches(i, defenders, true);
        const float rate = attacker.GetMovementRate();
        float d = attacker.m_fX;
        bool retreating = false;
        // An aircraft that has no attack available backs off until it is at least kRetreatMargin
        // beyond the defenders' reach. With a reach of 5, a distance of 12 and a rate of 200, it
        // goes to 14, then 16, and stays there, because 15 is no longer greater than its distance.
        // The flag is set even when it need not move, which keeps it from closing in again below.
        if (attacker.IsAirByTemplate() && !attacker.m_bAttackAvailable) {
            retreating = true;
            if (theirs + kRetreatMargin > d) d = std::min(d + rate * kStep, kFarthest);
        }
        // Closes in while out of its own reach. The step is not cut short at that reach: from 4
        // with a reach of 3 and a rate of 200 it lands on 2. Only 0 is a limit.
        if (mine < d && !retreating) d = std::max(d - rate * kStep, 0.0f);
        attacker.m_fX = d;
        attacker.m_fY = 0.0f;
    }
}

// The resolver holds the participants by pointer only while it runs; its
// lists are emptied before it goes so that it deletes none of them.
class CSandboxCombat {
public:
    explicit CSandboxCombat(CWorldDesc* world) : m_Combat(world) { m_Combat.m_bSimulation = true; }
    ~CSandboxCombat() { m_Combat.ClearParticipants(); }
    CCombatResolver& operator*() { return m_Combat; }
    CCombatResolver* operator->() { return &m_Combat; }

private:
    CCombatResolver m_Combat;
};

// Works out one exchange of fire over a single step and applies it to the states before the
// results are deleted, so the next exchange starts from the losses of this one.
void Fire(CCombatResolver& combat) {
    combat.Resolve(0.0f, kStep, true);
    combat.ApplyResultsToStates();
    combat.DeleteResults();
}

void Accumulate(const SandboxParticipants& side, SandboxResults& results) {
    for (const auto& participant : side) {
        CUnitCombatSandboxResult& r = *FindOrCreateSandboxResult(results, participant.get());
        ++r.m_nCount;
        // Starting with 20 hit points and ending with 5 gives a damage of 15 and raises
        // m_Histogram[15]. The clamp keeps damage beyond the histogram size in the last entry.
        int damage = participant->m_nInitialHitPoints - participant->m_nHitPoints;
        if (r.m_nHistogramSize != 0) {
            damage = std::clamp(damage, 0, r.m_nHistogramSize);
            ++r.m_Histogram[static_cast<size_t>(damage)];
        }
        // These are totals over all calculations; dividing by m_nCount gives the average loss.
        r.m_fPopulationSum += participant->m_fInitialPopulation - participant->m_fPopulation;
        r.m_fRefugeesSum += participant->m_fInitialRefugees - participant->m_fRefugees;
        r.m_fInProductionSum += participant->m_fInitialProduction - participant->m_fProduction;
        r.m_nBuildingsSum += static_cast<int>(participant->m_InitialBuildings.size()) -
                             static_cast<int>(participant->m_Buildings.size());
    }
}

}  // namespace

// One entry more than the size, so that damage from 0 up to and including the size has its own
// entry: size 20 gives 21 entries. A negative size counts as 0.
CUnitCombatSandboxResult::CUnitCombatSandboxResult(CPoiObjectCombatState* participant, int histogramSize)
    : m_nHistogramSize(std::max(histogramSize, 0)),
      m_Histogram(static_cast<size_t>(std::max(histogramSize, 0)) + 1, 0),
      m_pParticipant(participant) {}

std::unique_ptr<CPoiObjectCombatState> MakeSandboxUnit(const CUnitTemplate& unitTemplate, int side) {
    auto unit = std::make_unique<CPoiObjectCombatState>(nullptr, side, unitTemplate);
    unit->m_bCaptureAllowed = false;
    // Set up by the user: the ground is unknown until chosen.
    unit->m_nTerrain = 0;
    return unit;
}

std::unique_ptr<CPoiObjectCombatState> MakeSandboxCity(const CUnitset* unitset) {
    auto city = std::make_unique<CPoiObjectCombatState>(nullptr, 2, 4);
    city->m_fInitialPopulation = 10.0f;
    city->m_fInitialProduction = 1000.0f;
    city->m_fInitialRefugees = 0.0f;
    if (unitset)
        for (const auto& building : unitset->GetBuildings())
            city->m_InitialBuildings.insert(city->m_InitialBuildings.begin(), building->m_strInternalName);
    // The initial figures are filled in before the reset. The current buildings are then copied
    // from the initial ones, so a new city counts as having lost none.
    city->ResetForRound();
    city->m_Buildings = city->m_InitialBuildings;
    return city;
}

CUnitCombatSandboxResult* FindSandboxResult(const SandboxResults& results, const CPoiObjectCombatState* participant) {
    for (const auto& r : results)
        if (r->m_pParticipant == participant) return r.get();
    return nullptr;
}

CUnitCombatSandboxResult* FindOrCreateSandboxResult(SandboxResults& results, CPoiObjectCombatState* participant) {
    if (CUnitCombatSandboxResult* found = FindSandboxResult(results, participant)) return found;
    // A participant without a template, such as the city, gets size 1 and so just two histogram
    // entries.
    const int size = participant->m_pTemplate ? participant->m_pTemplate->m_iMaxHP : 1;
    results.push_back(std::make_unique<CUnitCombatSandboxResult>(participant, size));
    return results.back().get();
}

void PlaceSandboxAttackers(const SandboxParticipants& attackers, const SandboxParticipants& defenders,
                           bool firstCalculation, SSandboxRange& range) {
    // Builds a reach table for this one call. A full run shares a single table between its placing
    // and moving instead.
    Place(attackers, defenders, SReachTable(attackers, defenders), firstCalculation, range);
}

void MoveSandboxAttackers(const SandboxParticipants& attackers, const SandboxParticipants& defenders) {
    Move(attackers, defenders, SReachTable(attackers, defenders));
}

bool RunSandboxCalculations(const SandboxParticipants& attackers, const SandboxParticipants& defenders,
                            int calculations, CWorldDesc* world, SandboxResults& results, SSandboxRange& range) {
    // With a side empty nothing is touched, so earlier results and range stay as they were.
    if (attackers.empty() || defenders.empty()) return false;
    results.clear();
    CSandboxCombat combat(world);
    for (const auto& a : attackers) {
        a->m_nInitialOwner = 1;
        // Points at a resolver local to this function, so these pointers have to be cleared before
        // it returns.
        a->m_pCombat = &*combat;
    }
    for (const auto& d : defenders) {
        d->m_nInitialOwner = 2;
        d->m_pCombat = &*combat;
    }
    range = SSandboxRange{};
    const SReachTable reach(attackers, defenders);
    for (int c = 0; c < calculations; ++c) {
        combat->ClearParticipants();
        for (const auto& a : attackers) combat->AddAttackerState(a.get());
        for (const auto& d : defenders) combat->AddDefenderState(d.get());
        // Only the first calculation records who outranges whom; the distances are set afresh each
        // time.
        Place(attackers, defenders, reach, c == 0, range);
        combat->ResetParticipants();
        for (int step = 0; step < kStepsPerTurn; ++step) {
            // Return fire: the defenders' ground and sea units shoot first.
            combat->ClearParticipants();
            // The roles are swapped for this exchange: the attackers stand in the defender list
            // and are shot at by the defending units picked below.
            for (const auto& a : attackers) combat->AddDefenderState(a.get());
            for (const auto& d : defenders)
                if (d->IsCombatUnit() && !d->IsAirByTemplate()) combat->AddAttackerState(d.get());
            Fire(*combat);
            combat->ClearParticipants();
            // Back to the real roles, now with every defender in the list, including aircraft and
            // those that are not combat units.
            for (const auto& a : attackers) combat->AddAttackerState(a.get());
            for (const auto& d : defenders) combat->AddDefenderState(d.get());
            Fire(*combat);
            combat->RemoveDestroyedParticipants();
            // The lists still hold the real roles from the second exchange, so this ends the turn
            // as soon as either side has nobody left.
            if (combat->GetAttackerStates().empty() || combat->GetDefenderStates().empty()) break;
            // Comes after the firing, so the first shots are exchanged at the starting distance.
            Move(attackers, defenders, reach);
        }
        // Has to happen before the next calculation resets the participants, since the losses are
        // read from their present state.
        Accumulate(attackers, results);
        Accumulate(defenders, results);
    }
    // The resolver is destroyed on return, and the participants outlive it.
    for (const auto& a : attackers) a->m_pCombat = nullptr;
    for (const auto& d : defenders) d->m_pCombat = nullptr;
    return true;
}

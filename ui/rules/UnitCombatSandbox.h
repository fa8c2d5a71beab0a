// The combat simulator's model, apart from its window: the set-up kept for
// the program's run, one result record per participant, and the run of
// calculations that plays one turn of the game's combat over copies.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"

class CCombatResolver;
class CPoiObjectCombatState;
class CUnitset;
class CUnitTemplate;
class CWorldDesc;

// Set-up for the program's run (never saved).
extern int g_nSandboxCalculations;
extern std::vector<CString> g_SandboxAttackerNames;
extern std::vector<CString> g_SandboxDefenderNames;
extern bool g_bSandboxDefenderCity;
extern int g_nSandboxTotalsRowY[6];

// What one participant went through over the calculations of a run.
class CUnitCombatSandboxResult {
public:
    CUnitCombatSandboxResult(CPoiObjectCombatState* participant, int histogramSize);

    int m_nCount = 0;
    int m_nHistogramSize = 1;
    std::vector<int> m_Histogram;  // entry d: calculations that ended with d points of damage
    float m_fPopulationSum = 0.0f;
    float m_fRefugeesSum = 0.0f;
    float m_fInProductionSum = 0.0f;
    int m_nBuildingsSum = 0;
    CPoiObjectCombatState* m_pParticipant;  // the key; not owned
};

using SandboxParticipants = std::vector<std::unique_ptr<CPoiObjectCombatState>>;
using SandboxResults = std::vector<std::unique_ptr<CUnitCombatSandboxResult>>;

// A simulator unit of the template (side 1 attacker, 2 defender), default
// state, never trying a capture.
std::unique_ptr<CPoiObjectCombatState> MakeSandboxUnit(const CUnitTemplate& unitTemplate, int side);
// The simulator's city: population 10, in production 1000, every building
// of the unit set.
std::unique_ptr<CPoiObjectCombatState> MakeSandboxCity(const CUnitset* unitset);

CUnitCombatSandboxResult* FindSandboxResult(const SandboxResults& results, const CPoiObjectCombatState* participant);
CUnitCombatSandboxResult* FindOrCreateSandboxResult(SandboxResults& results, CPoiObjectCombatState* participant);

// Which side got free attacks in the first calculation of a run.
struct SSandboxRange {
    bool m_bAttackersOutrange = false;
    bool m_bDefendersOutrange = false;
};

// Puts every attacker 1.0 inside the longer of its own and the defenders'
// reach (never below 0); the first calculation also records who outranges.
void PlaceSandboxAttackers(const SandboxParticipants& attackers, const SandboxParticipants& defenders,
                           bool firstCalculation, SSandboxRange& range);
// One step of movement: an air unit that has attacked backs off to 10
// beyond the living defenders' reach; the others close to their own reach.
void MoveSandboxAttackers(const SandboxParticipants& attackers, const SandboxParticipants& defenders);

// Runs the calculations of one turn (100 steps each) and leaves the results
// (freed and made again). Nothing happens when a side is empty. The world
// serves only the combat's distances; it may be null.
bool RunSandboxCalculations(const SandboxParticipants& attackers, const SandboxParticipants& defenders,
                            int calculations, CWorldDesc* world, SandboxResults& results, SSandboxRange& range);

// CCombatResolver: participants, one combat step, and applying the results.
#include "objects/CombatResolver.h"

#include <algorithm>

#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "world/WorldDesc.h"

// Services

void ICombatServices::SneakAttack(CWorldDesc& world, int attacker, int victim) {
    world.SetRelation(attacker, victim, 1);
    world.SetRelation(victim, attacker, 1);
}

namespace {
ICombatServices g_QuietCombatServices;
// Kept non-null: SetCombatServices puts the quiet object back for a null, so GetCombatServices can
// dereference it unchecked.
ICombatServices* g_pCombatServices = &g_QuietCombatServices;
}  // namespace

ICombatServices& GetCombatServices() { return *g_pCombatServices; }

void SetCombatServices(ICombatServices* services) {
    g_pCombatServices = services ? services : &g_QuietCombatServices;
}

// Random table

CCombatRandomTable& CCombatRandomTable::Get() {
    static CCombatRandomTable table;
    return table;
}

void CCombatRandomTable::Reseed(float spread) {
    const int seed = qel::Rand();
    m_Table.Generate(seed, spread);
    // The table is kept when seed and spread repeat, which leaves the
    // generator where it was: restart it from the seed so a seed replays.
    qel::SRand(static_cast<unsigned>(seed) ^ 0x2545F491u);
    // Each slot gets its own starting place from 0 to 9999, so players read the same table from
    // separately drawn positions.
    for (int& cursor : m_Cursor) cursor = qel::Rand() % 10000;
}

float CCombatRandomTable::Next(int slot) {
    if (slot < 0 || slot >= kSlots) slot = 0;
    return m_Table.Next(m_Cursor[slot]);
}

// Resolver

CCombatResolver::CCombatResolver(CWorldDesc* world) : m_pWorld(world) {}

// m_Participants and m_FreeStates own the states; the attacker and defender lists only point into
// m_Participants. A state must stand in just one of the two owning lists, once, or it would be
// deleted twice here.
CCombatResolver::~CCombatResolver() {
    DeleteResults();
    for (CPoiObjectCombatState* state : m_Participants) delete state;
    for (CPoiObjectCombatState* state : m_FreeStates) delete state;
}

// Moves the states to m_FreeStates, where NewState takes them back. It walks m_Participants rather
// than the attacker and defender lists because that list also holds the bystanders added by
// FindStatesInRange.
void CCombatResolver::Restart(CWorldDesc* world) {
    DeleteResults();
    // One by one: a step has two or three participants, below what a range insert pays off for.
    for (CPoiObjectCombatState* state : m_Participants) m_FreeStates.push_back(state);
    m_Participants.clear();
    m_AttackerStates.clear();
    m_DefenderStates.clear();
    m_AttackingObjects.clear();
    m_DefendingObjects.clear();
    m_pWorld = world;
    m_bSimulation = false;
}

// The caller must put the returned state into m_Participants, as that list is what later frees or
// recycles it.
CPoiObjectCombatState* CCombatResolver::NewState(CPoiObject& object) {
    if (m_FreeStates.empty()) return new CPoiObjectCombatState(this, object);
    CPoiObjectCombatState* state = m_FreeStates.back();
    m_FreeStates.pop_back();
    state->Reuse(this, object);
    return state;
}

void CCombatResolver::DeleteResults() {
    for (CCombatResultItem* item : m_Results) delete item;
    m_Results.clear();
}

// Simulated states have a null object and so cannot match.
CPoiObjectCombatState* CCombatResolver::FindStateOf(const CPoiObject& object) const {
    for (CPoiObjectCombatState* state : m_Participants)
        if (state->m_pObject == &object) return state;
    return nullptr;
}

// An object that is not of a mobile kind adds nothing, and Resolve then returns at once if there
// is no other attacker. There is no duplicate check as in AddDefender, so an object must be added
// once or it would fire through two states.
void CCombatResolver::AddAttacker(CPoiObject& object) {
    if (!object.IsMobileKind()) return;
    m_Members.clear();
    object.AddSelectableObjects(m_Members);
    for (CPoiObject* member : m_Members) {
        m_AttackingObjects.push_back(member);
        CPoiObjectCombatState* state = NewState(*member);
        m_AttackerStates.push_back(state);
        m_Participants.push_back(state);
    }
}

// The resolver takes the state over through m_Participants: the destructor deletes it and Restart
// recycles it.
void CCombatResolver::AddAttackerState(CPoiObjectCombatState* state) {
    m_AttackerStates.push_back(state);
    m_Participants.push_back(state);
}

void CCombatResolver::AddDefenderState(CPoiObjectCombatState* state) {
    m_DefenderStates.push_back(state);
    m_Participants.push_back(state);
}

void CCombatResolver::AddDefender(CPoiObject& object) {
    m_DefendingObjects.push_back(&object);
    // Attackers must be added first. With none the owner is -1, and the filter below no longer
    // leaves out objects of the attacker's side.
    const int attackerOwner = m_AttackerStates.empty() ? -1 : m_AttackerStates.back()->m_nOwner;
    m_Members.clear();
    object.AddSelectableObjects(m_Members);
    for (CPoiObject* member : m_Members) {
        if (member->GetOwner() == attackerOwner) continue;
        bool known = false;
        // An object reached twice, say by itself and through its group, keeps one state, so all
        // damage counts against one set of hit points.
        for (CPoiObjectCombatState* s : m_DefenderStates) known = known || s->m_pObject == member;
        if (known) continue;
        AddDefenderState(NewState(*member));
    }
}

// Unlike Restart, this neither deletes the states nor keeps them for reuse: the resolver simply
// stops holding them.
void CCombatResolver::ClearParticipants() {
    m_AttackerStates.clear();
    m_DefenderStates.clear();
    m_Participants.clear();
}

// The dead leave the two fighting lists but stay in m_Participants, which still owns them, so
// result items pointing to them remain valid. ResetParticipants restores their hit points but does
// not list them again.
void CCombatResolver::RemoveDestroyedParticipants() {
    auto dead = [](const CPoiObjectCombatState* s) { return s->m_nHitPoints <= 0; };
    m_AttackerStates.erase(std::remove_if(m_AttackerStates.begin(), m_AttackerStates.end(), dead),
                           m_AttackerStates.end());
    m_DefenderStates.erase(std::remove_if(m_DefenderStates.begin(), m_DefenderStates.end(), dead),
                           m_DefenderStates.end());
}

void CCombatResolver::ResetParticipants() {
    for (CPoiObjectCombatState* state : m_Participants) state->ResetForRound();
}

// Each living attacker sorts the defenders it can hit and reach into five lists, then draws one at
// random from the first list that is not empty. With keepResults false each attack is applied
// before the next attacker's turn, so that one sees the losses; with true the results pile up for
// the caller to apply.
void CCombatResolver::Resolve(float time, float step, bool keepResults) {
    if (step <= 0.0f || m_AttackerStates.empty() || m_DefenderStates.empty()) return;
    // Indexed: an explosion may add participants, never attackers or defenders.
    for (size_t a = 0; a < m_AttackerStates.size(); ++a) {
        CPoiObjectCombatState& attacker = *m_AttackerStates[a];
        if (attacker.m_nHitPoints <= 0) continue;
        auto& lists = m_TargetLists;
        for (auto& list : lists) list.clear();
        for (CPoiObjectCombatState* d : m_DefenderStates) {
            if (d->m_nHitPoints < 1) continue;
            // A unit able to damage cities may pick a city even when its attack value against it
            // is zero.
            const bool cityAttack = d->IsCity() && attacker.HasCityAttack();
            const CAttackVs* record = attacker.GetAttackRecord(*d);
            if (attacker.GetAttackValueWith(*d, record) <= 0.0f && !cityAttack) continue;
            if (!attacker.InRangeWith(*d, 0, record)) continue;
            // Rank 5 is for targets in range but not near. Near ones rank by the attacker's
            // element: for a land unit, land units are 1, other units 2 and the rest 3. With a
            // land unit and a city both near, it picks the land unit; the city is drawn only when
            // lists 1 and 2 are empty.
            int list = 5;
            if (attacker.IsNearWith(*d, record)) {
                if (attacker.IsLand()) {
                    list = d->IsLand() ? 1 : d->IsUnit() ? 2 : 3;
                } else if (attacker.IsWater()) {
                    list = d->IsWater() ? 1 : 2;
                } else if (attacker.IsAir()) {
                    list = attacker.GetTargetPriority(*d);
                    if (list < 1 || list > 5) list = 5;
                }
            }
            lists[list - 1].push_back(d);
        }
        CPoiObjectCombatState* target = nullptr;
        for (auto& list : lists) {
            if (list.empty()) continue;
            // A draw is made even for a single candidate, so changing this shifts the random
            // numbers of everything after it.
            target = list[qel::Rand() % list.size()];
            break;
        }
        if (!target) continue;
        // The attack is spent only once a target is found, so an aircraft with nothing in reach
        // keeps it. ResetForRound gives it back.
        if (attacker.IsAirByTemplate()) {
            if (!attacker.m_bAttackAvailable) continue;
            attacker.m_bAttackAvailable = false;
        }
        if (target->m_nHitPoints <= 0) continue;
        attacker.Attack(*target, step, true, true, m_Results, nullptr, true);
        if (!keepResults) {
            if (m_pWorld) FinishCombat(*m_pWorld, time);
            DeleteResults();
        }
    }
}

// Only collects results; the caller has to apply them afterwards.
void CCombatResolver::DetonateAt(float x, float y) {
    for (size_t a = 0; a < m_AttackerStates.size(); ++a) m_AttackerStates[a]->Detonate(x, y, m_Results, nullptr);
}

void CCombatResolver::FindStatesInRange(float x, float y, float radius, std::vector<CPoiObjectCombatState*>& out) {
    // In play, attackable objects inside the radius join as participants only: they can be hit but
    // do not fire and are not picked as targets. A simulation has no such objects, so just the
    // existing participants are measured.
    if (m_pWorld && !m_bSimulation) {
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            auto* object = dynamic_cast<CPoiObject*>(poi);
            if (!object || object->IsRemoved() || !object->IsAttackable()) continue;
            const SMapPoint p = object->GetMapPosition();
            if (m_pWorld->GetDistance(x, y, p.x, p.y) >= radius || FindStateOf(*object)) continue;
            m_Participants.push_back(NewState(*object));
        }
    }
    // The distance must be below the radius, so a state exactly on the edge is left out. Matches
    // are appended to out, which is not cleared first.
    for (CPoiObjectCombatState* state : m_Participants) {
        if (state->DistanceTo(x, y) < radius) out.push_back(state);
    }
}

void CCombatResolver::FinishCombat(CWorldDesc& world, float time) {
    (void)world;
    (void)time;
    // Pairs every attacker with every defender, whether or not they exchanged fire: three
    // attackers and two defenders give six pairs. Resolve may come here after each attack, so the
    // same pair can be reported again.
    for (CPoiObjectCombatState* a : m_AttackerStates) {
        for (CPoiObjectCombatState* d : m_DefenderStates) {
            if (!a->m_pObject || !d->m_pObject) continue;
            a->m_pObject->AddCombatPartnerThisTic(d->m_pObject->GetId());
            d->m_pObject->AddCombatPartnerThisTic(a->m_pObject->GetId());
        }
    }
    // Disarms all attacking units, including those yet to fire in this step. Resolve still lets
    // them attack because it reads m_bAttackAvailable, copied when the state was made.
    for (CPoiObjectCombatState* a : m_AttackerStates)
        if (CUnit* unit = a->m_pObject ? a->m_pObject->AsUnit() : nullptr) unit->m_bArmed = false;
    for (auto* list : {&m_AttackerStates, &m_DefenderStates}) {
        for (CPoiObjectCombatState* s : *list)
            if (s->m_pLastOpponent && s->m_pObject) s->m_pObject->m_pPendingOpponent = s->m_pLastOpponent;
    }
    ApplyResults();
}

template <class StillFighting, class ApplyOne>
void CCombatResolver::DrawDamageItems(StillFighting stillFighting, ApplyOne apply) {
    // The items stay owned by their results; this list only holds those not yet drawn. The
    // attacker is tested at the moment of the draw, so order matters: if two units hit each other
    // fatally, the item drawn first counts and the other is dropped. Units that self-destruct by
    // attacking are exempt, as their own end must not cancel their hit.
    std::vector<CCombatDamageItem*>& items = m_DrawItems;
    items.clear();
    for (CCombatResultItem* result : m_Results)
        items.insert(items.end(), result->m_DamageItems.begin(), result->m_DamageItems.end());
    while (!items.empty()) {
        const size_t i = static_cast<size_t>(qel::Rand()) % items.size();
        CCombatDamageItem* item = items[i];
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        if (stillFighting(*item->m_pAttacker) || item->m_pAttacker->SelfDestructsOnAttack()) apply(*item);
    }
}

void CCombatResolver::ApplyResults() {
    // Only the gain since the last application: a group's members apply after each attack.
    for (CPoiObjectCombatState* s : m_Participants) {
        CUnit* unit = s->m_pObject ? s->m_pObject->AsUnit() : nullptr;
        // With 3 gained and applied earlier and 5 gained now, the unit receives 2. This runs
        // before the check for empty results, so experience is given even when there is nothing
        // else to apply.
        const float gain = s->m_fExperienceGained - s->m_fExperienceApplied;
        s->m_fExperienceApplied = s->m_fExperienceGained;
        if (unit && gain != 0.0f) unit->SetExperience(unit->GetExperience() + gain);
    }
    if (m_Results.empty()) return;
    // The results stay in m_Results, so a second call would apply them again; Resolve deletes them
    // right after.
    for (CCombatResultItem* result : m_Results) result->Apply(false);
    DrawDamageItems([](const CPoiObjectCombatState& a) { return !a.m_pObject || !a.m_pObject->IsRemoved(); },
                    [](CCombatDamageItem& item) {
                        // The copy is updated along with the object because Resolve judges who is
                        // still alive by the copy's hit points.
                        item.ApplyToState();
                        item.ApplyToObject();
                    });
}

// The counterpart for simulation: with no live object to ask, an attacker counts as fighting while
// its copy has hit points, and no unit receives experience.
void CCombatResolver::ApplyResultsToStates() {
    for (CCombatResultItem* result : m_Results) result->ApplyToStates(false);
    DrawDamageItems([](const CPoiObjectCombatState& a) { return a.m_nHitPoints > 0; },
                    [](CCombatDamageItem& item) { item.ApplyToState(); });
}

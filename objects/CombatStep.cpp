// The combat step of a mobile: it fights the combat targets that the tic's
// engagement rules collected, or detonates.
#include <algorithm>
#include <memory>

#include "objects/CombatResolver.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "world/WorldDesc.h"

namespace {

thread_local const qel::ICombatObjects* t_pCombatObjects = nullptr;
thread_local uint32_t t_nCombatPassMark = 0;
thread_local uint32_t t_nCombatPasses = 0;

CPoiObject* ObjectOf(CWorldDesc& world, int id) { return qel::FindCombatObject(world, id); }

// Drops the targets that now share the mobile's owner or have gone.
void DropSpentTargets(CWorldDesc& world, const CPoiObject& mobile, std::vector<int>& targets) {
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [&](int id) {
                                     CPoiObject* o = ObjectOf(world, id);
                                     return o && (o->GetOwner() == mobile.GetOwner() || o->IsRemoved());
                                 }),
                  targets.end());
}

// The resolver of a combat step: one kept per thread and restarted for each
// step, so the tic's thousands of small combats reuse its memory. A step
// begun inside another (none is known) gets one of its own.
class CStepResolver {
public:
    explicit CStepResolver(CWorldDesc* world) {
        if (s_bBusy) {
            m_pOwn = std::make_unique<CCombatResolver>(world);
            return;
        }
        s_bBusy = true;
        // The last step left it restarted.
        s_Kept.SetWorld(world);
    }
    ~CStepResolver() {
        if (m_pOwn) return;
        // Results and participants hold no object past the step.
        s_Kept.Restart(nullptr);
        s_bBusy = false;
    }
    CStepResolver(const CStepResolver&) = delete;
    CStepResolver& operator=(const CStepResolver&) = delete;

    CCombatResolver& Get() { return m_pOwn ? *m_pOwn : s_Kept; }

private:
    static thread_local CCombatResolver s_Kept;
    static thread_local bool s_bBusy;
    std::unique_ptr<CCombatResolver> m_pOwn;
};

thread_local CCombatResolver CStepResolver::s_Kept(nullptr);
thread_local bool CStepResolver::s_bBusy = false;

}  // namespace

void qel::SetCombatObjects(const ICombatObjects* objects) {
    t_pCombatObjects = objects;
    t_nCombatPassMark = 0;
    if (objects) {
        if (++t_nCombatPasses == 0) ++t_nCombatPasses;
        t_nCombatPassMark = t_nCombatPasses;
    }
}

uint32_t qel::GetCombatPassMark() { return t_nCombatPassMark; }

CPoiObject* qel::FindCombatObject(CWorldDesc& world, int id) {
    if (t_pCombatObjects)
        if (CPoiObject* object = t_pCombatObjects->Find(id)) return object;
    IWorldPoi* poi = world.GetPoi(id);
    return poi ? poi->AsPoiObject() : nullptr;
}

void qel::RunMobileCombatStep(CPoiObject& mobile, std::vector<int>& targets, bool detonationDue, float time,
                              float step) {
    CWorldDesc* world = mobile.GetWorld();
    if (!world || mobile.IsRemoved()) return;
    // Nothing to fight and nothing to set off: most mobiles in most tics.
    if (targets.empty() && !detonationDue) return;
    ICombatServices& services = GetCombatServices();
    CUnit* unit = mobile.AsUnit();
    const float blast = unit && unit->SelfDestructsOnAttack() ? unit->GetSelfDestructBlastRadius() : 0.0f;
    // Without a blast the spent targets are passed over below and dropped at
    // the end, leaving the list as dropping them first would.
    if (blast > 0.0f) DropSpentTargets(*world, mobile, targets);
    if (blast > 0.0f && (detonationDue || !targets.empty())) {
        CStepResolver kept(world);
        CCombatResolver& combat = kept.Get();
        combat.AddAttacker(*unit);
        const SMapPoint at = unit->GetMapPosition();
        for (IWorldPoi* poi : world->GetAllObjects()) {
            auto* o = dynamic_cast<CPoiObject*>(poi);
            if (!o || o == unit || o->IsRemoved()) continue;
            const SMapPoint p = o->GetMapPosition();
            if (world->GetDistance(at.x, at.y, p.x, p.y) > blast) continue;
            if (std::find(targets.begin(), targets.end(), o->GetId()) == targets.end()) targets.push_back(o->GetId());
        }
        combat.DetonateAt(at.x, at.y);
        combat.FinishCombat(*world, time);
    } else if (!targets.empty()) {
        CStepResolver kept(world);
        CCombatResolver& combat = kept.Get();
        combat.AddAttacker(mobile);
        const int owner = mobile.GetOwner();
        // Read from a copy: the combat adds partners to the same list. A
        // mobile has a few targets, copied onto the stack.
        constexpr size_t kFew = 8;
        int few[kFew];
        std::vector<int> many;
        const int* ids = few;
        if (targets.size() <= kFew) {
            std::copy(targets.begin(), targets.end(), few);
        } else {
            many = targets;
            ids = many.data();
        }
        const size_t idCount = targets.size();
        for (size_t k = 0; k < idCount; ++k) {
            const int id = ids[k];
            CPoiObject* target = ObjectOf(*world, id);
            if (!target) continue;
            const int victim = target->GetOwner();
            if (victim == owner || target->IsRemoved()) continue;
            const int relation = world->GetRelation(owner, victim);
            if (!detonationDue && relation != 1 && !services.IsOpenToAttack(*world, owner, victim)) continue;
            combat.AddDefender(*target);
            if (!detonationDue && relation != 1) services.SneakAttack(*world, owner, victim);
            if (mobile.IsAirUnit() && target->GetObjectType() == enumPoiCity && victim > 0)
                services.NoteAirAttack(*world, victim, time);
        }
        // Every participant was just made, as a reset would leave it.
        combat.Resolve(time, step, false);
    }
    if (detonationDue && unit && !unit->IsRemoved()) {
        CCombatResolver combat(world);
        auto* state = new CPoiObjectCombatState(&combat, *unit);
        combat.AddAttackerState(state);
        CCombatResultItem explosion(state, nullptr);
        explosion.m_bExplosion = true;
        explosion.m_fBlastRadius = blast;
        explosion.Apply(true);
    }
    DropSpentTargets(*world, mobile, targets);
}

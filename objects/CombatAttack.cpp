// One attack, a self-destruction, and what the result and damage items do
// to the participants' copies and to the live objects.
#include <algorithm>

#include "objects/CombatCity.h"
#include "objects/CombatResolver.h"
#include "objects/GameEventsCombat.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// A uniform draw in [0, 1].
float UnitDraw() { return static_cast<float>(qel::Rand()) / static_cast<float>(qel::kRandMax); }

// The attack factor of a computer player's level; false for anyone else.
bool GetComputerAttackFactor(const CWorldDesc* world, int player, float& factor) {
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const CPlayer* record = settings ? settings->FindPlayer(player) : nullptr;
    if (!record || record->IsHuman()) return false;
    // A level outside 1 to 3 still returns true with factor 0, so the caller multiplies the attack
    // value down to nothing instead of leaving it unchanged.
    switch (record->GetAILevel()) {
        case 1: factor = 1.0f; break;
        case 2: factor = 1.4f; break;
        case 3: factor = 2.0f; break;
        default: factor = 0.0f; break;
    }
    return true;
}

int RollDamage(const CAttackVs* record) { return record ? record->RollDamage() : 0; }

}  // namespace

// Attack

CCombatResultItem& CPoiObjectCombatState::EffectItem(CPoiObjectCombatState& target,
                                                     std::vector<CCombatResultItem*>& results,
                                                     CCombatResultItem*& item) {
    // The caller's pointer is filled on first use, so an attack that achieves nothing adds no
    // result, and later effects of the same attack join the item already made.
    if (!item) {
        item = new CCombatResultItem(this, &target);
        item->m_fBlastRadius = target.IsCity() ? 0.0f : GetBlastRadius();
        results.push_back(item);
    }
    return *item;
}

// Resolves one exchange of fire between two copies. Hits are only queued as result items and no
// hit points change here, so both sides shoot at the strength they had on entry. The return value
// covers the attacker's side alone: return fire that hits does not make it true.
bool CPoiObjectCombatState::Attack(CPoiObjectCombatState& target, float step, bool attackerFires,
                                   bool targetFiresBack, std::vector<CCombatResultItem*>& results,
                                   CCombatResultItem* explosionItem, bool reachKnown) {
    // The charge goes off once. Calls made for the victims of a blast pass the explosion item,
    // which keeps them out of this block.
    if (SelfDestructsOnAttack() && !explosionItem && !m_bExploded) {
        m_bExploded = true;
        auto* item = new CCombatResultItem(this, &target);
        item->m_bExplosion = true;
        item->m_fBlastRadius = GetBlastRadius();
        results.push_back(item);
        item->AddDamage(this).m_nDamage = m_nInitialHitPoints;
        if (item->m_fBlastRadius > 0.0f) {
            float cx = m_fX;
            float cy = m_fY;
            // The blast is centred on the target if the weapon tracks it or the target is not a
            // mobile unit. Otherwise it stays at the attacker's own position. Without a template,
            // only the second test counts.
            if (m_pTemplate ? m_pTemplate->m_bTracksTarget || !target.IsMobileUnit() : !target.IsMobileUnit()) {
                cx = target.m_fX;
                cy = target.m_fY;
            }
            std::vector<CPoiObjectCombatState*> found;
            m_pCombat->FindStatesInRange(cx, cy, item->m_fBlastRadius, found);
            // Each copy inside the radius gets its own attack under the shared explosion item.
            // reachKnown is true because being found in the blast replaces the weapon range test.
            for (CPoiObjectCombatState* s : found)
                if (s != this) Attack(*s, step, true, true, results, item);
            return true;
        }
        // Without a blast radius the attack carries on against the single target, and effects on
        // an installation are added to the explosion item.
        explosionItem = item;
    }
    const bool capture = m_bCaptureAllowed && CanCapture(target) && DistanceTo(target.m_fX, target.m_fY) < 5.0f;
    if (!target.IsUnit()) return AttackInstallation(target, step, capture, results, explosionItem);

    // T is the time step for return fire. An airborne kind of target gets 0, which cancels both
    // its always-hit chance and its computed chance.
    const float T = target.IsAirByTemplate() ? 0.0f : step;
    const CAttackVs* R = GetAttackRecord(target);
    float A = GetAttackValueWith(target, R);
    const float Dt = target.GetDefenseValue();
    float factor = 0.0f;
    // Only attacks by a computer player on owner 0 are scaled. An attack value of 10 becomes 14 at
    // level 2.
    if (m_nOwner > 0 && target.m_nOwner == 0 && GetComputerAttackFactor(m_pCombat->GetWorld(), m_nOwner, factor))
        A *= factor;
    const CAttackVs* R2 = target.GetAttackRecord(*this);
    float B = 0.0f;
    bool targetAlwaysHits = false;
    const float Dc = GetDefenseValue();
    // Return fire depends on the target's own range and attack record, so a long-range attacker
    // can hit without being answered. B then stays 0 and so does Pr.
    const bool targetReaches = target.InRangeWith(*this, 0, R2);
    if (targetReaches) {
        B = target.GetAttackValueWith(*this, R2);
        targetAlwaysHits = R2 && R2->m_bAlwaysHits;
    }
    // A landed or docked aircraft cannot shoot back, even if its record says it always hits.
    if (target.IsAir() && target.m_bLandedOrDocked) {
        B = 0.0f;
        targetAlwaysHits = false;
        targetFiresBack = false;
    }
    float Ph = 0.0f;
    // The order of the tests matters: an always-hit record wins over a zero attack value, and a
    // zero defense is caught before the division. With multiplier 1, step 0.5, attack 4 and
    // defense 10 the chance is 0.2.
    if (!attackerFires) Ph = 0.0f;
    else if (R && R->m_bAlwaysHits) Ph = 1.0f;
    else if (A == 0.0f) Ph = 0.0f;
    else if (Dt == 0.0f) Ph = 1.0f;
    else {
        m_pLastOpponent = target.m_pObject;
        Ph = GetExperienceMultiplier() * step * A / Dt;
    }
    float Pr = 0.0f;
    if (!targetFiresBack) Pr = 0.0f;
    else if (targetAlwaysHits) Pr = T != 0.0f ? 1.0f : 0.0f;
    else if (B == 0.0f) Pr = 0.0f;
    else if (Dc == 0.0f) Pr = 1.0f;
    else if (B > 0.0f) {
        target.m_pLastOpponent = m_pObject;
        Pr = target.GetExperienceMultiplier() * T * B / Dc;
    }
    // Setting off a blastless charge above changes no range.
    const bool reaches = reachKnown || InRangeWith(target, 0, R);
    // Experience is credited from the chances and not from the draws, so it accrues even when
    // every shot misses. The tests on maximum hit points avoid dividing by zero.
    if ((Ph > 0.0f && reaches) || (Pr > 0.0f && targetReaches)) {
        AddOpponent(target);
        target.AddOpponent(*this);
        const int ownMax = GetMaxHitPoints();
        const int targetMax = target.GetMaxHitPoints();
        if (ownMax > 0) m_fExperienceGained += Pr / static_cast<float>(ownMax);
        if (targetMax > 0) target.m_fExperienceGained += Ph / static_cast<float>(targetMax);
    }
    bool produced = false;
    // An aircraft attacker gets 100 separate draws and anything else gets one. The same count is
    // used for the return fire below.
    const int shots = IsAirByTemplate() ? 100 : 1;
    CCombatRandomTable& table = CCombatRandomTable::Get();
    if (Ph > 0.0f && reaches) {
        for (int shot = 0; shot < shots; ++shot) {
            // The owner test comes first, so units of one owner never hit each other and use up no
            // number from the table. Draws are keyed by the owner of the side that is firing.
            if (m_nOwner == target.m_nOwner || !(Ph > table.Next(m_nOwner))) continue;
            auto* item = new CCombatResultItem(this, &target);
            item->m_bChanceHit = Ph < 1.0f;
            results.push_back(item);
            item->AddDamage(&target).m_nDamage = RollDamage(R);
            produced = true;
            // A self-destructing attacker is spent after its first hit.
            if (SelfDestructsOnAttack()) break;
        }
        // The always-hit branch above does not record the opponent, so air units get it set here,
        // unless they blew up with a blast radius.
        if (R && R->IsOwnerAirUnit() && (!m_bExploded || GetBlastRadius() == 0.0f)) m_pLastOpponent = target.m_pObject;
    }
    if (Pr > 0.0f && targetReaches) {
        for (int shot = 0; shot < shots; ++shot) {
            if (m_nOwner == target.m_nOwner || !(Pr > table.Next(target.m_nOwner))) continue;
            auto* item = new CCombatResultItem(&target, this);
            item->m_bChanceHit = Pr < 1.0f;
            results.push_back(item);
            item->AddDamage(this).m_nDamage = RollDamage(R2);
        }
    }
    return produced;
}

// Handles targets that are not units. Capture takes precedence over damage, and where no effect
// applies an explosion already queued still counts as a result, except against a unit group.
bool CPoiObjectCombatState::AttackInstallation(CPoiObjectCombatState& target, float step, bool capture,
                                               std::vector<CCombatResultItem*>& results,
                                               CCombatResultItem* explosionItem) {
    if (target.IsUnitGroup()) return false;
    if (m_nOwner == target.m_nOwner) return explosionItem != nullptr;
    CCombatResultItem* item = explosionItem;
    auto captureIt = [&]() {
        EffectItem(target, results, item).AddDamage(&target).m_nNewOwner = m_nOwner;
        return true;
    };
    if (target.IsResourceSite() || target.IsFortification()) return capture ? captureIt() : explosionItem != nullptr;
    if (target.IsAirfield()) {
        if (capture) return captureIt();
        if (CanDestroyAirfields()) {
            // Damage equal to the full maximum is what makes ApplyToObject take its destroyed
            // branch instead of merely reducing hit points.
            const int maxHp = target.m_pObject ? target.m_pObject->GetMaxHitPoints() : target.m_nHitPoints;
            EffectItem(target, results, item).AddDamage(&target).m_nDamage = maxHp;
            return true;
        }
        if (CanDamageAirfields()) {
            EffectItem(target, results, item).AddDamage(&target).m_bDamageAirfield = true;
            return true;
        }
        return explosionItem != nullptr;
    }
    if (!target.IsCity()) return explosionItem != nullptr;
    if (capture) return captureIt();
    AddOpponent(target);
    // Aircraft use the full listed odds per attack, while others are scaled by the step: odds of
    // 0.6 with a step of 0.5 become 0.3. Population, production and buildings are rolled
    // independently, so one attack can cause all three.
    const float E = IsAirByTemplate() ? 1.0f : step;
    bool produced = explosionItem != nullptr;
    if (m_pTemplate) {
        const CUnitTemplate& t = *m_pTemplate;
        if (t.m_fPopulationToHit > 0.0f && t.m_fPopulationDeaths > 0.0f && t.m_fPopulationToHit * E > UnitDraw()) {
            CCombatDamageItem& d = EffectItem(target, results, item).AddDamage(&target);
            d.m_fPopulationLoss = t.m_fPopulationDeaths;
            d.m_fRefugeesAdded = t.GetRefugeesPerHit();
            produced = true;
        }
        if (t.m_fDamageToItemsInProductionToHit01 > 0.0f && t.m_iDamageToItemsInProductionDamage > 0 &&
            t.m_fDamageToItemsInProductionToHit01 * E > UnitDraw()) {
            EffectItem(target, results, item).AddDamage(&target).m_fProductionDamage =
                static_cast<float>(t.m_iDamageToItemsInProductionDamage);
            produced = true;
        }
        if (t.DestroysBuildings() && !target.m_Buildings.empty() &&
            t.m_fBuildingsToHit * E > UnitDraw()) {
            const int k = t.m_iDestroyBuildingsDamage;
            // Buildings leave the target's copy at once, so a later attack on that copy cannot
            // destroy the same one again. The explicit clear is needed because a moved-from vector
            // has no guaranteed content.
            if (k >= static_cast<int>(target.m_Buildings.size())) {
                EffectItem(target, results, item).AddDamage(&target).m_Buildings = std::move(target.m_Buildings);
                target.m_Buildings.clear();
            } else {
                for (int i = 0; i < k; ++i) {
                    // k is below the list size here, so the modulo never sees an empty list. With
                    // 5 buildings and k of 2, the picks are made from 5 and then from 4.
                    const size_t pick = static_cast<size_t>(qel::Rand()) % target.m_Buildings.size();
                    EffectItem(target, results, item).AddDamage(&target).m_Buildings.push_back(target.m_Buildings[pick]);
                    target.m_Buildings.erase(target.m_Buildings.begin() + static_cast<std::ptrdiff_t>(pick));
                }
            }
            produced = true;
        }
    }
    if (!m_bExploded || GetBlastRadius() == 0.0f) m_pLastOpponent = target.m_pObject;
    return produced;
}

// Explodes at a point without a chosen target. With no blast radius the only outcome is the loss
// of the attacker itself.
void CPoiObjectCombatState::Detonate(float x, float y, std::vector<CCombatResultItem*>& results,
                                     CCombatResultItem* explosionItem) {
    if (!SelfDestructsOnAttack() || explosionItem) return;
    m_bExploded = true;
    auto* item = new CCombatResultItem(this, nullptr);
    item->m_bExplosion = true;
    item->m_fBlastRadius = GetBlastRadius();
    results.push_back(item);
    item->AddDamage(this).m_nDamage = m_nInitialHitPoints;
    if (item->m_fBlastRadius <= 0.0f) return;
    std::vector<CPoiObjectCombatState*> found;
    m_pCombat->FindStatesInRange(x, y, item->m_fBlastRadius, found);
    // Copies already at zero hit points are skipped, and the others are attacked with a full step
    // of 1.
    for (CPoiObjectCombatState* s : found)
        if (s != this && s->m_nHitPoints >= 1) Attack(*s, 1.0f, true, true, results, item);
}

// Result items

CCombatDamageItem& CCombatResultItem::AddDamage(CPoiObjectCombatState* target) {
    // The result item holds these as raw pointers until FreeDamageItems deletes them. The returned
    // reference survives later additions, because growing the vector moves only the pointers.
    auto* item = new CCombatDamageItem;
    item->m_pAttacker = m_pAttacker;
    item->m_pTarget = target;
    m_DamageItems.push_back(item);
    return *item;
}

void CCombatResultItem::FreeDamageItems() {
    for (CCombatDamageItem* item : m_DamageItems) delete item;
    m_DamageItems.clear();
}

// Carries the result over to the live objects. An explosion removes the attacker and is shown even
// when applyDamage is false; that flag holds back only the damage items.
void CCombatResultItem::Apply(bool applyDamage) {
    CPoiObject* attacker = m_pAttacker->m_pObject;
    if (m_bExplosion && attacker) {
        CPoiObject* target = m_pTarget ? m_pTarget->m_pObject : nullptr;
        // The position is read before Die is called on the attacker. A detonation without a target
        // uses the attacker's own place.
        const SMapPoint at = target ? target->GetMapPosition() : attacker->GetMapPosition();
        if (!attacker->IsRemoved()) attacker->Die(6);
        if (CWorldDesc* world = m_pAttacker->m_pCombat ? m_pAttacker->m_pCombat->GetWorld() : nullptr) {
            const bool follow = m_fBlastRadius > 0.0f
                                    ? m_pAttacker->m_pTemplate && m_pAttacker->m_pTemplate->m_bTracksTarget
                                    : true;
            GetCombatServices().ShowExplosion(*world, *attacker, target, at.x, at.y, follow);
        }
    }
    for (CCombatDamageItem* item : m_DamageItems) {
        // The attacker is copied again so that the items follow the result if its attacker was
        // changed after they were created.
        item->m_pAttacker = m_pAttacker;
        if (applyDamage) item->ApplyToObject();
    }
}

void CCombatResultItem::ApplyToStates(bool applyDamage) {
    // As with the live objects, the exploding attacker is lost whether or not damage is applied.
    if (m_bExplosion) m_pAttacker->m_nHitPoints = 0;
    for (CCombatDamageItem* item : m_DamageItems) {
        item->m_pAttacker = m_pAttacker;
        if (applyDamage) item->ApplyToState();
    }
}

// Damage items

void CCombatDamageItem::ApplyToState() {
    CPoiObjectCombatState& t = *m_pTarget;
    t.m_nHitPoints = std::max(0, t.m_nHitPoints - m_nDamage);
    if (m_nNewOwner > 0) t.m_nOwner = m_nNewOwner;
    // Population must be reduced first because the refugee limit uses the new value. From 10 with
    // a loss of 4 it falls to 6, so 3 refugees plus 2 added are held at 4.5.
    t.m_fPopulation = std::max(1.0f, t.m_fPopulation - m_fPopulationLoss);
    // Refugees grow by the hit (as on the live city), within 0.75 of the population.
    t.m_fRefugees = std::min(t.m_fRefugees + m_fRefugeesAdded, 0.75f * t.m_fPopulation);
    t.m_fProduction = std::max(0.0f, t.m_fProduction - m_fProductionDamage);
}

// Applies one damage item to the live target. It does nothing unless both objects and the world
// exist.
void CCombatDamageItem::ApplyToObject() {
    CPoiObject* A = m_pAttacker->m_pObject;
    CPoiObject* T = m_pTarget->m_pObject;
    CWorldDesc* world = m_pAttacker->m_pCombat ? m_pAttacker->m_pCombat->GetWorld() : nullptr;
    if (!A || !T || !world) return;
    ICombatServices& services = GetCombatServices();
    const float now = world->GetCurrentTime();
    // Writes the facts into a hit event, then stores that event on the target and applies it. Hit
    // points are not set directly in this method; the before and after values travel in the event.
    auto record = [&](int kind, auto fill) {
        auto event = MakeGameEvent<CGameEventCombatHit>();
        auto* hit = static_cast<CGameEventCombatHit*>(event.Get());
        hit->m_fTime = now;
        hit->m_Hit.m_iAttackerId = A->GetId();
        hit->m_Hit.m_iTargetId = T->GetId();
        hit->m_Hit.m_iHitKind = kind;
        fill(hit->m_Hit);
        T->AddEvent(event, -1);
        T->ApplyGameEvent(true, *event);
    };
    // Both owners are read before any change, so losses booked after a capture still go to the
    // previous owner.
    const int aOwner = A->GetOwner();
    const int tOwner = T->GetOwner();
    // A blast that catches an aircraft does not count as a sneak attack.
    const bool blastOnAircraft = m_pAttacker->IsUnit() && m_pAttacker->GetBlastRadius() > 0.0f && T->IsAirUnit();
    if (!blastOnAircraft && world->GetRelation(aOwner, tOwner) == 2) services.SneakAttack(*world, aOwner, tOwner);

    if (m_nDamage > 0) {
        const int h = T->GetHitPoints();
        // Damage equal to the remaining hit points destroys: 3 against 10 leaves 7, while 10
        // against 10 takes the other branch. There, the removed test prevents a second death and a
        // second booking of value.
        if (m_nDamage < h) {
            record(enumHitDamaged, [&](SCombatHitFacts& f) {
                f.m_iHitPointsBefore = h;
                f.m_iHitPointsAfter = h - m_nDamage;
            });
        } else if (!T->IsRemoved()) {
            record(enumHitDestroyed, [&](SCombatHitFacts& f) {
                f.m_iHitPointsBefore = h;
                f.m_iHitPointsAfter = 0;
            });
            double value = 0.0;
            const int kind = T->GetObjectType();
            if (auto* unit = dynamic_cast<CUnit*>(T)) {
                unit->Die(unit->IsAirUnit() && unit->IsLanded() ? 4 : 3);
                value = unit->GetTemplate() ? unit->GetTemplate()->m_iProductionCost : 0;
            } else if (kind == enumPoiAirfield) {
                T->Die(3);
                // A destroyed airfield is priced from the attacker's unitset, and is worth 0 when
                // the attacker has no template or unitset. Fortifications die without any value
                // being booked.
                const CUnitTemplate* t = m_pAttacker->m_pTemplate;
                value = t && t->GetUnitset() ? t->GetUnitset()->GetAirfieldCost(CString(L"Money")) : 0.0;
            } else if (kind == enumPoiFortification) {
                T->Die(3);
            }
            if (value > 0.0) {
                services.AddValueDestroyed(*world, aOwner, value);
                services.AddValueLost(*world, tOwner, value);
            }
        }
    }
    if (m_nNewOwner > 0) {
        record(enumHitCaptured, [](SCombatHitFacts&) {});
        T->Capture(m_nNewOwner);
        if (T->GetObjectType() == enumPoiCity) qel::combatcity::OnCaptured(*T);
    }
    // This effect costs a single hit point and stops at 1, so it can never destroy the airfield.
    // Hit points are read afresh because the damage above may have changed them.
    if (m_bDamageAirfield && T->GetObjectType() == enumPoiAirfield && !T->IsRemoved() && T->GetHitPoints() > 1) {
        const int h = T->GetHitPoints();
        record(enumHitDamaged, [&](SCombatHitFacts& f) {
            f.m_iHitPointsBefore = h;
            f.m_iHitPointsAfter = h - 1;
        });
    }
    const bool cityEffects = m_fPopulationLoss > 0.0f || m_fRefugeesAdded > 0.0f || m_fProductionDamage > 0.0f ||
                             !m_Buildings.empty();
    if (T->GetObjectType() == enumPoiCity && cityEffects) {
        record(enumHitCityEffects, [&](SCombatHitFacts& f) {
            const float p = T->GetPopulation();
            // Before and after start out equal, so a value that was not hit shows no change in the
            // event.
            f.m_fPopulationBefore = f.m_fPopulationAfter = p;
            f.m_fRefugeesBefore = f.m_fRefugeesAfter = T->GetRefugees();
            if (m_fPopulationLoss > 0.0f) f.m_fPopulationAfter = std::max(p - m_fPopulationLoss, 1.0f);
            if (m_fRefugeesAdded > 0.0f)
                f.m_fRefugeesAfter = std::min(f.m_fRefugeesBefore + m_fRefugeesAdded, 0.75f * f.m_fPopulationAfter);
            if (m_fProductionDamage > 0.0f) {
                // Damage is limited to the progress actually present: 50 against a progress of 30
                // removes 30 and books 30. Production is reduced here, while the event is being
                // filled and before it is applied.
                const float D = std::min(m_fProductionDamage, qel::combatcity::GetProductionProgress(*T));
                if (D > 0.0f) {
                    qel::combatcity::DamageProduction(*T, D);
                    f.m_fProductionDamage += D;
                    if (aOwner > 0) services.AddValueDestroyed(*world, aOwner, D);
                    if (tOwner > 0) services.AddValueLost(*world, tOwner, D);
                }
            }
            f.m_DestroyedBuildings = m_Buildings;
        });
    }
}

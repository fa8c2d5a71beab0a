#include "server/TurnSteps.h"

#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/EngagementScan.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/TicPhases.h"
#include "objects/Unit.h"
#include "server/CombatServerServices.h"
#include "server/PrefetchForWrite.h"
#include "server/WorldDescServer.h"
#include "world/WorldDesc.h"

namespace {
CPoiObject* AsObject(IWorldPoi& poi) { return poi.AsPoiObject(); }
CPoiMobile* AsMobile(IWorldPoi& poi) { return poi.AsPoiMobile(); }
}  // namespace

void CTurnSteps::InitialTic(CWorldDescServer& world, const std::vector<IWorldPoi*>& list, int tic, float time) {
    (void)world;
    if (tic != 1 && tic != 99) return;
    for (IWorldPoi* poi : list) {
        // Airfields their owners gave up go at the turn's first tic; each
        // city's starvation since the last report is told on the last. The
        // kind is asked first: a cast that fails costs far more.
        if (tic == 1 && poi->GetKind() == enumPoiAirfield)
            if (auto* airfield = dynamic_cast<CAirfield*>(poi)) airfield->DisbandIfMarked();
        if (tic == 99 && poi->GetKind() == enumPoiCity)
            if (auto* city = dynamic_cast<CCity*>(poi)) city->ReportStarvation(time);
    }
}

float CTurnSteps::AdvanceProduction(IWorldPoi& poi, float dt) {
    auto* city = dynamic_cast<CCity*>(&poi);
    if (!city || city->IsRemoved() || city->GetOwner() <= 0 || city->GetBuildQueueCount() == 0) return 0.0f;
    const float production = city->GetProduction(true, true);
    const CWorldDesc* world = city->GetWorld();
    city->ProductionTic(world ? world->GetCurrentTime() : 0.0f, dt);
    return production;
}

float CTurnSteps::GetCityProduction(const IWorldPoi& poi) {
    const auto* city = dynamic_cast<const CCity*>(&poi);
    return city ? city->GetProduction(true, true) : 0.0f;
}

void CTurnSteps::RemoveMarkedBuildings(IWorldPoi& poi) {
    auto* city = dynamic_cast<CCity*>(&poi);
    if (!city || city->GetBuildingToRemove().IsEmpty()) return;
    city->RemoveBuilding(city->GetBuildingToRemove());
    city->SetBuildingToRemove(CString());
}

void CTurnSteps::FinishCityTurn(IWorldPoi& poi, float time) {
    auto* city = dynamic_cast<CCity*>(&poi);
    if (!city || city->IsRemoved()) return;
    city->RecordPopulation(time);
    city->UpdateCargoProductionBonus(time);
}

void CTurnSteps::CopyCombatData(const std::vector<IWorldPoi*>& list, std::vector<CPoiObject*>& combatants) {
    combatants.clear();
    for (IWorldPoi* poi : list)
        if (CPoiObject* object = AsObject(*poi)) combatants.push_back(object);
    // The lists were last read by the workers' combat scan: their lines are
    // asked for ready to write some objects ahead.
    constexpr size_t kAhead = 16;
    const size_t count = combatants.size();
    auto ask = [&combatants](size_t i) {
        // The three lists lie side by side from the blocking one.
        const char* lists = reinterpret_cast<const char*>(&combatants[i]->GetBlockingThisTic());
        qel::PrefetchForWrite(lists);
        qel::PrefetchForWrite(lists + 3 * sizeof(std::vector<int>) - 1);
    };
    for (size_t i = 0; i < kAhead && i < count; ++i) ask(i);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) ask(i + kAhead);
        combatants[i]->RotateCombatLists();
    }
}

void CTurnSteps::AdHocOrderBasedOnFieldOrders(IWorldPoi& mobile) {
    if (CPoiMobile* m = AsMobile(mobile)) m->MakeAdHocOrder();
}

void CTurnSteps::UpdateCombatAndBlockingFlags(CWorldDescServer& world, const std::vector<IWorldPoi*>& list,
                                              float time) {
    thread_local std::vector<CPoiObject*> objects;
    objects.clear();
    for (IWorldPoi* poi : list)
        if (CPoiObject* o = AsObject(*poi)) objects.push_back(o);
    qel::UpdateCombatAndBlockingFlags(world, objects, time);
}

void CTurnSteps::UpdatePoi(IWorldPoi& object, float time, float dt) {
    if (CPoiObject* o = AsObject(object)) {
        o->UpdateTic(time, dt);
        o->RepairTic(time);
    }
}

void CTurnSteps::ProcessCombat(const std::vector<CPoiObject*>& combatants, float time, float dt) {
    qel::InstallServerCombatServices();
    // The tic pass the headless turn runs: it finds the few objects with work
    // on the workers and visits only them, and finds the fights' targets in
    // the list instead of the world's table. A spent object sits out.
    qel::RunTicCombat(combatants, time, dt, qel::EScanSharing::WhenWorthIt, true);
    // Only a fight leaves an opponent to show.
    for (CPoiObject* object : combatants)
        if (object->m_pPendingOpponent) RecordAttackAnimation(*object, time);
}

void CTurnSteps::RecordAttackAnimation(IWorldPoi& object, float time) {
    CPoiObject* o = AsObject(object);
    if (!o || !o->m_pPendingOpponent) return;
    CPoiObject* opponent = o->m_pPendingOpponent;
    o->m_pPendingOpponent = nullptr;
    o->StartPendingAnimation(time, opponent);
}

void CTurnSteps::RecordMovement(IWorldPoi& object, bool force, bool stop) {
    if (CPoiObject* o = AsObject(object)) o->RecordLocation(force, stop);
}

void CTurnSteps::CheckCaptivity(IWorldPoi& unit) {
    // Only a carried unit can be held captive; most are not, and the cast costs more than the look.
    const CPoiObject* object = AsObject(unit);
    if (!object || object->GetContainerId() <= 0) return;
    if (auto* u = dynamic_cast<CUnit*>(&unit); u && !u->IsRemoved()) u->DieIfInEnemyContainer();
}

bool CTurnSteps::OrderBackToBase(IWorldPoi& mobile) {
    CPoiMobile* m = AsMobile(mobile);
    return m && m->StartTurn();
}

bool CTurnSteps::CheckPath(IWorldPoi& mobile) {
    CPoiMobile* m = AsMobile(mobile);
    if (!m) return false;
    m->CheckPathAhead();
    return m->GetDistanceSinceReplan() > m->GetViewRange() / 2.0f + 10.0f;
}

void CTurnSteps::RecalculatePath(IWorldPoi& mobile) {
    if (CPoiMobile* m = AsMobile(mobile)) {
        m->RevalidateOrderPaths();
        m->ResetDistanceSinceReplan();
    }
}

bool CTurnSteps::HasOrderToPerform(IWorldPoi& mobile) {
    const CPoiMobile* m = AsMobile(mobile);
    return m && !m->IsRemoved() && m->HasMovementLimit();
}

void CTurnSteps::PerformOrder(IWorldPoi& mobile) {
    if (HasOrderToPerform(mobile)) AsMobile(mobile)->RefuelAtBase();
}

#include "server/TurnSteps.h"

#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"

namespace {
CPoiObject* AsObject(IWorldPoi& poi) { return dynamic_cast<CPoiObject*>(&poi); }
}  // namespace

void CTurnSteps::InitialTic(CWorldDescServer& world, const std::vector<IWorldPoi*>& list, int tic, float time) {
    (void)world;
    (void)list;
    (void)tic;
    (void)time;
}

void CTurnSteps::CopyCombatData(IWorldPoi& object) {
    if (CPoiObject* o = AsObject(object)) o->RotateCombatLists();
}

void CTurnSteps::AdHocOrderBasedOnFieldOrders(IWorldPoi& mobile) {
    if (auto* m = dynamic_cast<CPoiMobile*>(&mobile)) m->MakeAdHocOrder();
}

void CTurnSteps::UpdateCombatAndBlockingFlags(IWorldPoi& object, float time) {
    if (CPoiObject* o = AsObject(object)) o->UpdateCombatAndBlockingFlags(time);
}

void CTurnSteps::UpdatePoi(IWorldPoi& object, float time, float dt) {
    if (CPoiObject* o = AsObject(object)) {
        o->UpdateTic(time, dt);
        o->RepairTic(time);
    }
}

void CTurnSteps::CombatTic(IWorldPoi& object, float time, float dt) {
    if (CPoiObject* o = AsObject(object)) o->CombatTic(time, dt);
}

void CTurnSteps::ProcessCombat(IWorldPoi& object, float time) {
    if (CPoiObject* o = AsObject(object)) o->UpdateCombatPartners(time);
}

void CTurnSteps::RecordAttackAnimation(IWorldPoi& object, float time) {
    if (CPoiObject* o = AsObject(object)) o->StartPendingAnimation(time, nullptr);
}

void CTurnSteps::RecordMovement(IWorldPoi& object, bool force, bool stop) {
    if (CPoiObject* o = AsObject(object)) o->RecordLocation(force, stop);
}

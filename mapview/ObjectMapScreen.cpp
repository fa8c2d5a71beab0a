/*
 * Turns a map screen's right-click requests, which arrive as IWorldPoi references, into ratings,
 * orders and rally points on the concrete game objects. Each method first casts to the class it
 * needs and falls back to a default result, or does nothing, when the cast fails. Order work goes
 * to a COrderTargetChoice built on the stack for one call, so no choice state is carried from
 * rating to settling to issuing. m_pOrderWorld is the only state they share.
 */
#include "mapview/ObjectMapScreen.h"

#include "objects/City.h"
#include "objects/OrderTargetChoice.h"
#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"

int CObjectMapScreen::EvaluateTarget(IWorldPoi& mobile, IWorldPoi& target, bool append) {
    auto* m = dynamic_cast<CPoiMobile*>(&mobile);
    auto* t = dynamic_cast<CPoi*>(&target);
    if (!m || !t) return 0;
    // The flag is local and not passed on, so the caller sees only the returned rating.
    bool warning = false;
    return COrderTargetChoice(m_pOrderWorld, m).ClassifyObject(*t, append, warning);
}

int CObjectMapScreen::EvaluatePoint(IWorldPoi& mobile, float x, float y, bool append) {
    auto* m = dynamic_cast<CPoiMobile*>(&mobile);
    if (!m) return 0;
    bool warning = false;
    return COrderTargetChoice(m_pOrderWorld, m).ClassifyPoint(x, y, append, warning);
}

bool CObjectMapScreen::CanQueueOrders(IWorldPoi& mobile) {
    auto* m = dynamic_cast<CPoiMobile*>(&mobile);
    return m && m->CanMoveThroughWaypoints();
}

void CObjectMapScreen::ClearOrders(IWorldPoi& mobile) {
    if (auto* m = dynamic_cast<CPoiMobile*>(&mobile)) m->ClearOrders();
}

IWorldPoi* CObjectMapScreen::ResolveOrderTarget(IWorldPoi& target) {
    auto* point = dynamic_cast<CPoiPD*>(&target);
    // Anything but a CPoiPD is its own order target.
    if (!point) return &target;
    return point->GetTransport();
}

bool CObjectMapScreen::SettleOrderTarget(IWorldPoi& mobile, IWorldPoi& target) {
    auto* m = dynamic_cast<CPoiMobile*>(&mobile);
    auto* t = dynamic_cast<CPoi*>(&target);
    // A failed cast answers true here, while CanQueueOrders answers false.
    if (!m || !t) return true;
    COrderTargetChoice choice(m_pOrderWorld, m);
    return choice.SettleNeutralOwner(*t);
}

void CObjectMapScreen::IssueOrderAgainst(IWorldPoi& mobile, IWorldPoi& target, int screenX, int screenY,
                                         int number) {
    auto* m = dynamic_cast<CPoiMobile*>(&mobile);
    auto* t = dynamic_cast<CPoi*>(&target);
    if (!m || !t) return;
    COrderTargetChoice choice(m_pOrderWorld, m);
    choice.m_iScreenX = screenX;
    choice.m_iScreenY = screenY;
    choice.m_iMenuExtra = number;
    // Read before ExecuteOnObject runs, so it tells whether the unit already had an order when
    // this one was given.
    choice.m_bAfterOrders = m->GetCurrentOrder() != nullptr;
    choice.ExecuteOnObject(*t);
}

void CObjectMapScreen::IssueMoveTo(IWorldPoi& mobile, float x, float y) {
    auto* m = dynamic_cast<CPoiMobile*>(&mobile);
    if (!m) return;
    COrderTargetChoice choice(m_pOrderWorld, m);
    choice.m_bAfterOrders = m->GetCurrentOrder() != nullptr;
    choice.ExecuteOnPoint(x, y);
}

void CObjectMapScreen::SetRallyPoint(IWorldPoi& city, int mapMode, int targetId, float x, float y) {
    auto* c = dynamic_cast<CCity*>(&city);
    if (!c) return;
    if (mapMode == 1) c->SetGroundRallyPoint(targetId, x, y);
    if (mapMode == 2) c->SetSeaRallyPoint(targetId, x, y);
    // The air rally point is an object only, so x and y are ignored in this mode; modes other than
    // 1 to 3 change nothing.
    if (mapMode == 3) c->SetAirRallyTarget(targetId);
}

void CObjectMapScreen::ClearRallyPoint(IWorldPoi& city, int mapMode) {
    auto* c = dynamic_cast<CCity*>(&city);
    if (!c) return;
    if (mapMode == 1) c->ClearGroundRallyPoint();
    if (mapMode == 2) c->ClearSeaRallyPoint();
    // Target id 0 stands for no air rally target.
    if (mapMode == 3) c->SetAirRallyTarget(0);
}

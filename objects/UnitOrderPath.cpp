// The path side of an order: where it aims, which world's map it plans on,
// solving its path and checking it again when the orders before it change.
#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "objects/ObjectServices.h"
#include "objects/PoiObject.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "rules/MovementRates.h"
#include "world/MapNodeGrid.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace {

// In world units. ValidateAndUpdateMovementPath lets the target, the previous order's aim or the
// unit itself drift this far from what the path was solved for; a drift of exactly 4 still keeps
// the path.
constexpr float kReaimDistance = 4.0f;
// Stamps start again at 1 once the grid's search key gets here, so key + 1 stays well inside a
// 32-bit int.
constexpr int kUnitOrderPathMaxStamp = 2000000000;

// False both for a human and for a number the service does not know, so for an unknown player this
// and IsHumanPlayer are both false.
bool UnitOrderPathIsComputerPlayer(int player) {
    bool human = false;
    return GetObjectServices().IsHumanPlayer(player, human) && !human;
}

bool IsHumanPlayer(int player) {
    bool human = false;
    return GetObjectServices().IsHumanPlayer(player, human) && human;
}

// The game shows every cell to everybody.
bool EverythingVisible(const CWorldDesc* world) {
    // Without a world or its settings the answer is no, and callers fall back to what the viewer
    // has seen.
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    return settings && settings->m_iVisibilityMode != 0;
}

}  // namespace

// Tells the path which target and candidates it may ignore as obstacles. The path gets a pointer
// to this order's own list, so the list must stay alive while the path uses it. Both fields are
// written on every call, which clears what an earlier target left behind; call it before solving
// or checking.
void CUnitOrder::SpareOwnTargets() {
    // Computer players plan round the zones and blockers (the garrison is
    // worn down first, the empty place taken after): theirs stay as they were.
    const CPoiObject* mobile = GetPoiMobile();
    const bool spare = m_hTarget.GetId() != 0 && mobile && !UnitOrderPathIsComputerPlayer(mobile->GetOwner());
    m_Path.m_iSparedTarget = spare ? m_hTarget.GetId() : 0;
    m_Path.m_pSparedCandidates = spare ? &m_lstCandidates : nullptr;
}

// A player's world is seen by the player it belongs to, whoever owns the unit. Elsewhere the
// unit's owner is the viewer, and an order without a unit falls back to 0.
int CUnitOrder::GetViewer() const {
    CWorldDesc* world = World();
    if (world && world->IsPlayerWorld()) return world->GetOwnPlayer();
    const CPoiObject* mobile = GetPoiMobile();
    return mobile ? mobile->GetOwner() : 0;
}

// Where the order's viewer believes the object stands. On a world that is not a player's, the true
// position is given only if everything is visible, the viewer is a computer player or the object
// is the viewer's own; otherwise a person's order aims at the position last seen.
SMapPoint CUnitOrder::PositionSeen(const CPoiObject& object) const {
    CWorldDesc* world = World();
    if (world && world->IsPlayerWorld()) {
        // Inside a city or a transport it stands where that is shown: a unit
        // built in a city has never been shown out on the map by itself.
        const CPoiObject* outer = object.GetOutermostContainer();
        return (outer ? *outer : object).GetDisplayPosition();
    }
    const int viewer = GetViewer();
    if (EverythingVisible(world) || UnitOrderPathIsComputerPlayer(viewer) || object.GetOwner() == viewer)
        return object.GetMapPosition();
    return object.GetPositionSeenBy(viewer);
}

// x and y are copies: Advance moves them along the path and the result is read back from them, so
// the caller's values stay as they were.
CLocation CUnitOrder::GetLocationAfterMoving(float x, float y, float distance) {
    DebugLog(L"CUnitOrder::GetLocationAfterMoving()\n");
    float budget = distance;
    m_Path.Advance(x, y, budget, false);
    return CLocation(x, y);
}

bool CUnitOrder::GetShortTermTarget(float& x, float& y) const {
    DebugLog(L"CUnitOrder::GetShortTermTarget()\n");
    const std::vector<CLocation>& points = m_Path.m_lstPoints;
    // The third path point is used when there is one; with two points or fewer the order's aim
    // point stands in, so there is an answer even for an empty path.
    if (points.size() > 2) {
        x = points[2].m_fX;
        y = points[2].m_fY;
    } else {
        x = m_fAimX;
        y = m_fAimY;
    }
    return true;
}

// Brings m_fAimX and m_fAimY up to date with the target. An order of an untargeted type, or one
// whose target can't be found, keeps the aim it already has.
void CUnitOrder::UpdateAimPoint() {
    if (m_iType == enumType_Wait) {
        // A Wait stays where the order before it ends. That order's stored aim is copied without
        // refreshing it, so earlier orders must be brought up to date first.
        if (CUnitOrder* previous = GetPreviousOrder()) {
            m_fAimX = previous->m_fAimX;
            m_fAimY = previous->m_fAimY;
        } else if (CPoiObject* mobile = GetPoiMobile()) {
            const SMapPoint at = PositionSeen(*mobile);
            m_fAimX = at.x;
            m_fAimY = at.y;
        }
        return;
    }
    const bool targeted = m_iType == enumType_Enter || m_iType == enumType_Exit || m_iType == enumType_Attack ||
                          m_iType == enumType_Join || m_iType == enumType_AutoAttackEnemyAircraft ||
                          m_iType == enumType_Upgrade;
    CPoi* target = GetTargetPoi();
    if (!targeted || !target) return;
    if (auto* point = dynamic_cast<CPoiPD*>(target)) {
        const CLocation landing = point->GetLandingPoint();
        m_fAimX = landing.m_fX;
        m_fAimY = landing.m_fY;
        return;
    }
    SMapPoint at = target->GetMapPosition();
    // The true map position is only the fallback for targets that are not objects; an object's is
    // replaced by what the viewer sees.
    if (CPoiObject* object = target->AsPoiObject()) at = PositionSeen(*object);
    m_fAimX = at.x;
    m_fAimY = at.y;
}

// On the server a human's unit plans on that player's proxy, so its path rests on what the player
// knows. Computer players, and humans without a proxy, plan on the server's world. The result is
// null when the order has no world.
CWorldDescBase* CUnitOrder::GetPathWorld() const {
    CWorldDesc* world = World();
    if (!world || !world->IsServerWorld()) return world;
    const CPoiObject* mobile = GetPoiMobile();
    if (mobile && IsHumanPlayer(mobile->GetOwner())) {
        if (CWorldDescPlayerProxy* proxy = GetWorldServices().GetPlayerProxy(mobile->GetOwner())) return proxy;
    }
    return world;
}

// Solves the path from scratch and returns whether one was found. The aim point comes first, as
// the destination is copied from it, and the path's inputs must be set before Solve.
bool CUnitOrder::RecomputePath() {
    UpdateAimPoint();
    CPoiObject* mobile = GetPoiMobile();
    if (!mobile) return false;
    const SMapPoint seen = PositionSeen(*mobile);
    CLocation start(seen.x, seen.y);
    // A later order starts where the one before it ends, not where the unit is now: with the unit
    // at (10, 10) and the previous aim at (50, 10), the path starts at (50, 10).
    if (CUnitOrder* previous = GetPreviousOrder()) {
        previous->UpdateAimPoint();
        start = CLocation(previous->m_fAimX, previous->m_fAimY);
    }
    // A Sentry stands where it starts, so its destination and start are the same point.
    if (m_iType == enumType_Sentry) {
        m_fAimX = start.m_fX;
        m_fAimY = start.m_fY;
    }
    float range = 0.0f;
    CPoiObject* target = GetTargetObject();
    if (m_iType == enumType_Attack && target) {
        // Capture is aimed at what the target carries: the longest range against a carried object
        // still present counts. Ranges of 30 and 45 give 45, and an empty target leaves 0, which
        // means going all the way.
        if (m_iAttackMode == enumAttackMode_Capture) {
            for (CPoiObject* carried : target->GetCarried())
                if (!carried->IsRemoved()) range = std::max(range, mobile->GetAttackRangeVs(*carried, carried->IsLanded()));
        } else {
            range = mobile->GetAttackRangeVs(*target, target->IsLanded());
            const CPoiObjectState* seenState = target->GetPlayerState(GetViewer());
            // A mobile target the viewer isn't shown, or has no state for, can only shorten the
            // range, never lengthen it.
            if (target->IsMobileKind() && !(seenState && seenState->m_bShown))
                range = std::min(range, mobile->GetRangeAgainst(*target));
        }
    }
    m_Path.m_ptPosition = start;
    m_Path.m_ptDestination = CLocation(m_fAimX, m_fAimY);
    m_Path.m_fArrivalRange = range;
    m_Path.m_fMaxLength = m_fMaxPathLength;
    // An ad hoc attack may not wander: its path can be no longer than the attack range, whatever
    // m_fMaxPathLength says.
    if (m_bAdHoc && m_iType == enumType_Attack && target) m_Path.m_fMaxLength = mobile->GetAttackRangeVs(*target, false);
    m_Path.m_pRegions = &m_lstRegions;
    SpareOwnTargets();
    m_Path.AttachToWorld(GetPathWorld());
    m_Path.SetMover(mobile->GetId());
    bool solved = m_Path.Solve();
    // A person's attack with no way round other enemies' zones goes past
    // them: dropped here, the order would be lost with no word.
    if (!solved && m_iType == enumType_Attack && m_Path.m_iSparedTarget != 0 && m_Path.m_bMarkEnemyZones) {
        m_Path.m_bMarkEnemyZones = false;
        solved = m_Path.Solve();
        // Put back at once, so the next solve tries the way round the zones first again.
        m_Path.m_bMarkEnemyZones = true;
    }
    return solved;
}

// Checks the stored path against the present map without solving it anew. A missing grid or
// missing movement rates counts as a failed check, which sends the caller to RecomputePath.
bool CUnitOrder::UpdatePathForValidation() {
    CPoiObject* mobile = GetPoiMobile();
    if (m_iType == enumType_Exit || !mobile || mobile->IsAirUnit()) return true;
    CWorldDescBase* world = GetPathWorld();
    CMapNodeGrid* grid = world ? world->GetMapNodeGrid() : nullptr;
    IOrderMobile* orders = GetOrderMobile();
    const CMovementRates* rates = orders ? orders->GetMovementUnitType() : nullptr;
    if (!grid || !rates) return false;
    m_Path.AttachToWorld(world);
    SpareOwnTargets();
    const int key = grid->GetSearchKey();
    // The zones are armed with the number after the grid's current search key: a key of 41 gives
    // 42, and one at the limit gives 1.
    const int stamp = key >= kUnitOrderPathMaxStamp ? 1 : key + 1;
    if (m_Path.m_bMarkEnemyZones) m_Path.ArmEnemyZones(stamp);
    std::vector<CLocation> points;
    // The start goes in front so that the leg from it to the first stored point is checked too.
    points.push_back(m_Path.m_ptPosition);
    points.insert(points.end(), m_Path.m_lstPoints.begin(), m_Path.m_lstPoints.end());
    return grid->CheckStraightPath(true, *rates, points);
}

bool CUnitOrder::ValidateAndUpdateMovementPath() {
    if (m_iType == enumType_Wait) return true;
    CWorldDesc* world = World();
    CPoiObject* mobile = GetPoiMobile();
    if (!world || !mobile) return false;
    CUnitOrder* previous = GetPreviousOrder();
    if (m_iType == enumType_Exit) {
        if (world->IsPlayerWorld()) return true;
        // Only a first Exit needs the unit to be aboard now; behind another order it may still
        // have to get in.
        if (!previous) {
            CPoiObject* container = mobile->GetContainer();
            if (!container) return false;
            if (auto* point = dynamic_cast<CPoiPD*>(GetTargetPoi()); point && point->GetTransport() != container)
                return false;
        }
        // The transport carries it there: an Exit has no path of its own to keep.
        CPoi* point = GetTargetPoi();
        return point && !point->IsRemoved();
    }
    IOrderMobile* orders = GetOrderMobile();
    const bool skipTarget = m_iType == enumType_Attack && orders && !orders->TracksTarget();
    if (!skipTarget) {
        if (m_hTarget.GetId() != 0) {
            CPoi* target = GetTargetPoi();
            if (!target) return false;
            const int viewer = GetViewer();
            SMapPoint at = target->GetMapPosition();
            CPoiObject* object = target->AsPoiObject();
            if (world->IsPlayerWorld() || !object || EverythingVisible(world)) {
                if (target->IsRemoved()) return false;
                if (m_iType == enumType_Attack && target->GetOwner() == viewer) return false;
            } else {
                const CPoiObjectState* state = object->GetPlayerState(viewer);
                // A computer player with no state of its own for the target uses the one kept for
                // player 0.
                if (!state && UnitOrderPathIsComputerPlayer(viewer)) state = object->GetPlayerState(0);
                if (!state || !state->m_bAlive) return false;
                if (m_iType == enumType_Attack && state->m_nOwner == viewer) return false;
                state->GetPositionAtTime(world->GetCurrentTime(), world->GetSettings(), at.x, at.y);
            }
            // With the aim at (100, 100), a target now at (103, 100) keeps the path, while one at
            // (105, 100) has it solved again.
            if (world->GetDistance(m_fAimX, m_fAimY, at.x, at.y) > kReaimDistance) return RecomputePath();
        }
        const CLocation start = m_Path.m_ptPosition;
        if (previous) {
            if (world->GetDistance(previous->m_fAimX, previous->m_fAimY, start.m_fX, start.m_fY) > kReaimDistance)
                return RecomputePath();
        } else {
            const SMapPoint at = PositionSeen(*mobile);
            if (world->GetDistance(at.x, at.y, start.m_fX, start.m_fY) > kReaimDistance) {
                m_Path.m_ptPosition = CLocation(at.x, at.y);
                return RecomputePath();
            }
        }
    }
    if (mobile->IsAirUnit()) return true;
    DebugLog(L"CUnitOrder::ValidateAndUpdateMovementPath() - 1\n");
    if (!UpdatePathForValidation()) return RecomputePath();
    DebugLog(L"CUnitOrder::ValidateAndUpdateMovementPath() - 2\n");
    return true;
}

// A stricter check for the order about to be carried out: unless it is an Exit or a Wait, it ends
// in a fresh solve. On the server a human's order fails only if the player knows the target is
// dead; having no state for it is no obstacle.
bool CUnitOrder::ValidateFirstOrder() {
    if (m_iType == enumType_Exit || m_iType == enumType_Wait) return true;
    CWorldDesc* world = World();
    CPoiObject* mobile = GetPoiMobile();
    if (!world || !mobile) return false;
    CPoi* target = GetTargetPoi();
    if (world->IsServerWorld() && m_hTarget.GetId() != 0) {
        const int owner = mobile->GetOwner();
        if (UnitOrderPathIsComputerPlayer(owner)) {
            if (!target || target->IsRemoved()) return false;
        } else if (CPoiObject* object = target ? target->AsPoiObject() : nullptr) {
            const CPoiObjectState* state = object->GetPlayerState(owner);
            if (state && !state->m_bAlive) return false;
        } else if (!target) {
            return false;
        }
    }
    if (m_iType == enumType_Attack && target && target->GetOwner() == mobile->GetOwner() && target->GetOwner() != 0)
        return false;
    return RecomputePath();
}

// What an order does with its share of a tic on the server: waiting and
// guarding, following its target, moving along its path, attacking,
// entering, boarding, building an airfield and upgrading.
#include <algorithm>
#include <cmath>

#include "core/Hypot.h"
#include "core/Stopwatch.h"
#include "objects/CityEconomy.h"
#include "objects/GameEventsUnit.h"
#include "objects/GameEventsSight.h"
#include "objects/ObjectServices.h"
#include "objects/OrderMarkers.h"
#include "objects/OrderTargetChoice.h"
#include "objects/OwnerSupply.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObserver.h"
#include "objects/PoiPD.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/MapNodeGrid.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// A walking step measures its look-ahead with it a few times.
float UnitOrderExecuteDistance(SMapPoint a, SMapPoint b) { return qel::Hypot(a.x - b.x, a.y - b.y); }

// The good a ground or sea mobile burns as it moves, made once: a name made
// from its letters costs a copy, and every walking step asks.
const CString& OilGood() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for any caller.
    static const CString name(L"Oil");
    return name;
}

// Within n cells on each axis.
bool WithinCells(SMapPoint a, SMapPoint b, int n) {
    // A cell is 4 units wide and the cast cuts off the fraction, so this compares cell numbers,
    // not distance. With n = 3, x values 0 and 15.9 pass (cells 0 and 3), while 3.9 and 16.0 fail
    // (cells 0 and 4) though they lie closer together.
    const int ax = static_cast<int>(a.x / 4.0f), ay = static_cast<int>(a.y / 4.0f);
    const int bx = static_cast<int>(b.x / 4.0f), by = static_cast<int>(b.y / 4.0f);
    return std::abs(ax - bx) <= n && std::abs(ay - by) <= n;
}

// The five phase stopwatches, reached here without a call: a walking step
// asks for three of them.
[[gnu::always_inline]] inline CCycleStopwatch& PhaseStopwatch(int index) {
    // One set shared by all orders. The clamp sends an index outside 0 to 4 to the nearest end of
    // the array.
    static CCycleStopwatch watches[5];
    return watches[std::clamp(index, 0, 4)];
}

// Phase timing on one of the five stopwatches.
class CPhase {
public:
    // Resumes in the constructor and stops in the destructor, so a return from the middle of the
    // timed block still stops the watch.
    explicit CPhase(int index) : m_Watch(PhaseStopwatch(index)) { m_Watch.Resume(); }
    ~CPhase() { m_Watch.Stop(); }
    // A copy would stop the same watch a second time.
    CPhase(const CPhase&) = delete;
    CPhase& operator=(const CPhase&) = delete;

private:
    CCycleStopwatch& m_Watch;
};

// The phases of one step in a row, each on its stopwatch until the next
// begins or the step ends. The counter is read once where one phase hands on
// to the next: a step of a walking order is a few hundred nanoseconds, and
// each read of the system clock would be a tenth of that.
class CPhaseRow {
public:
    CPhaseRow() = default;
    // Stops the phase still running when the step returns, which lets UpdateTime leave from any
    // branch without ending its phase by hand.
    ~CPhaseRow() {
        if (m_pWatch) m_pWatch->Stop();
    }
    CPhaseRow(const CPhaseRow&) = delete;
    CPhaseRow& operator=(const CPhaseRow&) = delete;
    // Ends the running phase, if any, and begins the phase index.
    void Begin(int index) {
        CCycleStopwatch& watch = PhaseStopwatch(index);
        // Only the first Begin finds no running watch; later ones hand over from the previous
        // phase.
        if (m_pWatch)
            m_pWatch->StopAndResume(watch);
        else
            watch.Resume();
        m_pWatch = &watch;
    }

private:
    CCycleStopwatch* m_pWatch = nullptr;
};

// Needs both a successful lookup and a non-human answer, so a player the lookup fails for does not
// count as a computer player.
bool UnitOrderExecuteIsComputerPlayer(int player) {
    bool human = true;
    return GetObjectServices().IsHumanPlayer(player, human) && !human;
}

// Serves both ends of the building: the event is stored on the mobile and then applied to it at
// once, so the mobile's own state follows within the same tic.
void RecordBuildingAirfield(CPoiObject& mobile, bool begin, float time) {
    auto event = MakeGameEvent<CGameEventBeginOrEndBuildingAirfield>();
    auto* e = static_cast<CGameEventBeginOrEndBuildingAirfield*>(event.Get());
    e->m_fTime = time;
    e->m_bBuilding = begin;
    e->m_fStart = time;
    mobile.AddEvent(event, -1);
    mobile.ApplyGameEvent(true, *event);
}

// A missing node bars nobody. Ground movers may use any city cell, whoever owns it. Sea movers may
// use a city cell if it is unowned, their own, held by an owner with relation 3 or more, or if its
// owner can't be found.
bool CanMoveOnNode(const CMapNode* node, bool ground, int owner, const CWorldDesc& world) {
    if (!node) return true;
    const int c = node->m_iNodeClass;
    if (ground) return c == enumNodeUnknown || c == enumNodeLand || c == enumNodeCity;
    if (c == enumNodeUnknown || c == enumNodeWater) return true;
    if (c != enumNodeCity) return false;
    int cityOwner = 0;
    if (!node->m_uCityId || !const_cast<CWorldDesc&>(world).GetObjectOwner(node->m_uCityId, cityOwner)) return true;
    return cityOwner == 0 || cityOwner == owner || world.GetRelation(owner, cityOwner) >= 3;
}

}  // namespace

// Hands out the same watches the phases run on; the index is clamped here too.
CCycleStopwatch& CUnitOrder::GetPhaseStopwatch(int index) { return PhaseStopwatch(index); }

// Flows

// An upgrade spreads its cost (production or iron) over the upgrade time.
float CUnitOrder::GetUpgradeFlow(float dt, bool iron) const {
    // The share for dt is cost * dt / time: a cost of 60 over a time of 3 gives 10 for a dt of
    // 0.5. Other order types and units without a template draw nothing.
    if (m_iType != enumType_Upgrade) return 0.0f;
    const CPoiObject* object = GetPoiMobile();
    const CUnit* unit = object ? object->AsUnit() : nullptr;
    const CUnitTemplate* t = unit ? unit->GetTemplate() : nullptr;
    if (!t) return 0.0f;
    const CString subset;
    const float time = t->GetUpgradeTime(subset);
    // Keeps the division below from a zero time; such an upgrade reports no flow.
    if (time <= 0.0f) return 0.0f;
    return (iron ? t->GetUpgradeIronCost(subset) : t->GetUpgradeProductionCost(subset)) * dt / time;
}

// Must agree with GetFlow: a kind of order that draws goods there has to be named here as well.
// True does not promise a flow above zero for a given good.
bool CUnitOrder::HasFlows() const {
    return m_iType == enumType_Upgrade || m_iType == enumType_BuildAirfield || IsMovingNow(*this);
}

float CUnitOrder::GetFlow(const CString& good, float dt) const {
    // Not a cast: every nation's rates ask each moving unit's order every tic.
    CPoiObject* object = GetPoiMobile();
    const CPoiMobile* mobile = object ? object->AsPoiMobile() : nullptr;
    if (!mobile) return 0.0f;
    // Movement comes first, so a BuildAirfield order still on its way draws what the mobile burns
    // and none of the airfield's cost.
    if (IsMovingNow(*this)) return mobile->GetMovingConsumption(good) * dt;
    if (m_iType == enumType_Upgrade) {
        // The production cost is drawn as Money.
        if (good == L"Money") return GetUpgradeFlow(dt, false);
        if (good == L"Iron") return GetUpgradeFlow(dt, true);
        return 0.0f;
    }
    if (m_iType != enumType_BuildAirfield || !mobile->CanBuildAirfields()) return 0.0f;
    // The airfield's cost spread over the building time, whole past it.
    const CUnit* unit = mobile->AsUnit();
    // A mobile that is no unit, or a unit without a template, takes its costs from the current
    // unitset.
    const CUnitset* unitset = unit && unit->GetTemplate() ? unit->GetTemplate()->GetUnitset() : GetCurrentUnitset();
    const float time = mobile->GetTimeToBuildAirfield();
    if (!unitset || time <= 0.0f) return 0.0f;
    // A cost of 40 over a time of 2 gives 10 for a dt of 0.5. The cap holds a dt of 3 at 40
    // instead of 60.
    return static_cast<float>(unitset->GetAirfieldCost(good)) * std::min(1.0f, dt / time);
}

float CUnitOrder::GetMoneyFlow(float dt) const { return GetFlow(CString(L"Money"), dt); }

float CUnitOrder::GetIronFlow(float dt) const { return GetFlow(CString(L"Iron"), dt); }

float CUnitOrder::GetOilFlow(float dt) const { return GetFlow(CString(L"Oil"), dt); }

float CUnitOrder::GetFoodFlow(float dt) const { return GetFlow(CString(L"Food"), dt); }

// Engagement and movement

void CUnitOrder::CheckEngagement(bool targetHasUnits, bool& keepMoving, bool& engaged) {
    // Sets keepMoving when the mobile still has to close in and engaged when it can fight from
    // here. The early returns leave engaged as it was, so the caller must start it at false, and a
    // true from an earlier call survives them.
    CPoiObject* mobile = GetPoiMobile();
    if (!mobile) return;
    const SMapPoint at = mobile->GetMapPosition();
    CPoiObject* target = GetTargetObject();
    bool near = false;
    // A target counts as engaged when it can be reached in the current attack mode or is seen
    // within 5 units. Without a target object only the distance to the aim point decides.
    if (target) {
        const bool canReach = mobile->CanReachTarget(*target, m_iAttackMode);
        near = UnitOrderExecuteDistance(at, PositionSeen(*target)) <= 5.0f;
        if (!canReach && !near) {
            keepMoving = true;
            return;
        }
    } else {
        near = UnitOrderExecuteDistance(at, {m_fAimX, m_fAimY}) <= 5.0f;
        if (!near) {
            keepMoving = true;
            return;
        }
    }
    keepMoving = false;
    engaged = true;
    // Taking a place with no units in it means walking right up to it, so reach alone is not
    // enough: at 8 units the mobile keeps moving unengaged, at 4 it keeps moving and is engaged.
    if (m_iAttackMode == enumAttackMode_Capture && !targetHasUnits) {
        keepMoving = true;
        engaged = near;
    }
}

// True means the way is used up, or there is no mobile or world to move in. False means the order
// goes on: the tic ran out or a step was refused. A refused step leaves the mobile where it was.
bool CUnitOrder::MoveAlongPath(float& timeLeft) {
    CPoiObject* mover = GetPoiMobile();
    CPoiMobile* mobile = mover ? mover->AsPoiMobile() : nullptr;
    CWorldDesc* world = World();
    if (!mobile || !world) return true;
    // Short oil cuts the time instead of the speed: with an availability of 0.5, a tic of 1.0
    // moves for 0.5. The time cut off is not given back to the caller. Mobiles with a movement
    // limit are exempt.
    if (mobile->GetMovingConsumption(OilGood()) > 0.0f && !mobile->HasMovementLimit())
        timeLeft *= qel::GetOwnerOilAvailability(mobile->GetOwner());

    // A launched missile flies by its own computation and skips the path, terrain and blocker
    // checks below. The flight takes the whole tic.
    if (mobile->IsBallisticMissile() && mobile->IsLaunched() && !mobile->IsRemoved()) {
        timeLeft = 0.0f;
        const bool arrived = mobile->ComputeBallisticFlight();
        auto event = MakeGameEvent<CGameEventLocation3D>();
        auto* placement = static_cast<CGameEventLocation3D*>(event.Get());
        placement->m_fTime = world->GetCurrentTime();
        // The placement is copied after the flight is computed, so the event carries this tic's
        // position, the same one the mobile is set to next.
        std::copy(std::begin(mobile->m_fBallistic), std::end(mobile->m_fBallistic), std::begin(placement->m_fPlacement));
        mobile->AddEvent(event, -1);
        mobile->SetPosition(mobile->m_fBallistic[0], mobile->m_fBallistic[1]);
        mobile->SetContainer(0, false);
        // On arrival the position snaps to the aim point exactly, and the combat target is handed
        // over here because no further flight step follows.
        if (arrived) {
            mobile->SetPosition(m_fAimX, m_fAimY);
            mobile->SetCombatTarget(GetTargetObject(), m_lstCandidates);
            if (mobile->SelfDestructsOnAttack()) mobile->m_bStrike = true;
        }
        return arrived;
    }

    // Class 2 gets the ground checks and class 3 the sea checks. Other classes skip both but still
    // heed blockers.
    const int moveClass = mobile->GetMovementClass();
    const int owner = mobile->GetOwner();
    const bool ground = moveClass == 2;
    const bool sea = moveClass == 3;
    CMapNodeGrid* grid = world->GetMapNodeGrid();
    for (;;) {
        if (m_Path.m_lstPoints.empty()) return true;
        const SMapPoint start = mobile->GetMapPosition();
        if ((ground || sea) && grid) {
            // Looks ahead at least 12 units, which is three cells, or half as far again as this
            // step could go: a rate of 20 with 1.0 left gives 30, a rate of 4 stays at 12.
            const float reach = std::max(12.0f, mobile->GetMovementRate() * 1.5f * timeLeft);
            float sum = 0.0f;
            SMapPoint last = start;
            for (const CLocation& point : m_Path.m_lstPoints) {
                // Measured along the path's points, not in a straight line, so a winding way is
                // checked less far out.
                sum += UnitOrderExecuteDistance(last, {point.m_fX, point.m_fY});
                if (sum > reach) break;
                last = {point.m_fX, point.m_fY};
                const int cx = static_cast<int>(point.m_fX / 4.0f), cy = static_cast<int>(point.m_fY / 4.0f);
                const CTerrainNode* node = grid->GetNode(cx, cy);
                if (!node || CanMoveOnNode(node, ground, owner, *world)) continue;
                // One closed cell does not stop the mover if a cell sharing an edge with it is
                // open, so a path that clips a coast or a corner still goes through.
                bool passes = false;
                static const int kEdges[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& e : kEdges)
                    if (const CTerrainNode* n = grid->GetNode(cx + e[0], cy + e[1]);
                        n && CanMoveOnNode(n, ground, owner, *world))
                        passes = true;
                if (passes) continue;
                // A road near the closed cell ends the whole look-ahead, not just the test of this
                // point; the step itself is still checked below.
                if (ground && grid->IsRoadNear(cx, cy)) break;
                // The way ahead is closed: the rest of the tic is dropped and one cell's width is
                // counted towards replanning, though the mobile has not moved.
                timeLeft = 0.0f;
                mobile->AddDistanceSinceReplan(4.0f);
                return false;
            }
        }

        // The step is worked out on copies. The mobile's position changes only at the end of the
        // loop, after the terrain and blocker checks have passed.
        float x = start.x, y = start.y;
        m_Path.MoveFor(x, y, timeLeft, true);
        const SMapPoint moved{x, y};
        const float d = UnitOrderExecuteDistance(start, moved);

        // Stays true for movers that are neither ground nor sea, and for ground movers when there
        // is no grid.
        bool passable = true;
        if (sea) {
            passable = mobile->GetSpeedAt(x, y) > 0.0f;
        } else if (ground && grid) {
            const int cx = static_cast<int>(x / 4.0f), cy = static_cast<int>(y / 4.0f);
            if (grid->IsOnRoad(enumMoverLand, x, y)) {
                passable = mobile->GetSpeedOnTerrain(kTerrainCodeRoad) > 0.0f;
            } else {
                // In the mobile's own world the road test above holds for its speed too.
                const float here =
                    mobile->GetWorld() == world ? mobile->GetSpeedOffRoadAt(x, y) : mobile->GetSpeedAt(x, y);
                // Off the road, speed at the point itself, at a point one cell away on either
                // axis, or a road nearby is enough. Asking only for the point itself would halt a
                // mover that brushes the edge of closed terrain.
                passable = here > 0.0f || mobile->GetSpeedAt(x + 4.0f, y) > 0.0f ||
                           mobile->GetSpeedAt(x - 4.0f, y) > 0.0f || mobile->GetSpeedAt(x, y + 4.0f) > 0.0f ||
                           mobile->GetSpeedAt(x, y - 4.0f) > 0.0f || grid->IsRoadNear(cx, cy);
            }
        }
        if (!passable) {
            mobile->AddDistanceSinceReplan(4.0f);
            return false;
        }
        // Within its cell a step comes no closer to any blocker.
        const bool sameCell = static_cast<int>(moved.x / 4.0f) == static_cast<int>(start.x / 4.0f) &&
                              static_cast<int>(moved.y / 4.0f) == static_cast<int>(start.y / 4.0f);
        if (!sameCell) {
            // An attack goes up to what it attacks: its target bars no step.
            const bool attack = m_iType == enumType_Attack;
            // Has to come before the loop, which asks the path whether a blocker is spared.
            if (attack) SpareOwnTargets();
            for (int id : mobile->GetBlockingThisTic()) {
                IWorldPoi* poi = world->GetPoi(id);
                const CPoiObject* blocker = poi ? poi->AsPoiObject() : nullptr;
                if (!blocker || (attack && m_Path.IsSpared(*blocker))) continue;
                const SMapPoint b = blocker->GetMapPosition();
                auto cells = [&](SMapPoint p) {
                    return std::max(std::abs(static_cast<int>(p.x / 4.0f) - static_cast<int>(b.x / 4.0f)),
                                    std::abs(static_cast<int>(p.y / 4.0f) - static_cast<int>(b.y / 4.0f)));
                };
                // Compares the larger of the two axis distances in cells. With a blocker at cell
                // (10,10), a step from (7,10) to (8,10) goes from 3 to 2 and is refused, while one
                // to (7,11) stays at 3 and passes. A mobile already next to a blocker can
                // therefore still leave.
                if (cells(moved) < cells(start)) {
                    // A refused step counts four times its length, so 2 units add 8.
                    mobile->AddDistanceSinceReplan(4.0f * d);
                    return false;
                }
            }
        }
        // A step of no length leaves the mobile in its container.
        if (d > 0.0f && mobile->GetContainer()) mobile->SetContainer(0, false);
        mobile->AddDistanceSinceReplan(d);
        mobile->SetPosition(x, y);
        // Time is tested before the path, so a way that ends just as the tic does reports false
        // now and true on the next call, at the top of the loop.
        if (timeLeft <= 0.0f) return false;
        if (m_Path.m_lstPoints.empty()) return true;
    }
}

// The phases

bool CUnitOrder::UpdateTime(float& timeLeft) {
    // True ends the order, and what is left in timeLeft is what remains of the tic after it. A
    // missing mobile or world ends it at once.
    CPoiObject* mover = GetPoiMobile();
    CPoiMobile* mobile = mover ? mover->AsPoiMobile() : nullptr;
    CWorldDesc* world = World();
    if (!mobile || !world) return true;

    CPhaseRow phases;
    {  // Phase 1: waiting and guarding.
        phases.Begin(0);
        if (m_iType == enumType_Wait) {
            // A Wait ends once its time is used up and hands on the rest of the tic.
            if (timeLeft + 1.0e-5f >= m_fWaitTimeLeft) {
                // With 1.0 left of the tic and 0.25 to wait, 0.75 goes on. The max catches the
                // tolerance above, where the wait may exceed the tic by a hair and the difference
                // would be negative.
                timeLeft = std::max(0.0f, timeLeft - m_fWaitTimeLeft);
                m_fWaitTimeLeft = 0.0f;
                return true;
            }
            m_fWaitTimeLeft -= timeLeft;
            timeLeft = 0.0f;
            return false;
        }
        // A delay on any other order. It takes the whole tic even if less was left to wait: 0.3
        // against a tic of 1.0 ends at -0.7, and the order starts acting on the next tic.
        if (m_fWaitTimeLeft > 0.0f) {
            m_fWaitTimeLeft -= timeLeft;
            timeLeft = 0.0f;
            return false;
        }
        if (m_iType == enumType_Sentry) {
            if (m_bUntilRepaired) {
                bool repairing = false;
                std::vector<CPoiObject*> units;
                if (mobile->GetKind() == enumPoiUnitGroup)
                    mobile->GetCarriedUnits(units);
                else
                    units.push_back(mobile);
                // Holds the sentry while some unit is both damaged and repairable here. A damaged
                // unit that can't be repaired at this place does not keep the group waiting.
                for (CPoiObject* object : units)
                    if (CUnit* unit = object->AsUnit();
                        unit && unit->GetHitPoints() < unit->GetMaxHitPoints() && unit->CanBeRepairedHere())
                        repairing = true;
                timeLeft = 0.0f;
                return !repairing;
            }
            if (m_iSentryTurns == kSentryIndefinitely) {
                timeLeft = 0.0f;
                return false;
            }
            m_fElapsed += timeLeft;
            timeLeft = 0.0f;
            // The margin makes up for rounding in the summed tics: with 3 turns to stand, 2.995
            // already counts as done.
            if (m_fElapsed + 0.01f > static_cast<float>(m_iSentryTurns)) {
                m_bFinished = true;
                return true;
            }
            return false;
        }
        // A mobile that sets off under another order gives up an airfield it had begun, so the end
        // is recorded before it moves.
        if (m_iType != enumType_BuildAirfield && !m_Path.m_lstPoints.empty()) {
            bool building = false;
            float done = 0.0f;
            mobile->GetBuildingAirfield(building, done);
            if (building || done > 0.0f) RecordBuildingAirfield(*mobile, false, world->GetCurrentTime());
        }
    }

    {  // Phase 2: finished, ownerless, disbanding.
        phases.Begin(1);
        // Checked after the waiting above, so a delay runs out first. timeLeft is passed on
        // untouched.
        if (m_bFinished) return true;
        if (mobile->GetOwner() == 0) {
            timeLeft = 0.0f;
            return true;
        }
        if (m_iType == enumType_Disband) {
            mobile->Die(5);
            return true;
        }
    }

    CPoiObject* target = GetTargetObject();
    if (target && m_iType != enumType_Exit && mobile->TracksTarget()) {  // Phase 3: following the target.
        phases.Begin(2);
        SMapPoint where = PositionSeen(*target);
        // A CPoiPD is approached at its landing point, not at the position seen.
        if (m_iType == enumType_Enter)
            if (auto* point = dynamic_cast<CPoiPD*>(GetTargetPoi()))
                where = {point->GetLandingPoint().m_fX, point->GetLandingPoint().m_fY};
        const float d1 = UnitOrderExecuteDistance({m_fAimX, m_fAimY}, where);
        const float d2 = UnitOrderExecuteDistance({m_fAimX, m_fAimY}, mobile->GetMapPosition());
        // Far from the aim point small shifts of the target are ignored; close to it they matter.
        // If the target shifts by 2 units, a mobile 50 units from the aim keeps its path, and one
        // 8 units away plans anew. A shift over 4 or an empty path always leads in here.
        if (d1 > 4.0f || (d2 < 10.0f && d1 > 0.9f) || m_Path.m_lstPoints.empty()) {
            // The aim already sits where the mobile target was last seen and the owner's record
            // says it is out of sight, so a new path would only lead to the same spot. The attack
            // ends instead.
            if (m_iType == enumType_Attack && d1 == 0.0f && target->IsMobileKind()) {
                const CPoiObserver* record = target->GetObserver(mobile->GetOwner());
                if (record && !record->IsVisible()) {
                    const bool inView = UnitOrderExecuteDistance(where, mobile->GetMapPosition()) <= mobile->GetViewRange() &&
                                        !mobile->IsRemoved();
                    if (inView || m_Path.m_lstPoints.empty()) return true;
                }
            }
            // No new path for an Enter that has walked its way to the end, since UpdateEnter does
            // the boarding from there, nor for an attack that already reaches its target.
            const bool keep = (m_iType == enumType_Enter && m_Path.m_lstPoints.empty()) ||
                              (m_iType == enumType_Attack && mobile->CanReachTarget(*target, m_iAttackMode));
            if (!keep) {
                // Runs inside the following phase, so the time for a new path counts on both
                // watches.
                CPhase recompute(3);
                if (!RecomputePath()) return true;
            }
        }
    }

    phases.Begin(4);  // Phase 4: by type.
    switch (m_iType) {
    case enumType_MoveTo:
        return UpdateMoveTo(*mobile, timeLeft);
    case enumType_Join:
        return UpdateJoin(*mobile, timeLeft);
    case enumType_Attack:
        return UpdateAttack(*mobile, timeLeft);
    case enumType_AutoAttackEnemyAircraft:
        return UpdateAutoAttack(*mobile, timeLeft);
    case enumType_Enter:
        return UpdateEnter(*mobile, timeLeft);
    // Holds the mobile for the tic and does not end by itself here.
    case enumType_Exit:
        timeLeft = 0.0f;
        return false;
    case enumType_BuildAirfield:
        return UpdateBuildAirfield(*mobile, timeLeft);
    case enumType_Upgrade:
        return UpdateUpgrade(*mobile, timeLeft);
    default:
        return false;
    }
}

// Meeting-point handling after arriving; true when the order is done.
bool CUnitOrder::FinishAtMeetingPoint(CPoiMobile& mobile, float& timeLeft) {
    CPoiPD* point = GetPoiPD();
    if (!point) return true;
    // Drop-offs go before boarding is looked at, and the location is recorded once they are
    // released.
    if (!point->GetDropOffIds().empty()) {
        point->ReleaseDropOffs();
        mobile.RecordLocation(true, false);
    }
    const std::vector<int> boarding = point->GetBoardingIds();
    if (boarding.empty()) return true;
    mobile.RecordLocation(true, false);
    for (int id : boarding) {
        const auto* unit = dynamic_cast<const CPoiObject*>(World()->GetPoi(id));
        // The order waits here, using up the tic, until the units on the list are inside. An id
        // whose object no longer exists does not hold it up.
        if (unit && !unit->IsInside(mobile)) {
            timeLeft = 0.0f;
            return false;
        }
    }
    return true;
}

bool CUnitOrder::UpdateMoveTo(CPoiMobile& mobile, float& timeLeft) {
    // Within 8 units the move may end before its path does, if nothing is to be dropped off and
    // the units to board are inside; an empty list counts as all aboard. With drop-offs the mobile
    // walks on, because FinishAtMeetingPoint releases them at the end of the way.
    if (CPoiPD* point = GetPoiPD(); point && UnitOrderExecuteDistance(PositionSeen(mobile), point->GetMapPosition()) <= 8.0f) {
        const bool dropOffs = !point->GetDropOffIds().empty();
        const std::vector<int> boarding = point->GetBoardingIds();
        if (!dropOffs && boarding.empty() && GetNextOrder()) {
            mobile.RecordLocation(true, false);
            return true;
        }
        bool allAboard = true;
        for (int id : boarding) {
            const auto* unit = dynamic_cast<const CPoiObject*>(World()->GetPoi(id));
            if (unit && !unit->IsInside(mobile)) allAboard = false;
        }
        if (!dropOffs && allAboard) {
            mobile.RecordLocation(true, false);
            return true;
        }
    }
    if (!MoveAlongPath(timeLeft)) return false;
    return FinishAtMeetingPoint(mobile, timeLeft);
}

bool CUnitOrder::UpdateJoin(CPoiMobile& mobile, float& timeLeft) {
    CPoiObject* target = GetTargetObject();
    if (!target || target->GetOwner() != mobile.GetOwner() || target->IsRemoved()) return true;
    // Beyond 5 units this only walks. Even if the path ends in this tic, the joining is left to
    // the next call.
    if (UnitOrderExecuteDistance(mobile.GetMapPosition(), target->GetMapPosition()) > 5.0f) {
        MoveAlongPath(timeLeft);
        return false;
    }
    // A joining group takes the target in; otherwise a group as target takes the joiner in; two
    // loose mobiles go into a new group together. If no group can be made the order still ends,
    // with both left as they were.
    if (mobile.GetKind() == enumPoiUnitGroup) {
        target->SetContainer(mobile.GetId(), false);
    } else if (target->GetKind() == enumPoiUnitGroup) {
        mobile.SetContainer(target->GetId(), false);
    } else if (CPoiObject* group = CreateGroupForJoin(*target)) {
        mobile.SetContainer(group->GetId(), false);
        target->SetContainer(group->GetId(), false);
    }
    return true;
}

bool CUnitOrder::UpdateAttack(CPoiMobile& mobile, float& timeLeft) {
    CPoiObject* target = GetTargetObject();
    const int owner = mobile.GetOwner();
    if (target) {
        if (target->GetOwner() == owner) return true;
        CPoiObserver* record = target->GetObserver(owner);
        // A human owner gets a record made when there is none. A computer player without one falls
        // back on the record of player 0.
        if (!record && !UnitOrderExecuteIsComputerPlayer(owner)) record = target->GetOrAddObserver(owner);
        if (!record) record = target->GetObserver(0);
        // Relations are judged by the owner the attacker believes in, not the true one. An unowned
        // target stays open to attack, and a relation of 2 or more ends it.
        const int believed = record ? record->GetState().m_nOwner : target->GetOwner();
        if (believed > 0 && World()->GetRelation(owner, believed) >= 2) return true;
        // A removed target is still pursued while the attacker's record shows it alive. Otherwise
        // the next candidate takes its place, and the target has to be fetched again.
        if (target->IsRemoved() && !(record && record->GetState().m_bAlive)) {
            if (!RetargetFromCandidates()) return true;
            target = GetTargetObject();
        }
    }
    bool targetHasUnits = false;
    if (target) {
        std::vector<CPoiObject*> selectable;
        target->AddSelectableObjects(selectable);
        for (const CPoiObject* object : selectable)
            if (object->GetKind() == enumPoiUnit) targetHasUnits = true;
    }
    bool keepMoving = false, engaged = false;
    // Asked twice: before the step to decide whether to walk, and again after it because the step
    // may have brought the target into reach.
    CheckEngagement(targetHasUnits, keepMoving, engaged);
    // The garrison's reach set where the way ended; with the place empty now
    // the capture walks on to it (an empty way would leave the order idle).
    if (target && keepMoving && !engaged && m_iAttackMode == enumAttackMode_Capture && !targetHasUnits &&
        m_Path.m_lstPoints.empty() && !RecomputePath())
        return true;
    // Air and sea units keep moving while they fight; a ground mobile that is engaged stands still
    // and spends its tic.
    if (mobile.IsAirUnit() || mobile.IsSeaUnit() || keepMoving)
        MoveAlongPath(timeLeft);
    else
        timeLeft = 0.0f;
    CheckEngagement(targetHasUnits, keepMoving, engaged);
    if (engaged) {
        if (target) mobile.SetCombatTarget(target, m_lstCandidates);
        if (mobile.IsBallisticMissile() && mobile.IsLaunched()) mobile.SetPosition(m_fAimX, m_fAimY);
        if (m_bEndWhenEngaged) return true;
        timeLeft = 0.0f;
        return false;
    }
    // The aim point was reached without a fight. The aim is refreshed, and the order ends only if
    // the mobile is still within 2 units of it; otherwise it goes on next tic.
    if (UnitOrderExecuteDistance(mobile.GetMapPosition(), {m_fAimX, m_fAimY}) <= 2.0f) {
        UpdateAimPoint();
        if (UnitOrderExecuteDistance(mobile.GetMapPosition(), {m_fAimX, m_fAimY}) <= 2.0f) return true;
    }
    return false;
}

void CUnitOrder::ReaimAt(CPoiObject& target) {
    // The old aim must be read before UpdateAimPoint overwrites it. A shift of up to 5 units keeps
    // the present path, which saves planning a new one for each small move of the target.
    const float oldX = m_fAimX, oldY = m_fAimY;
    SetTarget(target.GetId());
    UpdateAimPoint();
    if (UnitOrderExecuteDistance({oldX, oldY}, {m_fAimX, m_fAimY}) > 5.0f || m_Path.m_lstPoints.empty()) RecomputePath();
}

bool CUnitOrder::UpdateAutoAttack(CPoiMobile& mobile, float& timeLeft) {
    // This order has no end of its own: it returns false on every branch, flying between targets
    // and its base. Without a base it just holds.
    CPoiObject* base = mobile.GetLastBaseObject();
    if (!base) {
        timeLeft = 0.0f;
        return false;
    }
    CWorldDesc* world = World();
    const int owner = mobile.GetOwner();
    const SMapPoint at = mobile.GetMapPosition();
    // A mobile that destroys itself in the attack needs no reserve for the way home.
    const float toBase = mobile.SelfDestructsOnAttack() ? 0.0f : UnitOrderExecuteDistance(at, base->GetMapPosition());
    CPoiObject* choice = nullptr;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        auto* object = dynamic_cast<CPoiObject*>(poi);
        if (!object || object->IsRemoved() || object->GetContainer() || !object->IsAirUnit()) continue;
        if (object->GetOwner() <= 0 || world->GetRelation(owner, object->GetOwner()) != 1) continue;
        if (mobile.GetAttackStrengthAgainst(*object, false) <= 0.0f) continue;
        const float d = UnitOrderExecuteDistance(at, object->GetMapPosition());
        if (d >= 1000000.0f) continue;
        // The flight must leave enough for the way back, with half as much again allowed for the
        // chase. With a limit of 100, 20 flown and the base 30 away, a target at 30 needs 95 and
        // is taken; one at 40 needs 110 and is passed over.
        if (mobile.GetMovementLimit() <= mobile.GetDistanceFlown() + 1.5f * d + toBase) continue;
        choice = object;  // the last one in object order
    }
    if (choice) {
        ReaimAt(*choice);
        MoveAlongPath(timeLeft);
        if (mobile.CanReachTarget(*choice, m_iAttackMode)) mobile.SetCombatTarget(choice, m_lstCandidates);
        return false;
    }
    // Home with nothing to chase: the target is cleared and the mobile stays inside until a later
    // tic finds one.
    if (mobile.IsInside(*base)) {
        SetTarget(0);
        return false;
    }
    ReaimAt(*base);
    MoveAlongPath(timeLeft);
    if (WithinCells(mobile.GetMapPosition(), base->GetMapPosition(), 3)) mobile.SetContainer(base->GetId(), false);
    return false;
}

bool CUnitOrder::UpdateEnter(CPoiMobile& mobile, float& timeLeft) {
    auto* point = dynamic_cast<CPoiPD*>(GetTargetPoi());
    const bool air = mobile.IsAirUnit();
    // An aircraft already in a container stays put while the transport is within 5.9 units of the
    // point, since it has nowhere to fly.
    if (air && mobile.GetContainer() && point)
        if (const CPoiObject* transport = point->GetTransport();
            transport && transport->IsMobileKind() &&
            UnitOrderExecuteDistance(transport->GetMapPosition(), point->GetMapPosition()) <= 5.9f) {
            timeLeft = 0.0f;
            return false;
        }
    const bool arrived = MoveAlongPath(timeLeft);
    CPoiObject* target = GetTargetObject();
    if (!target && !point) return arrived;
    const SMapPoint at = mobile.GetMapPosition();
    CPoiObject* transport = point ? point->GetTransport() : nullptr;
    // A moving target leaves the end of the path behind, so the way is planned again once that end
    // is more than 3 units off.
    if (air && target && target->IsMobileKind()) {
        UpdateAimPoint();
        const auto& points = m_Path.m_lstPoints;
        if (!points.empty() && UnitOrderExecuteDistance({points.back().m_fX, points.back().m_fY}, target->GetMapPosition()) > 3.0f)
            RecomputePath();
    }
    bool close = false;
    // Aircraft are measured by distance, with 4 units for a fixed target and 6 for a mobile one or
    // a transport; others by cells. Past the test above, a missing point guarantees a target.
    if (air) {
        close = (target && UnitOrderExecuteDistance(at, target->GetMapPosition()) <= 4.0f) ||
                (transport && UnitOrderExecuteDistance(at, transport->GetMapPosition()) <= 6.0f) ||
                (target && target->IsMobileKind() && UnitOrderExecuteDistance(at, target->GetMapPosition()) <= 6.0f);
    } else {
        const SMapPoint where = point ? point->GetMapPosition() : target->GetMapPosition();
        close = WithinCells(at, where, 3);
    }
    if (!close) return arrived;

    if (point) {
        // At the point but without the transport within 3 cells, the mobile waits and uses up the
        // tic.
        if (!transport || !WithinCells(at, transport->GetMapPosition(), 3)) {
            timeLeft = 0.0f;
            return false;
        }
        // No room aboard ends the order with the mobile left outside.
        if (transport->GetUsedCapacity() + mobile.GetSizeInContainer() > transport->GetContainerCapacity())
            return true;
        if (transport->GetKind() == enumPoiUnitGroup) {
            const auto* group = dynamic_cast<const CPoiMobile*>(transport);
            // A mobile of the group's own movement class joins the group itself. Another class
            // needs a member that can carry it, and the first one able to takes it; if none can,
            // the order ends without boarding.
            if (group && group->GetMovementClass() == mobile.GetMovementClass()) {
                mobile.SetContainer(transport->GetId(), false);
                return true;
            }
            for (CPoiObject* member : transport->GetCarried())
                if (auto* unit = dynamic_cast<CUnit*>(member); unit && unit->CanTakeAboard(mobile)) {
                    mobile.SetContainer(unit->GetId(), false);
                    return true;
                }
            return true;
        }
        mobile.SetContainer(transport->GetId(), false);
        return true;
    }

    // From here on there is a target and no point, as the branch above always returns.
    const int other = target->GetOwner();
    if (other > 0 && other != mobile.GetOwner()) {
        const int relation = World()->GetRelation(mobile.GetOwner(), other);
        // Relation 2 bars entry. Relation 1 allows it only by capture, and the mobile must be able
        // to take that kind of place. Other relations go straight on to entering.
        if (relation == 2) return true;
        if (relation == 1) {
            const bool captures = (target->GetKind() == enumPoiCity && mobile.CanCaptureCities()) ||
                                  (target->GetKind() == enumPoiAirfield && mobile.CanCaptureAirfields()) ||
                                  (target->GetKind() == enumPoiResourceSource && mobile.CanCaptureResources()) ||
                                  (target->GetKind() == enumPoiFortification && mobile.CanCaptureFortifications());
            if (!captures) return true;
            target->Capture(mobile.GetOwner());
        }
    }
    // An exact fit is allowed: 3 used plus a size of 2 goes into a capacity of 5. Without room the
    // mobile stays outside, and the order finishes all the same.
    if (target->GetUsedCapacity() + mobile.GetSizeInContainer() <= target->GetContainerCapacity())
        mobile.SetContainer(target->GetId(), false);
    return FinishAtMeetingPoint(mobile, timeLeft);
}

bool CUnitOrder::UpdateBuildAirfield(CPoiMobile& mobile, float& timeLeft) {
    if (!MoveAlongPath(timeLeft)) return false;
    CWorldDesc* world = World();
    const float now = world->GetCurrentTime();
    const float buildTime = mobile.GetTimeToBuildAirfield();
    // Done once, on the first call after arriving. A site that is not allowed ends the order
    // before anything is recorded.
    if (!mobile.IsBuildingAirfield()) {
        if (!IsAirfieldAllowedAt(mobile.GetMapPosition())) return true;
        RecordBuildingAirfield(mobile, true, now);
        mobile.SetAirfieldCompletionTurn(now + buildTime);
    }
    // Short money slows the work: a build time of 3 with tics of 1.0 and an availability of 0.5
    // takes six tics.
    float step = timeLeft * qel::GetOwnerAvailability(mobile.GetOwner(), L"Money");
    const float goal = std::max(buildTime, timeLeft);
    if (m_fElapsed + step > goal) step = goal - m_fElapsed;
    if (m_fElapsed + step < goal) {
        m_fElapsed += step;
        timeLeft = 0.0f;
        return false;
    }
    // Hands on what the work did not need: 2.5 done plus a tic of 1.0 against a goal of 3 leaves
    // 0.5. It must be worked out before m_fElapsed is set to the goal.
    timeLeft = m_fElapsed + timeLeft - goal;
    m_fElapsed = goal;
    if (mobile.IsBuildingAirfield()) RecordBuildingAirfield(mobile, false, now);
    if (world->IsServerWorld())
        if (const int id = CreateAirfieldForBuilder()) mobile.SetContainer(id, false);
    return true;
}

// Needs a world: the pointer is used without a test.
bool CUnitOrder::IsAirfieldAllowedAt(SMapPoint at) const { return IsAirfieldSiteAllowed(*World(), at.x, at.y); }

bool CUnitOrder::UpdateUpgrade(CPoiMobile& mobile, float& timeLeft) {
    auto* unit = dynamic_cast<CUnit*>(&mobile);
    // Tested again each tic, so a unit that leaves its city or airfield loses the order. Its
    // progress is kept on the unit, not here.
    if (!unit || !(unit->IsInsideCity() || unit->IsInsideAirfield()) || !unit->CanUpgrade()) return true;
    const CUnitTemplate* t = unit->GetTemplate();
    const CWorldBuildDesc* settings = World()->GetSettings();
    const CPlayer* player = settings ? settings->FindPlayer(mobile.GetOwner()) : nullptr;
    const CString subset = player ? player->GetUnitsubset() : CString();
    const bool resources = settings && settings->m_bResources;
    // Iron counts only when the world's settings have resources switched on.
    const float ironCost = resources ? std::round(t->GetUpgradeIronCost(subset)) : 0.0f;
    const float productionCost = std::round(t->GetUpgradeProductionCost(subset));
    // Never shorter than the tic, so one tic adds at most the whole upgrade. For a computer player
    // the time is a flat 0.1 instead.
    float time = std::max(t->GetUpgradeTime(subset), timeLeft);
    if (UnitOrderExecuteIsComputerPlayer(mobile.GetOwner())) time = 0.1f;
    float factor = 1.0f;
    // Only goods the upgrade costs can slow it, and shortages multiply: 0.5 of the iron and 0.5 of
    // the money give a factor of 0.25.
    if (ironCost > 0.0f) factor = qel::GetOwnerAvailability(mobile.GetOwner(), L"Iron");
    if (productionCost > 0.0f) factor *= qel::GetOwnerAvailability(mobile.GetOwner(), L"Money");
    factor = std::min(factor, 1.0f);
    // A factor of 0.5 with a tic of 1.0 and a time of 4 adds 0.125, so the upgrade takes eight
    // tics.
    float progress = unit->GetUpgradeProgress() + factor * timeLeft / time;
    timeLeft = 0.0f;
    // A hair under 1 counts: a sum of tics in single precision falls short.
    if (progress < 1.0f - 1.0e-4f) {
        unit->SetUpgradeProgress(progress);
        return false;
    }
    // Progress is cleared even if no next template is found; the order then ends with the unit
    // unchanged.
    unit->SetUpgradeProgress(0.0f);
    const CString next = t->GetUpgradeTemplateName(subset);
    if (!next.IsEmpty() && GetObjectServices().FindUnitTemplate(next)) unit->RecordUpgrade(next);
    return true;
}

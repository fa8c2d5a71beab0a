// The mobile's per-tic simulation on the server: costs, order steps, fuel,
// the way home, the movement record and entrenchment.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "core/AffineMatrix.h"
#include "core/Hypot.h"
#include "core/ReadAhead.h"
#include "objects/GameEventsCombat.h"
#include "objects/MissileDesc.h"
#include "objects/GameEventsSight.h"
#include "objects/ObjectServices.h"
#include "objects/OwnerSupply.h"
#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"
#include "objects/SimulationLock.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "rules/UnitTemplate.h"
#include "world/MapNodeGrid.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

constexpr int kMaxStepsPerTic = 5000;
constexpr float kTic = 0.01f;
constexpr float kDrift = 0.2f;

float PoiMobileTicDistance(SMapPoint a, SMapPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool IsUnfitLoad(const CPoiObject& object) {
    const CUnit* unit = object.AsUnit();
    return unit && (unit->IsOverloaded() || unit->CarriesUnfitUnit());
}

}  // namespace

bool CPoiMobile::StartTurn() {
    m_bLaunchAllowed = true;
    m_bTurnCleared = false;
    return GetMovementLimit() > 0.0f && !IsRemoved() && HasRangeForOrder() && AppendReturnToBaseOrder();
}

bool CPoiMobile::IsHeldByLoad() const {
    // Most mobiles carry nothing: then only a capacity below none can hold them.
    if (m_lstCarried.empty()) {
        const CUnit* unit = AsUnit();
        return unit && unit->GetContainerCapacity() < 0;
    }
    if (IsUnfitLoad(*this)) return true;
    std::vector<CPoiObject*> carried;
    GetCarriedUnits(carried);
    for (const CPoiObject* object : carried)
        if (IsUnfitLoad(*object)) return true;
    return false;
}

CPoiMobile::SFirstOrder CPoiMobile::ReadFirstOrder() const {
    SFirstOrder first;
    if (m_lstOrders.Count() == 0) return first;
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    if (!m_lstOrders.empty()) {
        first.order = m_lstOrders[0]->Get();
        first.id = m_lstOrders[0]->GetId();
    }
    return first;
}

bool CPoiMobile::ChargeTicCosts(float dt, const SFirstOrder& first) {
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    if (!settings || !settings->m_bResources || m_nOwner <= 0) return true;
    // No order to pay for and no fuel to run short of: most mobiles in most tics.
    if (GetOrderCount() == 0 && !HasMovementLimit()) return true;
    // Without a limit only the order's flows are paid, and an order that
    // neither moves, upgrades nor builds has none: no nation to look up.
    const CUnitOrder* order = IsRemoved() ? nullptr : first.order;
    if (!HasMovementLimit() && (!order || !order->HasFlows())) return true;
    CWorldDescPlayerProxy* proxy = qel::GetOwnerProxy(m_nOwner);
    if (!proxy) return true;
    const float ratio = proxy->GetOilSupplyFactor();
    // The supply first: it is mostly full, and the limit is a virtual call.
    if (ratio < 1.0f && HasMovementLimit() && IsLanded()) {
        const float r = static_cast<float>(qel::Rand()) / 32767.0f;
        if (ratio < r) {
            ClearOrders();
            return false;
        }
    }
    // The unit's own upkeep is in the nation's per-tic accounting; what the
    // current order uses (moving, upgrading, building) is paid here.
    if (!order || !order->HasFlows()) return true;
    static const CString kGoods[] = {CString(L"Oil"), CString(L"Money"), CString(L"Iron"), CString(L"Food")};
    for (const CString& good : kGoods)
        if (const float used = order->GetFlow(good, dt); used != 0.0f) proxy->AddResource(good, -used);
    return true;
}

void CPoiMobile::RunOrderSteps(float time, float dt, const SFirstOrder& start) {
    float left = dt;
    int steps = 0;
    while (GetOrderCount() > 0 && left != 0.0f) {
        ++steps;
        // The handle's id is the order's: the order would find it through
        // its link, one more wait on the memory. The first step's order was
        // read with the tic's costs, and nothing since changed the list.
        const SFirstOrder current = steps == 1 ? start : ReadFirstOrder();
        CUnitOrder* order = current.order;
        const int id = current.id;
        if (!order) {
            RemoveFirstOrder();
            continue;
        }
        bool finished = false;
        {
            std::unique_lock<qel::RecursiveMutex> lock(qel::GetSimulationLock(), std::defer_lock);
            if (!qel::CSimulationPass::IsHeldHere()) lock.lock();
            PerformOrderStep(*order, time, left, finished);
        }
        if (steps <= kMaxStepsPerTic && !finished) continue;
        m_bOrderFinished = true;
        if (GetOrderCount() == 0) break;
        if (CUnitOrder* first = GetOrderAt(0); !first || first->GetId() == id) {
            if (first && m_bRepeatOrders && first->IsPlayerMovementOrder() && GetOrderCount() >= 2) RepeatOrder(*first);
            RemoveFirstOrder();
        }
        while (GetOrderCount() > 0) {
            CUnitOrder* next = GetOrderAt(0);
            if (next && next->ValidateAndUpdateMovementPath()) break;
            RemoveFirstOrder();
        }
    }
}

void CPoiMobile::UpdateTic(float time, float dt) {
    if (IsRemoved()) return;
    if (GetOrderCount() > 0) m_fLastOrderTime = time;
    TryReturnToBase();
    if (IsHeldByLoad()) return;
    const SFirstOrder first = ReadFirstOrder();
    if (!ChargeTicCosts(dt, first)) return;
    if (dt > 0.0f) RunOrderSteps(time, dt, first);

    if (LaunchesIntoSpace() && IsLaunched() && !IsRemoved() && GetSpaceLifespan() < time - GetLaunchTime()) Die(2);

    if (!HasMovementLimit() || IsRemoved()) return;
    if (IsLanded()) {
        ResetDistanceFlown();
        return;
    }
    const float rate = GetMovementRate();
    AddDistanceFlown(rate * dt);
    CheckMovementLimit();
    if (IsRemoved()) return;
    const float rest = 1.0f - (time - std::trunc(time + 0.0005f)) + 0.015f;
    const float need = GetDistanceFlown() + rate * rest;
    if (GetOrderCount() == 0 && !IsCarriedByMovingMobile() && !m_bStrike && GetMovementLimit() < need &&
        !TryReturnToBase())
        AddDistanceFlown(rate * rest);
}

void CPoiMobile::PerformOrderStep(CUnitOrder& order, float time, float& dt, bool& finished) {
    finished = false;
    const int type = order.GetType();
    if (type == enumType_Undefined) {
        finished = true;
        return;
    }
    if (type != enumType_Sentry) SetLastActiveTime(time);
    if (!order.IsPlayerMovementOrder()) m_bRepeatOrders = false;
    const bool movement = order.IsMovementOrder();
    if (IsAirUnit() && GetContainer() && movement && !m_bLaunchAllowed) {
        const bool boardingNearby = type == enumType_Enter && dynamic_cast<CPoiPD*>(order.GetTargetPoi()) &&
                                    order.GetTotalRealDistance() < 6.0f;
        if (!boardingNearby) {
            dt = 0.0f;
            return;
        }
    }
    if (movement) m_bLaunchAllowed = false;
    if ((IsBallisticMissile() || LaunchesIntoSpace()) && (type == enumType_MoveTo || type == enumType_Attack) &&
        !IsLaunched()) {
        Launch();
        if (LaunchesIntoSpace()) {
            const SMapPoint aim{order.m_fAimX, order.m_fAimY};
            if (PoiMobileTicDistance(GetMapPosition(), aim) <= GetSpaceLaunchDistance()) {
                SetPosition(aim.x, aim.y);
                SetContainer(0, false);
                RecordLocation(true, true);
            }
            finished = true;
            return;
        }
    }
    m_fCurrentAimX = order.m_fAimX;
    m_fCurrentAimY = order.m_fAimY;
    m_pCurrentTarget = order.GetTargetObject();
    finished = order.UpdateTime(dt);
}

void CPoiMobile::RecordLocation(bool force, bool stop) {
    if (!m_pWorld) return;
    const float now = m_pWorld->GetCurrentTime();
    const SMapPoint p = GetMapPosition();
    // Most mobiles of most tics stand entrenched where their still record
    // puts them: nothing below would change (no class overrides the
    // entrenchment test), and the pass asks it of every mobile every tic.
    // Either way nothing is done, so the world's kind is asked only after.
    if (!force && !stop && now > 0.9f && m_bEntrenched && m_fMoveStartTime >= 0.0f && m_fVelocityX == 0.0f &&
        m_fVelocityY == 0.0f && p.x == m_ptTicStart.x && p.y == m_ptTicStart.y &&
        std::fabs(m_ptMoveStart.x - p.x) <= kDrift && std::fabs(m_ptMoveStart.y - p.y) <= kDrift)
        return;
    if (!IsServerSide()) return;
    if (now <= 0.9f) {
        m_ptTicStart = p;
        m_ptMoveStart = p;
        force = true;
    }
    if ((p.x != m_ptTicStart.x || p.y != m_ptTicStart.y) && IsEntrenched()) {
        SetEntrenched(false);
        RecordEntrenched(now, false);
    }
    // Without a record yet the players know nothing of its movement.
    bool record = force || m_fMoveStartTime < 0.0f;
    if (!record) {
        const SMapPoint predicted = GetPositionAt(now);
        const bool drifted = std::fabs(predicted.x - p.x) > kDrift || std::fabs(predicted.y - p.y) > kDrift;
        const bool stoppedOnRecord =
            p.x == m_ptMoveStart.x && p.y == m_ptMoveStart.y && (m_fVelocityX != 0.0f || m_fVelocityY != 0.0f);
        record = drifted || stoppedOnRecord;
    }
    if (record) {
        float dx = 0.0f, dy = 0.0f;
        m_pWorld->GetDelta(m_ptTicStart.x, m_ptTicStart.y, p.x, p.y, dx, dy);
        float vx = dx / kTic, vy = dy / kTic;
        if (std::hypot(vx, vy) > 5.0f * GetMovementRate() || stop || IsRemoved()) vx = vy = 0.0f;
        auto event = MakeGameEvent<CGameEventLocationAndMovement>();
        auto* movement = static_cast<CGameEventLocationAndMovement*>(event.Get());
        movement->m_fTime = now;
        movement->m_fX = p.x;
        movement->m_fY = p.y;
        movement->m_fVelocityX = vx;
        movement->m_fVelocityY = vy;
        AddEvent(event, -1);
        SetMovement(now, p.x, p.y, vx, vy);
    }
    // Entrenchment runs whether or not the record changed: a unit that stands
    // still never needs a new record.
    const CUnit* unit = AsUnit();
    const CUnitTemplate* t = unit ? unit->GetTemplate() : nullptr;
    if (t && !IsEntrenched() && t->m_bCanEntrench && now > m_tLastActive + t->m_fTimeToEntrench &&
        !GetContainingUnit()) {
        SetEntrenched(true);
        RecordEntrenched(now, true);
    }
}

int CPoiMobile::GetTicReads(ETicPass pass, std::ptrdiff_t offsets[kTicReadsMax]) const {
    const auto* base = static_cast<const CPoiObject*>(this);
    qel::CLineOffsets lines(base, offsets, kTicReadsMax);
    // The table of virtual functions, the id and the world.
    lines.Add(base);
    // Only what most mobiles are asked: the passes wait on the memory, and a
    // line asked for in vain holds up the others. Whether it was launched is
    // asked only of one that goes into space, when it last acted only of one
    // that may dig in and has not.
    switch (pass) {
        case ETicPass::Start:
            lines.AddAll(m_ptPosition, m_nHitPoints, m_lstBlockingThisTic, m_lstCombatLastTic, m_bRepairing,
                         m_ptTicStart, m_pTemplate);
            break;
        case ETicPass::Orders:
            lines.AddAll(m_bRemoved, m_lstOrders, m_pTemplate);
            break;
        case ETicPass::Combat:
            lines.AddAll(m_bRemoved, m_lstCombatThisTic, m_nCombatTargetId, m_bStrike);
            break;
        case ETicPass::Records:
            lines.AddAll(m_bRemoved, m_ptPosition, m_hContainer, m_ptTicStart, m_fVelocityY, m_bEntrenched,
                         m_pTemplate);
            break;
    }
    return lines.GetCount();
}

void CPoiMobile::GetOrderStepReads(const void* reads[kOrderStepReads]) const {
    std::fill(reads, reads + kOrderStepReads, nullptr);
    if (m_lstOrders.Count() == 0 || m_lstOrders.empty()) return;
    const OrderHandle* handle = m_lstOrders[0].get();
    reads[0] = &m_lstOrders[0];
    reads[1] = handle;
    const CUnitOrder* order = handle ? handle->Get() : nullptr;
    if (!order) return;
    reads[2] = order;
    const std::vector<CLocation>& points = order->GetPathPoints();
    if (points.empty()) return;
    reads[3] = points.data();
    // The look-ahead of the step tests the cells of the points within its reach.
    const CMapNodeGrid* grid = m_pWorld ? m_pWorld->GetMapNodeGrid() : nullptr;
    if (!grid) return;
    for (size_t k = 0; k < 2 && k < points.size(); ++k)
        if (const CTerrainNode* node = grid->GetNode(static_cast<int>(points[k].m_fX / 4.0f),
                                                     static_cast<int>(points[k].m_fY / 4.0f)))
            reads[4 + k] = &node->m_iNodeClass;
}

void CPoiMobile::RecordEntrenched(float time, bool entrenched) {
    auto event = MakeGameEvent<CGameEventEntrenched>();
    auto* e = static_cast<CGameEventEntrenched*>(event.Get());
    e->m_fTime = time;
    e->m_bEntrenched = entrenched;
    AddEvent(event, -1);
}

void CPoiMobile::SetMovement(float time, float x, float y, float vx, float vy) {
    m_fMoveStartTime = time;
    m_ptMoveStart = {x, y};
    m_fVelocityX = vx;
    m_fVelocityY = vy;
}

void CPoiMobile::UpdatePositionFromMovement() {
    if (m_fMoveStartTime < 0.0f || !m_pWorld) return;
    float t = m_pWorld->GetCurrentTime();
    float replay = 0.0f;
    if (m_pWorld->IsPlayerWorld() && GetObjectServices().GetReplayTime(replay)) t = replay;
    if (!IsShown()) t = m_fLastSeenTime;
    const float elapsed = std::max(0.0f, t - m_fMoveStartTime);
    float x = m_ptMoveStart.x + m_fVelocityX * elapsed;
    float y = m_ptMoveStart.y + m_fVelocityY * elapsed;
    if (const CWorldBuildDesc* settings = m_pWorld->GetSettings()) settings->WrapPoint(x, y);
    const SMapPoint now = GetMapPosition();
    if (now.x != x || now.y != y) SetPosition(x, y);
}

// Fuel

void CPoiMobile::RefuelAtBase() {
    if (HasMovementLimit() && IsLanded()) ResetDistanceFlown();
}

float CPoiMobile::GetDistanceToReturnBase() const {
    const CPoiObject* base = GetReturnBase();
    return base ? PoiMobileTicDistance(GetMapPosition(), base->GetMapPosition()) : 0.0f;
}

void CPoiMobile::CheckMovementLimit() {
    if (!HasMovementLimit() || GetMovementLimit() >= 1.005f * GetDistanceFlown()) return;
    if (IsBallisticMissile()) {
        if (IsLaunched() && !IsRemoved()) m_bStrike = true;
        return;
    }
    if (!TryReturnToBase()) Die(1);
}

bool CPoiMobile::CanReachReturnBase() const {
    if (!HasMovementLimit()) return true;
    return GetMovementLimit() > GetDistanceFlown() + GetDistanceToReturnBase();
}

bool CPoiMobile::IsAtReturnLimit() const {
    if (!HasMovementLimit()) return false;
    const float used = GetDistanceToReturnBase() + GetDistanceFlown();
    return GetMovementLimit() > used && GetMovementLimit() <= used + 2.0f * 0.015f * GetMovementRate();
}

bool CPoiMobile::HasRangeForOrder() const {
    if (!HasMovementLimit() || !CanLandAfterLaunch()) return false;
    const float planned = GetDistanceFlown() + GetPlannedDistance() + GetDistanceFromPathEndToBase();
    if (!(2.0f * GetMaxHalfMovementLimit() > 1.01f * planned)) return false;
    if (HasAttackOrder() && SelfDestructsOnAttack()) return false;
    if (IsAirUnit())
        if (const CPoiObject* base = GetLastBaseObject(); base && !base->IsLandingPadForAirUnits()) return false;
    return true;
}

bool CPoiMobile::TryReturnToBase() {
    if (!IsAirUnit() || IsLanded() || GetContainingUnit() || !HasMovementLimit()) return false;
    if (const CPoiObject* c = GetContainer(); c && c->GetKind() == enumPoiUnitGroup) return false;
    if (!CanLandAfterLaunch() || (SelfDestructsOnAttack() && HasAttackOrder())) return false;
    const CPoiObject* base = GetReturnBase();
    if (!base) base = GetLastBaseObject();
    // Without a base there is no way home: the caller's fuel rules decide.
    if (!base) return false;
    if (GetOrderCount() > 0) {
        const float tic = GetMovementRate() * kTic;
        const float e = PoiMobileTicDistance(GetPositionAfterOrders(), base->GetMapPosition());
        const bool enough = GetMovementLimit() > tic + GetDistanceFlown() + e;
        if (!CanReachReturnBase() || enough) return false;
    }
    ClearOrders();
    OrderReturnToBase();
    return GetOrderCount() > 0;
}

void CPoiMobile::OrderReturnToBase() {
    CPoiObject* base = GetReturnBase();
    if (!base) base = GetLastBaseObject();
    if (!base) return;
    CUnitOrder* order = NewOrder();
    order->m_bAdHoc = true;
    order->m_bAdHocMarker[2] = true;
    order->SetTypeEnter(base->GetId());
    if (!AppendOrder(order)) return;
    if (!order->RecomputePath()) RemoveOrder(*order);
}

bool CPoiMobile::AppendReturnToBaseOrder() {
    if (GetOrderCount() == 0 && GetContainer()) return false;
    if (GetFinalDestinationObject()) return false;
    CPoiObject* base = GetPlannedBase();
    if (!base) return false;
    CUnitOrder* order = NewOrder();
    order->SetTypeEnter(base->GetId());
    if (!AppendOrder(order)) return false;
    return order->RecomputePath();
}

// Paths

float CPoiMobile::GetSpeedAt(float x, float y) {
    switch (GetMovementClass()) {
    case 1:
        return GetSpeedOnTerrain(10);
    case 3:
        return GetSpeedOnTerrain(1);
    case 2:
        break;
    default:
        return 1.0f;
    }
    if (!m_pWorld) return GetSpeedOnTerrain(GetDefaultTerrainKind());
    const CMapNodeGrid* grid = m_pWorld->GetMapNodeGrid();
    if (grid && grid->IsOnRoad(2, x, y)) return GetSpeedOnTerrain(kTerrainCodeRoad);
    return GetSpeedOffRoadAt(x, y);
}

float CPoiMobile::GetSpeedOffRoadAt(float x, float y) {
    int cx = static_cast<int>(x / 4.0f);
    int cy = static_cast<int>(y / 4.0f);
    const CByteMap* codes = m_pWorld->GetTerrainCodeMap();
    if (!codes || !m_pWorld->WrapCell(cx, cy) || cx >= codes->GetWidth() || cy >= codes->GetHeight()) return 0.0f;
    // The cell is inside the map here: read without GetCell's wrapping, two
    // divisions in each of the walking step's two speed look-ups.
    int kind = codes->GetCells()[static_cast<size_t>(cy) * static_cast<size_t>(codes->GetWidth()) + static_cast<size_t>(cx)];
    if (kind == 1 || kind == 2) {
        CLocation land;
        int geo = 0;
        if (m_pWorld->FindNearestMajorLand(x, y, land, geo)) {
            int lx = static_cast<int>(land.m_fX / 4.0f);
            int ly = static_cast<int>(land.m_fY / 4.0f);
            if (m_pWorld->WrapCell(lx, ly) && lx < codes->GetWidth() && ly < codes->GetHeight())
                kind = codes->GetCell(lx, ly);
        }
    }
    return GetSpeedOnTerrain(kind);
}

void CPoiMobile::CheckPathAhead() {
    if (IsPathAheadBlocked()) RevalidateOrderPaths();
}

bool CPoiMobile::IsPathAheadBlocked() const {
    if (IsAirUnit() || GetContainingUnit() || !m_pWorld) return false;
    if (const CPoiObject* c = GetContainer(); c && c->GetKind() == enumPoiUnitGroup) return false;
    const CMovementRates* rates = GetMovementUnitType();
    const CMapNodeGrid* grid = m_pWorld->GetMapNodeGrid();
    if (!rates || !grid || GetOrderCount() == 0) return false;
    const float reach = std::max(20.0f, 3.0f * GetMovementRate() / 100.0f);
    // Kept from mobile to mobile: the check runs for every mover every tic.
    thread_local std::vector<CLocation> points;
    points.clear();
    const SMapPoint here = GetMapPosition();
    points.emplace_back(here.x, here.y);
    {
        std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
        const CUnitOrder* current = m_lstOrders.empty() ? nullptr : m_lstOrders[0]->Get();
        if (!current || !current->IsMovementOrder()) return false;
        float lastX = here.x;
        float lastY = here.y;
        float sum = 0.0f;
        bool done = false;
        for (size_t i = 0; i < m_lstOrders.size() && !done; ++i) {
            const CUnitOrder* order = m_lstOrders[i]->Get();
            if (!order) continue;
            if (order->GetType() == enumType_Exit) break;
            for (const CLocation& point : order->GetPathPoints()) {
                if (sum > reach) {
                    done = true;
                    break;
                }
                const float step = qel::Hypot(lastX - point.m_fX, lastY - point.m_fY);
                if (step > 20.0f) {
                    done = true;
                    break;
                }
                sum += step;
                points.push_back(point);
                lastX = point.m_fX;
                lastY = point.m_fY;
            }
        }
    }
    if (points.size() < 2) return false;
    // The leg from here to the first point moves with the mobile; legs between
    // path points the last test found open on the same terrain are skipped.
    // Each leg's test stands alone, so testing the rest apart gives the answer
    // of the whole.
    SOpenPathAhead& open = m_OpenAhead;
    if (open.grid != grid || open.rates != rates || open.changeCount != grid->GetChangeCount()) {
        open.grid = grid;
        open.rates = rates;
        open.changeCount = grid->GetChangeCount();
        open.points.clear();
        open.box = {};
    }
    size_t known = 1;  // points[1] to points[known - 1] are joined by legs known open
    const CLocation next = points[1];
    const auto first = std::find_if(open.points.begin(), open.points.end(), [next](const CLocation& p) {
        return p.m_fX == next.m_fX && p.m_fY == next.m_fY;
    });
    for (auto it = first; it != open.points.end() && known < points.size(); ++it, ++known)
        if (it->m_fX != points[known].m_fX || it->m_fY != points[known].m_fY) break;
    // The first leg shrinks towards its point as the mobile walks it: the
    // cells round the whole leg, found open once, hold every later one.
    const SCellBox leg = grid->GetLegCells(points[0].m_fX, points[0].m_fY, points[1].m_fX, points[1].m_fY);
    bool passes = true;
    if (leg.IsEmpty() || !open.box.Holds(leg)) {
        if (grid->AreCellsOpen(*rates, leg))
            open.box = leg;
        else
            passes = grid->IsStraightPathOpen(*rates, points.data(), 2);
    }
    if (passes && known < points.size()) {
        const size_t from = std::max<size_t>(known - 1, 1);
        passes = grid->IsStraightPathOpen(*rates, points.data() + from, points.size() - from);
    }
    if (!passes) {
        open.points.clear();
    } else if (first != open.points.begin() || known < points.size() || open.points.size() != points.size() - 1) {
        open.points.assign(points.begin() + 1, points.end());
    }
    return !passes;
}

void CPoiMobile::ReadAheadOrders(int link) const {
    // The count is read without the lock, as GetOrderCount does.
    if (m_lstOrders.Count() == 0 || m_lstOrders.empty()) return;
    switch (link) {
    case 1:
        __builtin_prefetch(&*m_lstOrders.begin());
        __builtin_prefetch(&m_OpenAhead);
        __builtin_prefetch(&m_csLock);
        __builtin_prefetch(&m_ptPosition);
        __builtin_prefetch(&m_hContainer);
        return;
    case 2:
        __builtin_prefetch(m_lstOrders[0].get());
        __builtin_prefetch(m_OpenAhead.points.data());
        return;
    default:
        if (const CUnitOrder* order = m_lstOrders[0]->Get()) {
            if (link == 3) {
                __builtin_prefetch(&order->m_iType);
                __builtin_prefetch(&order->GetPathPoints());
            } else {
                __builtin_prefetch(order->GetPathPoints().data());
            }
        }
        return;
    }
}

void CPoiMobile::SetCombatTarget(CPoiObject* target, const std::vector<int32_t>& candidates) {
    m_pCombatTarget = target;
    m_nCombatTargetId = target ? target->GetId() : 0;
    m_lstCombatCandidates = candidates;
}

bool CPoiMobile::ComputeBallisticFlight() {
    const CUnitOrder* order = GetCurrentUnitOrder();
    if (!order || !m_pWorld) return false;
    static const float kIdentity[12] = {0, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    std::copy(std::begin(kIdentity), std::end(kIdentity), std::begin(m_fBallistic));
    CLocation start = order->GetStartingPoint();
    if (const CPoiObject* base = GetLastBaseObject()) {
        const SMapPoint p = base->GetMapPosition();
        start = CLocation(p.x, p.y);
    }
    const auto& points = order->GetPathPoints();
    const CLocation end = points.empty() ? CLocation(order->m_fAimX, order->m_fAimY) : points.back();
    // The flight runs at the mobile's own rate, in world units per turn.
    CMissileDesc flight;
    flight.m_fInitialRate = flight.m_fMaximumRate = GetMovementRate();
    flight.m_fAcceleration = 0.0f;
    flight.m_bBallistic = true;
    const double elapsed = static_cast<double>(m_pWorld->GetCurrentTime()) - static_cast<double>(GetLaunchTime());
    CAffineMatrix point;
    if (flight.ComputeFlightPoint(*m_pWorld, start.m_fX, start.m_fY, end.m_fX, end.m_fY, elapsed, point)) {
        // Still in the air: the flight state is where it is now.
        std::copy(std::begin(point.m_fT), std::end(point.m_fT), m_fBallistic);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m_fBallistic[3 + r * 3 + c] = point.m_fM[r][c];
        return false;
    }
    if (elapsed < 0.0) return false;
    m_fBallistic[0] = end.m_fX;
    m_fBallistic[1] = end.m_fY;
    m_fBallistic[2] = 0.0f;
    return true;
}

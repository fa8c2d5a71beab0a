// The meaning of a right-click on the map for one selected mobile, and the
// orders it gives.

#include "objects/OrderTargetChoice.h"

#include <algorithm>
#include <cmath>

#include "core/ByteMap.h"
#include "core/LanguageTable.h"
#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "world/Geo.h"
#include "world/MapNodeGrid.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace {

IOrderChoiceHost g_QuietHost;
// Null means that the quiet host answers; GetOrderChoiceHost picks between the two on every call.
IOrderChoiceHost* g_pHost = nullptr;

// Edge length of a map cell in map units.
constexpr int kCellSize = 4;

// Rounds down instead of towards zero, so -1 falls into cell -1 and not into cell 0, which would
// make a point just off the map look valid.
int OrderTargetChoiceCellOf(float v) { return static_cast<int>(std::floor(v / static_cast<float>(kCellSize))); }

// Measures from cell to cell and scales back to map units, so two points in the same cell are
// treated as the same place.
float CellDistance(const CWorldDesc& world, float x1, float y1, float x2, float y2) {
    return static_cast<float>(kCellSize) * world.GetCellDistance(OrderTargetChoiceCellOf(x1), OrderTargetChoiceCellOf(y1), OrderTargetChoiceCellOf(x2), OrderTargetChoiceCellOf(y2));
}

// The land area of a point: the major land within 7 x 7 cells, else the area under it.
int LandAreaOf(const CWorldDesc& world, float x, float y) {
    // The search for major land comes first so that a point just off the coast still counts as
    // part of that land.
    CLocation at;
    int geo = 0;
    if (world.FindNearestMajorLand(x, y, at, geo) && geo > 0) return geo;
    return world.GetGeoIdAt(x, y);
}

bool IsOnLand(const CWorldDesc& world, float x, float y) { return world.IsLandCell(OrderTargetChoiceCellOf(x), OrderTargetChoiceCellOf(y)); }

bool IsPointOffMap(const CWorldDesc& world, float x, float y) {
    // WrapCell may rewrite the coordinates it is given, so it works on local copies.
    int cx = OrderTargetChoiceCellOf(x);
    int cy = OrderTargetChoiceCellOf(y);
    return !world.WrapCell(cx, cy);
}

// The object that stands for a place: a meeting point's transport.
CPoiObject* Holder(CPoi* object) {
    // Null for a meeting point without a transport and for an object that is not a CPoiObject;
    // callers have to check.
    if (auto* point = dynamic_cast<CPoiPD*>(object)) return point->GetTransport();
    return dynamic_cast<CPoiObject*>(object);
}

// The place itself or one of its members may take the mobile, so a group counts as able to hold
// what a unit in it can.
bool CanHold(CPoi& holder, CPoiMobile& mobile) {
    return holder.CanContain(mobile) || holder.CanMembersContain(mobile);
}

using OrderChain = std::vector<std::pair<CPoiMobile*, CUnitOrder*>>;

// The chain of transports and meeting points the mobile is part of: its own
// orders and those of the transports they board. A mobile that stays aboard
// (none of its orders boards or leaves anything) travels on with its
// carriers, so their chains follow.
OrderChain TransportChain(CPoiMobile& mobile) {
    // Bounds the links added from carriers, and so also ends the walk up through nested
    // containers. The mobile's own links are not cut by it.
    constexpr size_t kMaxLinks = 10;
    OrderChain chain;
    mobile.CollectOrderChain(chain);
    for (const auto& link : chain) {
        const int type = link.second ? link.second->GetType() : 0;
        // The mobile boards or leaves something by its own order, so where its present carriers go
        // later says nothing about where it ends up.
        if (link.first == &mobile && (type == enumType_Enter || type == enumType_Exit)) return chain;
    }
    for (auto* carrier = dynamic_cast<CPoiMobile*>(mobile.GetContainer()); carrier && chain.size() < kMaxLinks;
         carrier = dynamic_cast<CPoiMobile*>(carrier->GetContainer())) {
        OrderChain more;
        carrier->CollectOrderChain(more);
        for (const auto& link : more) {
            if (chain.size() >= kMaxLinks) break;
            chain.push_back(link);
        }
    }
    return chain;
}

// Whether the meeting point puts its units ashore on that land area.
bool LandsOn(const CWorldDesc& world, const CPoiPD& point, int area) {
    const CLocation landing = point.GetLandingPoint();
    // An x of -2 marks a meeting point that has no landing point; it must be tested before the
    // coordinates are used.
    return landing.m_fX != -2.0f && LandAreaOf(world, landing.m_fX, landing.m_fY) == area;
}

// An order of the mobile's transport chain that takes it to the land area:
// one whose meeting point lands there, or an Enter order whose target lies
// there. point is where the mobile gets off; null for an Enter order that
// has no meeting point yet.
struct SChainLanding {
    CUnitOrder* order = nullptr;
    CPoiPD* point = nullptr;
};

bool FindLandingInChain(const CWorldDesc& world, CPoiMobile& mobile, int area, SChainLanding& found) {
    // The links are tried in chain order and the first one that reaches the area wins. Within a
    // link, the order's own meeting point is tested before its target.
    for (const auto& link : TransportChain(mobile)) {
        CUnitOrder* order = link.second;
        if (!order) continue;
        if (CPoiPD* own = order->GetPoiPD(); own && LandsOn(world, *own, area)) {
            found = {order, own};
            return true;
        }
        CPoi* target = order->GetTargetPoi();
        if (auto* point = dynamic_cast<CPoiPD*>(target)) {
            if (LandsOn(world, *point, area)) {
                found = {order, point};
                return true;
            }
        } else if (target && order->GetType() == enumType_Enter) {
            const SMapPoint at = target->GetMapPosition();
            if (LandAreaOf(world, at.x, at.y) == area) {
                // The point may be null here. TryExitFromTransport then creates one on this order.
                found = {order, order->GetPoiPD()};
                return true;
            }
        }
    }
    return false;
}

}  // namespace

IOrderChoiceHost& GetOrderChoiceHost() { return g_pHost ? *g_pHost : g_QuietHost; }

void SetOrderChoiceHost(IOrderChoiceHost* host) { g_pHost = host; }

bool IsAirfieldSiteAllowed(const CWorldDesc& world, float x, float y) {
    const CByteMap* codes = world.GetTerrainCodeMap();
    int cx = OrderTargetChoiceCellOf(x);
    int cy = OrderTargetChoiceCellOf(y);
    // The order of these tests matters: WrapCell brings cx and cy into the world's range before
    // they are compared with the code map, and GetCell must not see a cell outside that map.
    if (!codes || !world.WrapCell(cx, cy) || cx >= codes->GetWidth() || cy >= codes->GetHeight()) return false;
    return NodeClassOfTerrainCode(codes->GetCell(cx, cy)) == enumNodeLand;
}

COrderTargetChoice::COrderTargetChoice(CWorldDesc* world, CPoiMobile* mobile) : m_pWorld(world), m_pMobile(mobile) {}

int COrderTargetChoice::Viewer() const { return m_pWorld ? m_pWorld->GetOwnPlayer() : 0; }

int COrderTargetChoice::OwnerOf(CPoi& object) const {
    // A meeting point counts as belonging to the owner of its transport; its own owner is used
    // when it has none.
    CPoiObject* holder = Holder(&object);
    return holder ? holder->GetOwner() : object.GetOwner();
}

int COrderTargetChoice::EffectiveRelation(int player) const {
    if (!m_pWorld) return enumRelationNone;
    const int relation = m_pWorld->GetRelation(Viewer(), player);
    const auto* playerWorld = dynamic_cast<const CWorldDescPlayer*>(m_pWorld);
    // A neutral player against whom a sneak attack is allowed is treated as an enemy, though the
    // stored relation stays neutral. That is how SettleNeutralOwner's answer takes effect, and why
    // the question is not asked again on later clicks.
    if (relation == enumRelationNeutral && playerWorld && playerWorld->IsSneakAttackAllowed(player)) {
        return enumRelationWar;
    }
    return relation;
}

// Classification

int COrderTargetChoice::ClassifyPoint(float x, float y, bool afterOrders, bool& warning) {
    warning = false;
    if (!m_pWorld || !m_pMobile) return enumTargetNothing;
    CWorldDesc& world = *m_pWorld;
    CPoiMobile& mobile = *m_pMobile;
    SMapPoint start = mobile.GetMapPosition();
    CPoiObject* base = mobile.GetContainer();
    // With orders queued first, the new order starts where the last one ends, so both the starting
    // place and the container are taken from there.
    if (afterOrders) {
        start = {mobile.GetFinalAimX(), mobile.GetFinalAimY()};
        base = mobile.GetFinalDestinationObject();
    }
    // If the mobile ends at a meeting point, what counts is the transport behind it, which is the
    // thing that has to be able to launch aircraft.
    base = Holder(base);
    if (IsPointOffMap(world, x, y)) return enumTargetOffMap;

    const bool landPoint = IsOnLand(world, x, y);
    if (mobile.IsAirUnit()) {
        const float flown = afterOrders ? mobile.GetPlannedDistance() : mobile.GetDistanceFlown();
        const SMapPoint here = mobile.GetMapPosition();
        const float d1 = CellDistance(world, start.x, start.y, x, y);
        const float d2 = CellDistance(world, x, y, here.x, here.y);
        // Way out, distance already used and way back to where the mobile is now. With 30 out, 10
        // flown and 30 back the total is 70.
        const float total = d1 + flown + d2;
        // An aircraft inside something that cannot launch it has no possible target, however near
        // the point is.
        if (base && !base->CanLaunchAirUnits()) return enumTargetNothing;
        if (!mobile.LaunchesIntoSpace()) {
            // Only the way out counts for a refusal, and it must fit within both limits.
            if (mobile.HasMovementLimit() &&
                (mobile.GetMovementLimit() < flown + d1 || mobile.GetMaxMovementLimit() < flown + d1)) {
                return enumTargetNothing;
            }
            // A point that can be reached but perhaps not returned from is allowed with a warning.
            // For the total of 70, a half limit of 34 warns because 68 is less, while 35 does not.
            warning = mobile.NeedsReturnTrip() && 2.0f * mobile.GetMinHalfMovementLimit() < total;
            // A one-way mobile with a blast has no plain move: a click on open ground is an attack
            // on that spot. ExecutePoint makes the same test to give the matching order.
            if (!mobile.CanMoveThroughWaypoints() && mobile.GetSelfDestructBlastRadius() > 0.0f) {
                return enumTargetAttackGarrison;
            }
        } else if (!mobile.IsLaunched() && mobile.GetSpaceLaunchDistance() < d1) {
            return enumTargetNothing;
        }
        if (mobile.CanCarryLandUnits()) {
            // A carrier that can neither load nor unload in the open has no use for a meeting
            // point on the ground and just moves.
            if (!mobile.CanPickUpGroundUnitsAnywhere() && !mobile.CanDropOffGroundUnitsAnywhere()) {
                return enumTargetMove;
            }
            if (landPoint) return enumTargetMoveWithMeetingPoint;
        }
        return enumTargetMove;
    }

    if (mobile.IsGroundUnit()) {
        const int from = LandAreaOf(world, start.x, start.y);
        const int to = LandAreaOf(world, x, y);
        // A land area that cannot be walked to is still accepted if the transport chain puts the
        // unit ashore there. Execute then has TryExitFromTransport add the Exit order before the
        // move.
        if (!world.IsGeoReachable(from, to, true)) {
            const CGeo* area = world.GetGeo(to);
            SChainLanding landing;
            if (!area || area->GetType() != enumGeoLand || !FindLandingInChain(world, mobile, to, landing)) {
                return enumTargetNothing;
            }
        }
    } else if (mobile.IsSeaUnit()) {
        const int from = world.FindWaterGeoIdAt(start.x, start.y);
        const int to = world.FindWaterGeoIdAt(x, y);
        // Area ids below 1 mean that no water was found, so both ends must be checked before
        // reachability is asked.
        if (from < 1 || to < 1 || !world.IsGeoReachable(from, to, false)) return enumTargetNothing;
        if (mobile.CanCarryLandUnits() &&
            (mobile.CanPickUpGroundUnitsAnywhere() || mobile.CanDropOffGroundUnitsAnywhere())) {
            CLocation land;
            int geo = 0;
            // A ship that loads or unloads in the open gets a meeting point when major land is
            // near the clicked water; elsewhere it just sails.
            if (world.FindNearestMajorLand(x, y, land, geo)) return enumTargetMoveWithMeetingPoint;
        }
    }

    // Placement mode is looked at after the reachability tests, so a site the unit cannot get to
    // is refused first. Air units have already returned above.
    if (GetOrderChoiceHost().IsAirfieldPlacementMode()) {
        return IsAirfieldSiteAllowed(world, x, y) ? enumTargetAirfieldAllowed : enumTargetAirfieldRefused;
    }
    return enumTargetMove;
}

// Judges the object's position as a bare point first and then refines the result by who owns the
// object. Neutral and hostile owners go to ClassifyHostile, friendlier ones to ClassifyFriendly.
int COrderTargetChoice::ClassifyObject(CPoi& object, bool afterOrders, bool& warning) {
    warning = false;
    if (!m_pWorld || !m_pMobile) return enumTargetNothing;
    // A click on the mobile itself is reported as off the map, which makes Execute stop without
    // explaining a refusal.
    if (&object == static_cast<CPoi*>(m_pMobile)) return enumTargetOffMap;
    const SMapPoint at = object.GetMapPosition();
    int code = ClassifyPoint(at.x, at.y, afterOrders, warning);
    if (object.GetKind() == enumPoiResourceSource) {
        const bool onLand = IsOnLand(*m_pWorld, at.x, at.y);
        // A resource on the other element is out of reach even if the point test, which looks for
        // nearby areas, let it through.
        if ((m_pMobile->IsGroundUnit() && !onLand) || (m_pMobile->IsSeaUnit() && onLand)) return enumTargetNothing;
    }
    const int relation = EffectiveRelation(OwnerOf(object));
    if (relation > enumRelationNeutral) {
        // A friendly place gets a second chance after a refusal, because a ship may enter one that
        // stands on land and is therefore no water point.
        if (code == enumTargetNothing) return ClassifyFriendly(object, code, afterOrders);
        if (code != enumTargetMove && code != enumTargetMoveWithMeetingPoint) return code;
        return ClassifyFriendly(object, code, afterOrders);
    }
    // For other owners a refused point stays refused, and special codes such as the one for a
    // one-way mobile pass through unchanged.
    if (code != enumTargetMove && code != enumTargetMoveWithMeetingPoint) return code;
    auto* target = dynamic_cast<CPoiObject*>(&object);
    return target ? ClassifyHostile(*target) : enumTargetNothing;
}

// The incoming code matters in just one way: enumTargetNothing leads to the stricter branch for
// refused points, and other codes to the normal choice. ExecuteFriendly passes enumTargetMove to
// get the latter.
int COrderTargetChoice::ClassifyFriendly(CPoi& object, int code, bool afterOrders) {
    CPoiMobile& mobile = *m_pMobile;
    CWorldDesc& world = *m_pWorld;
    auto* point = dynamic_cast<CPoiPD*>(&object);
    CPoiObject* holder = Holder(&object);
    // What the mobile will be inside when the new order begins; it decides between leaving at a
    // meeting point and entering there.
    CPoiObject* endsIn = afterOrders ? mobile.GetFinalDestinationObject() : mobile.GetContainer();
    const SMapPoint start =
        afterOrders ? SMapPoint{mobile.GetFinalAimX(), mobile.GetFinalAimY()} : mobile.GetMapPosition();
    const SMapPoint at = object.GetMapPosition();

    if (code == enumTargetNothing) {
        // Entering or leaving at a friendly place the point test refused.
        if (mobile.HasMovementLimit()) {
            const float flown = afterOrders ? mobile.GetPlannedDistance() : mobile.GetDistanceFlown();
            // The range is checked again because the refused point gives no reason, and a place
            // beyond the limit must not become enterable through this branch.
            if (mobile.GetMovementLimit() < flown + world.GetDistance(start.x, start.y, at.x, at.y)) {
                return enumTargetNothing;
            }
        }
        if (!CanHold(object, mobile) && !(holder && point && CanHold(*holder, mobile))) return enumTargetNothing;
        // A meeting point of the transport the mobile is already in can only mean getting off.
        if (point && holder && holder == endsIn) {
            return point->CanRelease(mobile) ? enumTargetLeaveAtPoint : enumTargetNothing;
        }
        if (!object.CanReceive(mobile)) return enumTargetNothing;
        if (mobile.IsGroundUnit() &&
            world.IsGeoReachable(LandAreaOf(world, start.x, start.y), LandAreaOf(world, at.x, at.y), true)) {
            return enumTargetEnter;
        }
        if (mobile.IsSeaUnit()) {
            const int from = world.FindWaterGeoIdAt(start.x, start.y);
            // The starting side asks for the water at the ship, the target side for the nearest
            // water around the object's cell, since the object itself may stand on land.
            const int to = world.FindNearestWaterGeoId(OrderTargetChoiceCellOf(at.x), OrderTargetChoiceCellOf(at.y), 3, 3);
            if (from >= 1 && to >= 1 && world.IsGeoReachable(from, to, false)) return enumTargetEnter;
        }
        return enumTargetNothing;
    }

    // A transport cannot board at its own meeting point.
    if (point && point->GetTransportId() == mobile.GetId()) return enumTargetNothing;
    auto* carrier = dynamic_cast<CUnit*>(&mobile);
    auto* objectAsObject = dynamic_cast<CPoiObject*>(&object);
    // The clicked object can be a passenger for this unit, so the click means fetching it. That
    // needs a carrier that loads ground units in the open, or a choice made after queued orders.
    if (carrier && objectAsObject && carrier->CanTakeAboard(*objectAsObject) && mobile.CanReceive(object)) {
        return (objectAsObject->IsGroundUnit() && mobile.CanPickUpGroundUnitsAnywhere()) || afterOrders
                   ? enumTargetPickUp
                   : enumTargetNothing;
    }
    if (CanHold(object, mobile)) {
        if (point) {
            // Leaving is tested before entering, otherwise a passenger could be told to board the
            // transport it is already in.
            if (holder && holder == endsIn && point->CanRelease(mobile)) return enumTargetLeaveAtPoint;
            return point->CanReceive(mobile) ? enumTargetEnter : enumTargetNothing;
        }
        if (!objectAsObject) return enumTargetNothing;
        CPoiObject* objectContainer = objectAsObject->GetContainer();
        // Two objects in the same container can join each other without travelling, so no movement
        // class has to match.
        const bool sameContainer = objectContainer && objectContainer == mobile.GetContainer();
        if (mobile.IsSeaUnit() ||
            (mobile.IsGroundUnit() && (objectAsObject->IsGroundUnit() || object.CanReceive(mobile))) ||
            sameContainer ||
            (mobile.IsAirUnit() && mobile.CanLandAfterLaunch() && objectAsObject->IsLandingPadForAirUnits())) {
            return enumTargetEnter;
        }
        return enumTargetNothing;
    }
    auto* other = dynamic_cast<CPoiMobile*>(&object);
    // Joining needs the same owner and the same movement class, and neither side may be a
    // ballistic missile. Anything else friendly is just a place to move to.
    if (other && other->GetOwner() == mobile.GetOwner() && other->GetMovementClass() == mobile.GetMovementClass() &&
        !other->IsBallisticMissile() && !mobile.IsBallisticMissile()) {
        return enumTargetJoin;
    }
    return enumTargetMove;
}

int COrderTargetChoice::ClassifyHostile(CPoiObject& object) {
    CPoiMobile& mobile = *m_pMobile;
    // Attack records alone get past this test; the cases below then ask for the ability that fits
    // the kind of target.
    if (!mobile.CanTarget(object) && !mobile.HasAttackRecords()) return enumTargetNothing;
    const int kind = object.GetKind();
    if (kind == enumPoiFortification || kind == enumPoiAirfield) {
        const std::vector<CPoiObject*> carried = object.GetCarried();
        // Nobody is inside to resist, so no special ability is asked for.
        if (carried.empty()) return enumTargetAttack;
        bool hostile = false;
        bool friendly = false;
        for (CPoiObject* inside : carried) {
            const int owner = inside->GetOwner();
            // Units of player 0 count as hostile, while other things of player 0 count on neither
            // side. Other players are judged by their relation.
            if ((owner == 0 && inside->GetKind() == enumPoiUnit) || (owner != 0 && EffectiveRelation(owner) <= 2)) {
                hostile = true;
            } else if (owner != 0) {
                friendly = true;
            }
        }
        // One hostile occupant outweighs the friendly ones. The tests run from fighting the units,
        // through bombarding, to a plain attack, and the first ability found decides.
        if (hostile) {
            if (mobile.CanAttackUnits()) return enumTargetAttackGarrison;
            if (mobile.CanDamageCities() || mobile.HasRangedAttack()) return enumTargetBombard;
            if (mobile.CanAttack()) return enumTargetAttack;
            return enumTargetNothing;
        }
        // With friendly occupants alone the place can be entered although its owner is not
        // friendly.
        return friendly ? enumTargetEnter : enumTargetNothing;
    }
    // For mobile targets the attack records that passed the first test are not enough; the mobile
    // must be able to target this very object.
    if (object.IsMobileKind()) return mobile.CanTarget(object) ? enumTargetAttack : enumTargetNothing;
    if (kind == enumPoiCity) {
        // Fighting the garrison comes before bombarding, and capturing is the last resort, so a
        // unit that can do several gets the first code. ExecuteAttack works out the abilities
        // again to choose the kind of attack.
        if (mobile.CanAttackUnits()) return enumTargetAttackGarrison;
        if (mobile.CanDamageCities() || mobile.HasRangedAttack()) return enumTargetBombard;
        return mobile.CanCaptureCities() ? enumTargetAttack : enumTargetNothing;
    }
    if (kind == enumPoiResourceSource) {
        if (mobile.CanAttackUnits()) return enumTargetAttackGarrison;
        if (mobile.HasRangedAttack()) return enumTargetBombard;
        return mobile.CanCaptureResources() ? enumTargetAttack : enumTargetNothing;
    }
    return mobile.HasAttackRecords() ? enumTargetAttack : enumTargetNothing;
}

// Orders

bool COrderTargetChoice::ExecuteOnObject(CPoi& object) {
    m_pTarget = &object;
    const SMapPoint at = object.GetMapPosition();
    // The position is taken once, so the messages and the search for objects at this place use the
    // same spot during the whole click.
    m_fTargetX = at.x;
    m_fTargetY = at.y;
    return Execute();
}

bool COrderTargetChoice::ExecuteOnPoint(float x, float y) {
    // A target from an earlier click must be cleared, or Execute would act on that object instead
    // of the point.
    m_pTarget = nullptr;
    m_fTargetX = x;
    m_fTargetY = y;
    return Execute();
}

// The new order is not in the mobile's list yet; the caller sets its type and then adds it with
// AddOrder.
CUnitOrder* COrderTargetChoice::NewOrder(CPoiMobile& mobile) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(mobile.GetWorld());
    order->SetPoiMobile(mobile.GetId());
    return order;
}

bool COrderTargetChoice::Commit(CPoiMobile& mobile, CUnitOrder* order) {
    // A failure here also takes back the orders made earlier in the same click, so a click gives
    // all its orders or none.
    if (!mobile.AddOrder(order)) {
        UndoClick();
        return false;
    }
    // Recorded before the path is computed, because the undo after a missing route must remove
    // this order as well.
    m_lstMade.emplace_back(&mobile, order);
    if (!order->RecomputePath()) return RefuseForNoRoute();
    return true;
}

bool COrderTargetChoice::RefuseForNoRoute() {
    // The orders are removed before the message goes out, so nothing half made remains while the
    // host shows it.
    UndoClick();
    GetOrderChoiceHost().ExplainRefusal(GetLanguageText(9763, L"No route to there"));
    return false;
}

CString COrderTargetChoice::RefusalReason() {
    CPoiMobile& mobile = *m_pMobile;
    bool warning = false;
    // If the point alone would be possible, the object is what was refused. Otherwise the cause
    // lies in the way there, and the text follows the kind of movement.
    if (ClassifyPoint(m_fTargetX, m_fTargetY, m_bAfterOrders, warning) != enumTargetNothing)
        return GetLanguageText(9764, L"No order possible on that");
    if (mobile.IsAirUnit()) return GetLanguageText(9760, L"Out of range");
    if (mobile.IsSeaUnit()) return GetLanguageText(9761, L"No sea route to there");
    return GetLanguageText(9762, L"No land route to there");
}

void COrderTargetChoice::UndoClick() {
    // Removes the newest first, since a later order can depend on an earlier one: a passenger's
    // Enter order names the meeting point of its carrier's MoveTo.
    for (auto it = m_lstMade.rbegin(); it != m_lstMade.rend(); ++it) it->first->RemoveOrder(*it->second);
    m_lstMade.clear();
    // This meeting point was added to an order from before the click. That order stays, so just
    // the point is released.
    if (m_pMadePointOrder) m_pMadePointOrder->ReleasePoiPD();
    m_pMadePointOrder = nullptr;
}

// True means the click may go on, either because the owner is not neutral or because the player
// has chosen. False ends it without an order.
bool COrderTargetChoice::SettleNeutralOwner(CPoi& object) {
    if (!m_pWorld || !m_pMobile) return false;
    const int owner = OwnerOf(object);
    if (EffectiveRelation(owner) != enumRelationNeutral) return true;
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const CPlayer* player = settings ? settings->FindPlayer(owner) : nullptr;
    // A player who is unknown or out of the game cannot be asked about, so the click ends here.
    if (!player || player->IsEliminatedOrResigned()) return false;
    IOrderChoiceHost& host = GetOrderChoiceHost();
    const int choice = host.AskWarOrSneakAttack(owner);
    if (choice == IOrderChoiceHost::enumWarDeclare) {
        host.SendDeclarationOfWar(owner);
        // The relation is set at once in both directions in this world, so EffectiveRelation
        // already reports war when Execute asks again.
        m_pWorld->SetRelation(Viewer(), owner, enumRelationWar);
        m_pWorld->SetRelation(owner, Viewer(), enumRelationWar);
        return true;
    }
    if (choice == IOrderChoiceHost::enumWarSneakAttack) {
        // The relation itself stays neutral; the flag makes EffectiveRelation answer war. In a
        // world that is no CWorldDescPlayer nothing is stored, and Execute then finds the owner
        // still neutral.
        if (auto* playerWorld = dynamic_cast<CWorldDescPlayer*>(m_pWorld)) playerWorld->SetSneakAttackAllowed(owner, true);
        return true;
    }
    return false;
}

bool COrderTargetChoice::Execute() {
    // Forgets the records of the previous click but not its orders, so an undo can reach no
    // further back than the present click.
    m_lstMade.clear();
    m_pMadePointOrder = nullptr;
    IOrderChoiceHost& host = GetOrderChoiceHost();
    if (!m_pWorld || !m_pMobile || host.IsInputLocked()) return false;

    // Placement mode goes first and works on every selected builder, not just on m_pMobile. The
    // clicked object plays no part, only the position.
    if (host.IsAirfieldPlacementMode()) {
        if (!IsAirfieldSiteAllowed(*m_pWorld, m_fTargetX, m_fTargetY)) return false;
        for (CPoiMobile* builder : host.GetSelectedMobiles()) {
            if (!builder || !builder->CanBuildAirfields()) continue;
            // Each builder's order stands or falls alone.
            m_lstMade.clear();
            CUnitOrder* order = NewOrder(*builder);
            order->SetTypeBuildAirfield(m_fTargetX, m_fTargetY);
            // The result is not used: a builder whose order is refused does not keep the others
            // from getting theirs.
            Commit(*builder, order);
        }
        host.LeaveAirfieldPlacementMode();
        return true;
    }

    bool warning = false;
    const int code = m_pTarget ? ClassifyObject(*m_pTarget, m_bAfterOrders, warning)
                               : ClassifyPoint(m_fTargetX, m_fTargetY, m_bAfterOrders, warning);
    // Off the map the click is ignored silently; only a refused target gets an explanation.
    if (code == enumTargetNothing) host.ExplainRefusal(RefusalReason());
    if (code == enumTargetNothing || code == enumTargetOffMap) return false;

    // A unit inside a transport may need an Exit order before its move. A false result means the
    // click is already settled or has failed.
    if (!m_pTarget && !TryExitFromTransport()) return false;
    if (m_pTarget) {
        const int owner = OwnerOf(*m_pTarget);
        int relation = EffectiveRelation(owner);
        if (relation > enumRelationNeutral) return ExecuteFriendly(*m_pTarget);
        if (relation == enumRelationNeutral) {
            // Asking about war comes after the target was found possible, so the player is not
            // asked for a click that could not be carried out.
            if (!SettleNeutralOwner(*m_pTarget)) return false;
            relation = EffectiveRelation(owner);
            // Still neutral after the answer, so no attack is given, yet the click counts as
            // handled.
            if (relation == enumRelationNeutral) return true;
        }
        return ExecuteAttack(*m_pTarget, code);
    }
    return ExecutePoint(code);
}

// Returns true when the move to the point may follow, whether or not an Exit order was added, and
// false when the click must stop. An Exit added here stays in m_lstMade, so a failure of the move
// takes it back too.
bool COrderTargetChoice::TryExitFromTransport() {
    CPoiMobile& mobile = *m_pMobile;
    CPoiObject* transport = mobile.GetContainer();
    // With orders queued the unit may already be somewhere else by then, so the exit is considered
    // just for its first order.
    if (!mobile.IsGroundUnit() || !transport || mobile.GetOrderCount() > 0) return true;
    // Only a transport drops its units at a meeting point; from a city, an
    // airfield or a fortification the unit walks out as it moves, and an Exit
    // order there would never end.
    if (!transport->IsMobileKind()) return true;
    CWorldDesc& world = *m_pWorld;
    const SMapPoint at = transport->GetMapPosition();
    CLocation coast;
    int coastArea = 0;
    const int pointArea = LandAreaOf(world, m_fTargetX, m_fTargetY);
    auto* carrier = dynamic_cast<CPoiMobile*>(transport);
    // The transport already lies at the coast of the wanted area, so the unit gets off right
    // there: at the transport's meeting point if it has one, otherwise from the transport itself.
    if (world.FindNearestMajorLand(at.x, at.y, coast, coastArea) && coastArea == pointArea) {
        CPoiPD* point = carrier ? carrier->GetMeetingPoint() : nullptr;
        CUnitOrder* order = NewOrder(mobile);
        order->SetTypeExit(point ? point->GetId() : transport->GetId());
        return Commit(mobile, order);
    }
    const SMapPoint here = mobile.GetMapPosition();
    // Where the unit can walk from its present place, no landing is needed. Without a server world
    // the search through the transports' orders is skipped as well.
    if (world.IsGeoReachable(LandAreaOf(world, here.x, here.y), pointArea, true) ||
        !GetWorldServices().HasServerWorld()) {
        return true;
    }
    SChainLanding landing;
    // No landing was found; the move is still tried, and its own path search decides.
    if (!FindLandingInChain(world, mobile, pointArea, landing)) return true;
    if (!landing.point) {
        landing.order->UpdateAimPoint();  // the point goes where the Enter's target is now
        landing.point = landing.order->CreatePoiPD(0);
        if (!landing.point) return false;
        // Remembered so that UndoClick can release the point if the Exit or the following move
        // fails.
        m_pMadePointOrder = landing.order;
    }
    // The transports carry it there: the Exit has no path of its own, and
    // the route on from it starts at the meeting point's landing point.
    CUnitOrder* order = NewOrder(mobile);
    order->SetTypeExit(landing.point->GetId());
    if (!mobile.AddOrder(order)) {
        UndoClick();
        return false;
    }
    m_lstMade.emplace_back(&mobile, order);
    // Commit is not used because it would ask for a path. Setting the aim is enough, and it must
    // be done before the move behind it is planned.
    order->UpdateAimPoint();
    return true;
}

bool COrderTargetChoice::ExecutePoint(int code) {
    CPoiMobile& mobile = *m_pMobile;
    CUnitOrder* order = NewOrder(mobile);
    // The same test as in ClassifyPoint: a one-way mobile with a blast attacks the spot instead of
    // moving there.
    if (!mobile.CanMoveThroughWaypoints() && mobile.GetSelfDestructBlastRadius() > 0.0f) {
        order->SetTypeAttackLocation(m_fTargetX, m_fTargetY);
    } else {
        order->SetTypeMoveTo(m_fTargetX, m_fTargetY);
    }
    if (!mobile.AddOrder(order)) {
        UndoClick();
        return false;
    }
    m_lstMade.emplace_back(&mobile, order);
    // The meeting point is created once the order is in the mobile's list and before the path is
    // computed, so that the route can take it into account.
    if (code == enumTargetMoveWithMeetingPoint) order->CreatePoiPD(0);
    if (!order->RecomputePath()) return RefuseForNoRoute();
    return true;
}

bool COrderTargetChoice::ExecuteFriendly(CPoi& object) {
    CPoiMobile& mobile = *m_pMobile;
    CPoiObject* endsIn = m_bAfterOrders ? mobile.GetFinalDestinationObject() : mobile.GetContainer();
    // The mobile is, or will be, inside this point's transport, so the click means getting off and
    // no menu is needed.
    if (auto* point = dynamic_cast<CPoiPD*>(&object); point && endsIn && point->GetTransport() == endsIn) {
        CUnitOrder* order = NewOrder(mobile);
        order->SetTypeExit(point->GetId());
        return Commit(mobile, order);
    }

    std::vector<SOrderMenuEntry> entries;
    std::vector<IWorldPoi*> here;
    m_pWorld->GetObjectsAt(m_fTargetX, m_fTargetY, here);
    // The search goes by position and may miss the clicked object, which must be among the choices
    // in any case.
    if (std::find(here.begin(), here.end(), static_cast<IWorldPoi*>(&object)) == here.end()) {
        here.push_back(&object);
    }
    for (IWorldPoi* poi : here) {
        auto* candidate = dynamic_cast<CPoiObject*>(poi);
        auto* point = dynamic_cast<CPoiPD*>(poi);
        if (point) {
            // enumTargetMove skips the branch for refused points. A meeting point gets an entry
            // only for entering; its other results do not lead to a menu line.
            if (ClassifyFriendly(*point, enumTargetMove, m_bAfterOrders) == enumTargetEnter) {
                entries.push_back({enumTargetEnter, nullptr, point});
            }
            continue;
        }
        if (!candidate || candidate == static_cast<CPoiObject*>(&mobile) ||
            EffectiveRelation(candidate->GetOwner()) <= enumRelationNeutral) {
            continue;
        }
        const int code = ClassifyFriendly(*candidate, enumTargetMove, m_bAfterOrders);
        if (code == enumTargetEnter) {
            // These numbers tell the menu what would be entered. They share m_iKind with the codes
            // for pick-up and join, which are compared further down, so a new number must differ
            // from both.
            int kind = 6;
            switch (candidate->GetKind()) {
            case enumPoiCity: kind = 1; break;
            case enumPoiAirfield: kind = 2; break;
            case enumPoiUnitGroup: kind = 4; break;
            case enumPoiUnit: kind = 5; break;
            default: break;
            }
            entries.push_back({kind, candidate, nullptr});
        } else if (code == enumTargetPickUp || code == enumTargetJoin) {
            entries.push_back({code, candidate, nullptr});
        }
    }
    // Nothing here can be entered, joined or picked up, so the click is a plain move to the place.
    if (entries.empty()) return ExecutePoint(enumTargetMove);
    int chosen = 0;
    // A single entry is taken without asking. With several, a negative or unknown index means that
    // none was chosen, and no order exists yet that would have to be undone.
    if (entries.size() > 1) {
        chosen = GetOrderChoiceHost().ChooseOrderEntry(entries, m_iMenuExtra, m_iScreenX, m_iScreenY);
        if (chosen < 0 || chosen >= static_cast<int>(entries.size())) return false;
    }
    const SOrderMenuEntry& entry = entries[static_cast<size_t>(chosen)];
    CUnitOrder* order = NewOrder(mobile);
    if (entry.m_iKind == enumTargetJoin) {
        order->SetTypeJoin(entry.m_pObject->GetId());
        return Commit(mobile, order);
    }
    // Picking up takes two orders: the carrier moves to the passenger and gets a meeting point
    // there, and the passenger gets an Enter order for that point. The carrier's order must come
    // first because the point hangs on it.
    if (entry.m_iKind == enumTargetPickUp) {
        const SMapPoint at = entry.m_pObject->GetMapPosition();
        order->SetTypeMoveTo(at.x, at.y);
        if (!mobile.AddOrder(order)) return false;
        m_lstMade.emplace_back(&mobile, order);
        CPoiPD* point = order->CreatePoiPD(0);
        auto* passenger = dynamic_cast<CPoiMobile*>(entry.m_pObject);
        if (!point || !passenger || !order->RecomputePath()) {
            UndoClick();
            return false;
        }
        CUnitOrder* board = NewOrder(*passenger);
        board->SetTypeEnter(point->GetId());
        // If the passenger's order fails, Commit undoes the carrier's move as well, since both are
        // in m_lstMade.
        return Commit(*passenger, board);
    }
    if (entry.m_pPoint) {
        order->SetTypeEnter(entry.m_pPoint->GetId());
        return Commit(mobile, order);
    }
    CPoiPD* boardingPoint = nullptr;
    // A ground unit boards at the transport's meeting point if there is one, because the transport
    // may be elsewhere by then; otherwise it heads for the transport.
    if (auto* transport = dynamic_cast<CPoiMobile*>(entry.m_pObject); transport && mobile.IsGroundUnit()) {
        boardingPoint = transport->GetMeetingPoint();
    }
    order->SetTypeEnter(boardingPoint ? boardingPoint->GetId() : entry.m_pObject->GetId());
    return Commit(mobile, order);
}

bool COrderTargetChoice::ExecuteAttack(CPoi& target, int code) {
    CPoiMobile& mobile = *m_pMobile;
    auto* targetObject = dynamic_cast<CPoiObject*>(&target);
    if (!targetObject) return false;
    CPoiObject& object = *targetObject;
    const int kind = object.GetKind();
    // The three flags tell what this mobile could do to this target: take it, damage it, or fight
    // the units inside. They are worked out afresh because the code holds just the preferred one.
    const bool capture = (kind == enumPoiCity && mobile.CanCaptureCities()) ||
                         (kind == enumPoiResourceSource && mobile.CanCaptureResources()) ||
                         (kind == enumPoiFortification && mobile.CanCaptureFortifications()) ||
                         (kind == enumPoiAirfield && mobile.CanCaptureAirfields());
    const bool bombard = (kind == enumPoiCity && mobile.CanDamageCities()) ||
                         (kind == enumPoiAirfield && (mobile.CanDamageAirfields() || mobile.CanDestroyAirfields()));
    bool garrison = false;
    for (CPoiObject* inside : object.GetCarried()) {
        if (inside->GetKind() == enumPoiUnit && mobile.CanTarget(*inside)) garrison = true;
    }
    // With one possibility it is taken, and with none the kind stays a plain attack. Capture plus
    // garrison without bombarding becomes a capture. Other combinations are asked about, such as a
    // city the mobile can both capture and damage, unless the code is already
    // enumTargetAttackGarrison.
    const int possible = static_cast<int>(capture) + static_cast<int>(bombard) + static_cast<int>(garrison);
    CString attackKind = kAttackKindAttack;
    if (possible == 1) {
        attackKind = capture ? kAttackKindCapture : bombard ? kAttackKindBombard : kAttackKindGarrison;
    } else if (capture && garrison && !bombard) {
        attackKind = kAttackKindCapture;
    } else if (possible >= 2 && code != enumTargetAttackGarrison) {
        attackKind = GetOrderChoiceHost().ChooseAttackType(capture, bombard, garrison, m_iScreenX, m_iScreenY);
        // An empty answer cancels the click; the order is created afterwards, so there is nothing
        // to undo.
        if (attackKind.IsEmpty()) return false;
    }

    CUnitOrder* order = NewOrder(mobile);
    order->SetTypeAttack(object.GetId(), attackKind);
    // The list is rebuilt from what stands at the target's position: objects not removed, not the
    // mobile itself, and owned by a player with whom there is war, a permitted sneak attack
    // included.
    order->m_lstCandidates.clear();
    std::vector<IWorldPoi*> here;
    const SMapPoint at = object.GetMapPosition();
    m_pWorld->GetObjectsAt(at.x, at.y, here);
    for (IWorldPoi* poi : here) {
        auto* candidate = dynamic_cast<CPoiObject*>(poi);
        if (candidate && !candidate->IsRemoved() && candidate != &mobile &&
            EffectiveRelation(candidate->GetOwner()) <= enumRelationWar) {
            order->m_lstCandidates.push_back(candidate->GetId());
        }
    }
    const bool cityOrAirfield = kind == enumPoiCity || kind == enumPoiAirfield;
    if (attackKind == CString(kAttackKindCapture)) {
        order->m_iAttackMode = enumAttackMode_Capture;
    } else if (attackKind == CString(kAttackKindGarrison)) {
        order->m_iAttackMode = enumAttackMode_Plain;
    } else {
        // Both bombarding and the plain attack end here, and the kind of target picks the mode.
        // Capture and garrison have fixed modes that do not depend on it.
        order->m_iAttackMode = cityOrAirfield ? enumAttackMode_CityOrAirfield : enumAttackMode_Plain;
    }
    if (code == enumTargetAttackGarrison) order->m_bEndWhenEngaged = true;
    return Commit(mobile, order);
}

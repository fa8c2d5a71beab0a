// Field orders and ad-hoc engagement: which enemies a mobile takes on by
// itself, what blocks its way, and the ad-hoc attack or capture it may start.
#include <algorithm>
#include <cmath>
#include <set>

#include "objects/Attrition.h"
#include "objects/NearbyObjects.h"
#include "objects/ObjectServices.h"
#include "objects/PoiMobile.h"
#include "objects/Unit.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace {

// Field order values.
constexpr int kFieldReachOnly = -1;
constexpr int kFieldDefault = 0;
constexpr int kFieldFavourable = 1;
constexpr int kFieldAll = 2;
constexpr int kFieldLand = 3;
constexpr int kFieldAir = 4;
constexpr int kFieldWater = 6;
constexpr int kFieldCategory = 9;
constexpr int kFieldCategoryList = 10;

constexpr int kWar = 1;
constexpr int kNeutral = 2;
constexpr float kSearchRadius = 100.0f;  // at least this far round the mobile
constexpr float kNearEnough = 80.0f;     // nearer than this a fuel-limited mobile may go out
constexpr float kNobody = 100000.0f;

bool IsComputerPlayer(int player) {
    bool human = false;
    return GetObjectServices().IsHumanPlayer(player, human) && !human;
}

bool HasGarrison(const CPoiObject& object) { return object.CountCarriedUnits() > 0; }

bool IsCarriedOrGrouped(const CPoiObject& object) {
    return object.GetContainingUnit() != nullptr || object.IsInsideUnitGroup();
}

// The categories of the units in the owner's named selection.
std::set<CString> CategoriesOfList(const CWorldDesc& world, int owner, const CString& name) {
    std::set<CString> out;
    const CCustomFieldOrder* list = nullptr;
    if (const auto* playerWorld = dynamic_cast<const CWorldDescPlayer*>(&world))
        list = playerWorld->FindCustomFieldOrder(name);
    else if (CWorldDescPlayerProxy* proxy = GetWorldServices().GetPlayerProxy(owner))
        list = proxy->FindCustomFieldOrder(name);
    if (!list) return out;
    auto& lookup = const_cast<CWorldDesc&>(world);
    for (int id : list->m_ids)
        if (const auto* unit = dynamic_cast<const CUnit*>(lookup.GetPoi(id))) out.insert(unit->GetUnitCategory());
    return out;
}

// Another mobile of the owner already has an Attack order on the object.
bool IsAttackedByOther(const CWorldDesc& world, const CPoiMobile& self, const CPoiObject& object) {
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const CPoiMobile* mobile = poi->AsPoiMobile();
        if (!mobile || mobile == &self || mobile->GetOwner() != self.GetOwner()) continue;
        for (int i = 0; i < mobile->GetOrderCount(); ++i) {
            const CUnitOrder* order = mobile->GetOrderAt(i);
            if (order && order->GetType() == enumType_Attack && order->GetTargetId() == object.GetId()) return true;
        }
    }
    return false;
}

float SearchRadius(const CPoiMobile& mobile) { return std::max(kSearchRadius, mobile.GetLongestAttackRange() + 25.0f); }

// Attack ranges are met by the rules' distance between cells, which may fall
// short of the world's distance between the points by up to two cells' worth.
constexpr float kCellSlack = 12.0f;
constexpr float kBlockingReach = 16.0f;  // four cells
constexpr float kCaptureReach = 5.0f;

// The longest effective range of the mobile's attack records (of a group's
// members); false when the mobile is of a kind whose records are not known here.
bool LongestEffectiveRange(const CPoiObject& mobile, float& range, int depth = 0) {
    if (const CUnit* unit = mobile.AsUnit()) {
        if (const CUnitTemplate* t = unit->GetTemplate())
            for (const auto& record : t->GetAttacks()) range = std::max(range, record->GetEffectiveRange());
        return true;
    }
    if (mobile.GetKind() != enumPoiUnitGroup || depth > 10) return false;
    for (const CPoiObject* member : mobile.GetCarried())
        if (!LongestEffectiveRange(*member, range, depth + 1)) return false;
    return true;
}

// How far the combat and blocking scan has to look: beyond this nothing can be
// within blocking reach (four cells), within capture reach or attack range of
// the mobile, so a search over the whole engagement radius finds the same.
// Known: the mobile's longest effective range, when LongestEffectiveRange knew it.
float ScanRadius(const CPoiMobile& mobile, bool known, float range) {
    const float whole = SearchRadius(mobile);
    if (!known) return whole;
    const float reach = std::max({kBlockingReach, kCaptureReach, range + 5.0f}) + kCellSlack;
    return std::min(whole, reach);
}

}  // namespace

bool CPoiMobile::IsFieldOrderTarget(CPoiObject& target, bool strict) {
    if (IsRemoved() || target.IsRemoved() || target.GetOwner() == m_nOwner || target.GetKind() == enumPoiCity)
        return false;
    if (!m_pWorld) return false;
    // These tests only read and each says no: their order does not matter.
    if (m_pWorld->GetRelation(m_nOwner, target.GetOwner()) != kWar) return false;
    if (m_nFieldOrder != kFieldReachOnly) {
        if (m_nFieldOrder == kFieldDefault && !IsCombatUnit()) return false;
        if (CanAttackObject(target) && (HasAttackOrder() || !IsArmed())) return false;
    }
    return FieldOrderAccepts(target, strict);
}

bool CPoiMobile::FieldOrderAccepts(CPoiObject& target, bool strict) {
    const int kind = target.GetKind();
    const bool unowned = target.GetOwner() == 0 && kind == enumPoiUnit;
    const bool garrisoned = (kind == enumPoiCity || kind == enumPoiResourceSource) && HasGarrison(target);
    if ((unowned || garrisoned) && !IsComputerPlayer(m_nOwner)) return false;

    if (m_nFieldOrder == kFieldReachOnly)
        return !strict && kind == enumPoiUnit && CanReachTarget(target, 0) && !target.CanReachTarget(*this, 0);

    if (kind == enumPoiResourceSource && !HasGarrison(target) && CanCaptureObject(target))
        return m_nFieldOrder == kFieldDefault || m_nFieldOrder == kFieldAll;

    const CPoiMobile* mobile = target.AsPoiMobile();
    if (!mobile) return false;
    if (strict) {
        if (!IsAirUnit() && mobile->IsAirUnit()) return false;
        if (2.0f * GetMovementRate() < mobile->GetMovementRate()) return false;
        if (IsEntrenched()) return false;
    }
    switch (m_nFieldOrder) {
        case kFieldDefault:
            return GetQuickCombatEstimate(*this, target) > 0.35f || GetRangeAdvantage(*this, target) > 0.0f;
        case kFieldFavourable:
            return GetQuickCombatEstimate(*this, target) > 0.5f || GetRangeAdvantage(*this, target) > 0.0f;
        case kFieldAll: return CanTarget(target);
        case kFieldLand: return mobile->IsGroundUnit() && CanTarget(target);
        case kFieldAir: return mobile->IsAirUnit() && CanTarget(target);
        case kFieldWater: return mobile->IsSeaUnit() && CanTarget(target);
        default: break;
    }
    const CUnit* unit = target.AsUnit();
    if (!unit) return false;
    if (m_nFieldOrder == kFieldCategory) return unit->GetUnitCategory() == m_strCustomFieldOrder && CanTarget(target);
    if (m_nFieldOrder == kFieldCategoryList)
        return CategoriesOfList(*m_pWorld, m_nOwner, m_strCustomFieldOrder).count(unit->GetUnitCategory()) != 0 &&
               CanTarget(target);
    return false;
}

bool CPoiMobile::DrawsOnShelter() const {
    if (!GetContainer()) return false;  // most stand in the open: no walk up the containers
    return (IsInsideCity() && HasDefenseBonus()) || (IsInFortification() && HasTerrainBonus());
}

bool CPoiMobile::StaysEntrenched() const {
    // ShouldAutoAttack's test of an entrenched unit, which nothing before it
    // turns into a yes.
    // The flag first: it alone is a plain read.
    return IsEntrenched() && IsGroundUnit() && CanEntrench() && !DrawsOnShelter();
}

bool CPoiMobile::ShouldAutoAttack(CPoiObject& target, bool strict) { return ShouldAutoAttack(target, strict, false); }

bool CPoiMobile::ShouldAutoAttack(CPoiObject& target, bool strict, bool reaches) {
    // CanReachTarget (target, 0) only reads: a caller that found it true need not ask again.
    auto canReach = [&] { return reaches || CanReachTarget(target, 0); };
    if (IsRemoved() || target.IsRemoved() || target.GetOwner() == m_nOwner || target.GetKind() == enumPoiCity)
        return false;
    if (!m_pWorld) return false;
    if (IsInsideUnitGroup() || (!IsAirUnit() && GetContainingUnit())) return false;
    if (IsCarriedOrGrouped(target)) return false;
    if (m_pWorld->GetRelation(m_nOwner, target.GetOwner()) != kWar || !target.IsSeenBy(m_nOwner)) return false;

    if (m_nFieldOrder == kFieldDefault) {
        if (!IsCombatUnit()) return false;
        if (IsSeaUnit() && target.IsGroundUnit()) return false;
        if (IsSeaUnit() && (target.IsInsideCity() || target.IsInsideAirfield())) return false;
    }

    // A land unit that draws on its city's or fortification's protection holds its ground.
    if (IsGroundUnit() && DrawsOnShelter()) {
        if (strict || !canReach()) return false;
        return IsFieldOrderTarget(target, false);
    }
    if (IsEntrenched() && IsGroundUnit() && CanEntrench()) return false;
    const bool reach = target.IsMobileKind() && canReach();

    float x = 0.0f, y = 0.0f, tx = 0.0f, ty = 0.0f;
    GetPosition(x, y);
    target.GetPosition(tx, ty);
    const float d = m_pWorld->GetDistance(x, y, tx, ty);
    if (d < kNearEnough) {
        if (HasMovementLimit()) {
            const float flown = GetDistanceFlown();
            const float limit = GetMovementLimit();
            if (const CPoiObject* base = GetReturnBase()) {
                float bx = 0.0f, by = 0.0f;
                base->GetPosition(bx, by);
                const bool home = limit > flown + m_pWorld->GetDistance(x, y, bx, by);
                const bool trip = limit > d + flown + m_pWorld->GetDistance(tx, ty, bx, by);
                if (!(home && trip) && !reach) return false;
            } else if (!reach) {
                return false;
            }
        }
    } else if (!reach) {
        return false;
    }

    // Everything IsFieldOrderTarget would test first holds here.
    if (!CanAttackObject(target) || (!HasAttackOrder() && IsArmed())) return FieldOrderAccepts(target, strict);
    return false;
}

void CPoiMobile::UpdateCombatAndBlockingFlags(float time) {
    (void)time;
    SEngagementFindings found;
    FindCombatAndBlocking(found);
    ApplyCombatAndBlocking(found);
}

void CPoiMobile::ApplyCombatAndBlocking(const SEngagementFindings& found) {
    // A few ids, into room kept from tic to tic: copied inline, which costs
    // less than the general assign with its call to copy.
    std::vector<int>& blocking = m_lstBlockingThisTic;
    blocking.clear();
    for (int id : found.blocking) blocking.push_back(id);
    for (int id : found.partners) AddCombatPartnerThisTic(id);
}

void CPoiMobile::FindCombatAndBlocking(SEngagementFindings& found) {
    SEngagementSearch search;
    if (!BeginEngagementSearch(search, found)) return;
    CNearObjectsScratch scratch;
    SNearObjects& near = scratch.Get();
    // Its own owner's objects neither block it nor are fought.
    CollectOthersNear(*m_pWorld, search.x, search.y, search.radius, m_nOwner, near);
    for (size_t i = 0; i < near.objects.size(); ++i)
        TestEngagementWith(search, *near.objects[i], IsNearObjectSeenBy(*m_pWorld, near, i, m_nOwner), found);
}

bool CPoiMobile::BeginEngagementSearch(SEngagementSearch& search, SEngagementFindings& found) {
    return BeginEngagementSearch(search, found, nullptr);
}

bool CPoiMobile::BeginEngagementSearch(SEngagementSearch& search, SEngagementFindings& found,
                                       const SEngagementSearch* sameReach) {
    found.blocking.clear();
    found.partners.clear();
    if (!SearchesForEngagement()) return false;
    GetPosition(search.x, search.y);
    search.from = GetMapPosition();
    if (sameReach) {
        search.longest = sameReach->longest;
        search.unitReach = sameReach->unitReach;
        search.radius = sameReach->radius;
        return true;
    }
    search.longest = 0.0f;
    const bool known = LongestEffectiveRange(*this, search.longest);
    // A unit reaches a unit only where one of its attack records does: within
    // the longest effective range (plus 5) by the rules' distance.
    search.unitReach = known && GetKind() == enumPoiUnit;
    search.radius = ScanRadius(*this, known, search.longest);
    return true;
}

bool CPoiMobile::SearchesForEngagement() const {
    if (!m_pWorld || !IsServerSide() || IsRemoved()) return false;
    // Out of every container (most mobiles) it is carried by no unit, and no
    // landed air unit: an air unit is landed only in a container.
    if (GetContainerId() <= 0) return true;
    return !IsLandedAirUnit() && !GetContainingUnit();
}

const void* CPoiMobile::GetEngagementReachKey() const {
    // A unit's attack records and longest range are its template's.
    const CUnit* unit = GetKind() == enumPoiUnit ? AsUnit() : nullptr;
    return unit ? unit->GetTemplate() : nullptr;
}

void CPoiMobile::TestEngagementWith(const SEngagementSearch& search, CPoiObject& other, bool seen,
                                    SEngagementFindings& found) {
    const int kind = other.GetKind();
    if (&other == this || kind == enumPoiAirfield || kind == enumPoiFortification || kind == enumPoiMountain) return;
    if (other.GetOwner() == m_nOwner || other.IsRemoved()) return;
    const int relationOut = m_pWorld->GetRelation(m_nOwner, other.GetOwner());
    const int relationIn = m_pWorld->GetRelation(other.GetOwner(), m_nOwner);
    float ox = 0.0f, oy = 0.0f;
    other.GetPosition(ox, oy);
    if (m_pWorld->IsWithinFourCells(search.x, search.y, ox, oy) && Blocks(other) &&
        (relationIn == kWar || relationIn == kNeutral))
        found.blocking.push_back(other.GetId());
    if (relationOut != kWar || !seen) return;
    if (search.unitReach && kind == enumPoiUnit) {
        const SMapPoint to = other.GetMapPosition();
        if (!(qel::GetRulesDistance(search.from.x, search.from.y, to.x, to.y) < search.longest + 5.0f)) return;
    }
    TestEngagementPartner(other, found);
}

void CPoiMobile::TestEngagementPartner(CPoiObject& other, SEngagementFindings& found) {
    const int kind = other.GetKind();
    const bool place = kind == enumPoiCity || kind == enumPoiResourceSource;
    const bool mover = kind == enumPoiUnit || kind == enumPoiUnitGroup;
    if (place && CanReachTarget(other, 2)) {
        if (ShouldAutoAttack(other, false)) found.partners.push_back(other.GetId());
    } else if (mover && CanReachTarget(other, 0)) {
        if (ShouldAutoAttack(other, false, true)) found.partners.push_back(other.GetId());
    }
}

void CPoiMobile::MakeAdHocOrder() {
    if (m_nOwner == 0 || IsRemoved() || !m_pWorld || TryReturnToBase()) return;
    if (IsInsideUnitGroup()) return;
    if (CPoiObject* carrier = GetContainingUnit())
        if (!IsAirUnit() || !carrier->CanLaunchAirUnits()) return;
    const CUnitOrder* current = GetCurrentUnitOrder();
    if (SelfDestructsOnAttack() || GetMovementRate() == 0.0f || LaunchesIntoSpace() || IsSentryUntilRepaired() ||
        CountCarriedUnits() > 0 || (current && current->GetType() == enumType_Upgrade))
        return;

    float x = 0.0f, y = 0.0f;
    GetPosition(x, y);
    CPoiObject* bestEnemy = nullptr;
    CPoiObject* bestCapture = nullptr;
    float enemyDistance = kNobody;
    float captureDistance = kNobody;
    int enemies = 0;
    const float turnStart = std::floor(m_pWorld->GetCurrentTime());
    CNearObjectsScratch scratch;
    SNearObjects& near = scratch.Get();
    CollectObjectsNear(*m_pWorld, x, y, SearchRadius(*this), near);
    for (size_t i = 0; i < near.objects.size(); ++i) {
        CPoiObject* other = near.objects[i];
        if (other == this || other->GetOwner() == m_nOwner || other->IsRemoved()) continue;
        if (m_pWorld->GetRelation(m_nOwner, other->GetOwner()) >= kNeutral) continue;
        if (IsCarriedOrGrouped(*other) || !IsNearObjectSeenBy(*m_pWorld, near, i, m_nOwner)) continue;
        float ox = 0.0f, oy = 0.0f;
        other->GetPosition(ox, oy);
        const float d = m_pWorld->GetDistance(x, y, ox, oy);
        const int kind = other->GetKind();
        if (kind == enumPoiResourceSource || kind == enumPoiCity) {
            if (IsAirUnit() || !CanCaptureObject(*other) || HasGarrison(*other)) continue;
            const bool land = m_pWorld->IsLandCell(static_cast<int>(ox / 4.0f), static_cast<int>(oy / 4.0f));
            if ((IsGroundUnit() && !land) || (IsSeaUnit() && land)) continue;
            const CPoiObserver* observer = other->GetObserver(m_nOwner);
            if (!observer || !(observer->GetFirstEventTime() < turnStart)) continue;
            if (AnyOrder([](const CUnitOrder& o) { return o.GetType() != enumType_MoveTo; })) continue;
            if (IsAttackedByOther(*m_pWorld, *this, *other)) continue;
            if (d < captureDistance) {
                bestCapture = other;
                captureDistance = d;
            }
        } else if (kind == enumPoiUnit || kind == enumPoiUnitGroup) {
            ++enemies;
            if (IsAirUnit()) {
                // Pursue only what it can gain on within a turn.
                float start = 0.0f, vx = 0.0f, vy = 0.0f;
                other->GetMotion(start, vx, vy);
                const float ahead = m_pWorld->GetDistance(x, y, ox + vx, oy + vy);
                if (!(d > ahead - GetMovementRate() * 0.01f)) continue;
            }
            if (ShouldAutoAttack(*other, true) && d < enemyDistance) {
                bestEnemy = other;
                enemyDistance = d;
            }
        }
    }
    CPoiObject* target = bestEnemy ? bestEnemy : (enemies == 0 ? bestCapture : nullptr);
    if (!target) return;
    const CUnitOrder* adHoc = GetAdHocOrder();
    if (adHoc && adHoc->GetType() == enumType_Attack && adHoc->GetTargetId() == target->GetId()) return;
    if (IsAtReturnLimit() || HasAdHocMarker(1) || HasAdHocMarker(2)) return;
    AddAdHocAttackOrder(*target);
}

void CPoiMobile::AddAdHocAttackOrder(CPoiObject& target) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    if (CUnitOrder* old = GetAdHocOrder()) RemoveOrder(*old);
    CUnitOrder* order = NewOrder();
    order->m_bAdHoc = true;
    order->m_bAdHocMarker[1] = true;
    order->SetTypeAttack(target.GetId(), CString());
    if (AppendOrder(order) && !order->RecomputePath()) RemoveOrder(*order);
}

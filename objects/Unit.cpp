/*
 * Puts a unit on the map by pairing its own state (hit points, experience, cargo, container,
 * orders) with a shared rules template reached through m_pTemplate. Most questions about speed,
 * sight, attack, cost or room go to that template, and a unit without one mostly answers with 0,
 * false or an empty name. Saves and flat records carry the template by name, and loading looks the
 * name up again. Server records bring a player the unit's state, while the owner's record sends
 * back the unit's name and whatever the base class adds. Repaired points and cargo deliveries are
 * booked on the server side alone.
 */
#include "objects/Unit.h"

#include <algorithm>
#include <cmath>

#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/GameEventRegistry.h"
#include "objects/GameEventsUnit.h"
#include "objects/ObjectServices.h"
#include "objects/WeaponAnimations.h"
#include "rules/CombatUnitType.h"
#include "rules/GoodNames.h"
#include "rules/Unitset.h"
#include "rules/UnitTemplate.h"
#include "world/Player.h"
#include "world/SaveReading.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace {

// Written as one byte at the head of a saved unit and tested field by field in CUnit::Deserialize.
// A new field needs a higher number here and a matching version test there.
constexpr uint8_t kUnitSaveVersion = 4;
// The two flat records count their versions apart from the save and from one another, so the same
// number means different layouts in the three readers.
constexpr int kUnitServerFlatVersion = 4;
constexpr int kUnitPlayerFlatVersion = 2;

// Any object as the rules see it: its kind, and a unit's own view.
class CKindView : public IPoiRulesView {
public:
    explicit CKindView(int kind) : m_nKind(kind) {}
    int GetPoiKind() const override { return m_nKind; }

private:
    int m_nKind;
};

template <class F>
auto WithRulesView(const CPoiObject& object, F&& f) {
    if (const auto* view = dynamic_cast<const IPoiRulesView*>(&object)) return f(view);
    const CKindView kind(object.GetKind());
    return f(static_cast<const IPoiRulesView*>(&kind));
}

// A record with a hit chance of 0 still counts when it always hits, but one without damage does
// not count whatever its chance.
bool IsUsableAttack(const CAttackVs& a) { return (a.m_fToHit > 0.0f || a.m_bAlwaysHits) && a.m_iDamage > 0; }

}  // namespace

// Flat records

void CUnit_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    // Deserialize reads back in this same order, so fields must be added or moved in both methods
    // together.
    stream.WriteTag("X6");
    stream.WriteInt32(kUnitServerFlatVersion);
    stream.WriteUnicodeString(m_strName);
    const bool foreign = m_nDetail == enumDetailForeign;
    if (m_nDetail >= enumDetailOwnTurn && m_nDetail <= enumDetailForeign) {
        stream.WriteFloat(m_fExperience);
        // A foreign viewer gets zeros for flight distance and cargo, and below for upgrade
        // progress. The zeros keep the fields at their places in the stream while the real values
        // stay on the server. Experience is sent as it is.
        stream.WriteFloat(foreign ? 0.0f : m_fDistanceFlown);
        stream.WriteFloat(foreign ? 0.0f : m_fCargoValue);
    }
    stream.WriteUnicodeString(m_strTemplateName);
    stream.WriteFloat(foreign ? 0.0f : m_fUpgradeProgress);
    CPoiMobile_ServerToPlayerFlat::Serialize(stream);
}

void CUnit_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    // The tag is read only to step over it; its text is not compared with anything.
    stream.GetStringA();
    const int version = stream.GetInt32();
    // Names in records up to version 2 are stored in the narrow form, later ones as Unicode. The
    // same test must guard the template name below.
    m_strName = qel::save::ReadName(stream, version <= 2);
    // Version 3 and below carry no experience, so the member keeps the value it had before the
    // call.
    if (version >= 4) m_fExperience = stream.GetFloat();
    m_fDistanceFlown = stream.GetFloat();
    m_fCargoValue = stream.GetFloat();
    m_strTemplateName = qel::save::ReadName(stream, version <= 2);
    // Upgrade progress exists from version 2 on. For a version 1 record nothing may be read here,
    // or the base record would start four bytes too late.
    if (version >= 2) m_fUpgradeProgress = stream.GetFloat();
    CPoiMobile_ServerToPlayerFlat::Deserialize(stream);
}

void CUnit_PlayerToServerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("X7");
    stream.WriteInt32(kUnitPlayerFlatVersion);
    stream.WriteUnicodeString(m_strName);
    CPoiMobile_PlayerToServerFlat::Serialize(stream);
}

void CUnit_PlayerToServerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    // The narrow form ends one version earlier here than in the server's record: only version 1
    // and below use it.
    m_strName = qel::save::ReadName(stream, version <= 1);
    CPoiMobile_PlayerToServerFlat::Deserialize(stream);
}

// Construction and saving

CUnit::CUnit() { m_nKind = enumPoiUnit; }

CUnit::~CUnit() = default;

void CUnit::Serialize(CByteStream& stream) const {
    // The layout is tag, version, the unit's own fields, then the base class. The template goes
    // out as its internal name, because the pointer means nothing in another run.
    stream.WriteTag("Y4");
    stream.WriteByte(kUnitSaveVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteFloat(m_fExperience);
    stream.WriteFloat(m_fDistanceFlown);
    stream.WriteBool(m_bArmed);
    stream.WriteFloat(m_fCargoValue);
    stream.WriteInt32(m_nCargoSource);
    stream.WriteUnicodeString(GetTemplateName());
    stream.WriteFloat(m_fUpgradeProgress);
    CPoiMobile::Serialize(stream);
}

void CUnit::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    // The save version is a single byte here, while the flat records use a 32-bit number.
    const int version = stream.GetByte();
    const bool narrow = version <= 2;
    m_strName = qel::save::ReadName(stream, narrow);
    if (version >= 4) m_fExperience = stream.GetFloat();
    m_fDistanceFlown = stream.GetFloat();
    // The armed flag appears from version 1, upgrade progress from 2, Unicode names from 3 and
    // experience from 4. Fields a save lacks keep the values the unit already had.
    if (version >= 1) m_bArmed = stream.GetBool();
    m_fCargoValue = stream.GetFloat();
    m_nCargoSource = stream.GetInt32();
    const CString templateName = qel::save::ReadName(stream, narrow);
    // A stream that ran out gives no reliable template name, so the lookup is not tried.
    if (stream.HasOverrun()) return;
    // No unit without a template: a name the rules lack fails the load.
    const CUnitTemplate* found = GetObjectServices().FindUnitTemplate(templateName);
    if (!found) {
        // The overrun flag doubles as the failure signal: the caller sees an unknown template just
        // as it sees a stream that ended early. The base part is left unread.
        stream.SetOverrun();
        return;
    }
    m_pTemplate = found;
    if (version >= 2) m_fUpgradeProgress = stream.GetFloat();
    CPoiMobile::Deserialize(stream);
    if (stream.HasOverrun()) return;
    // Observer 0 is the server's own. Its recorded state gets the template name only where it has
    // none, so a name already recorded is kept.
    if (CPoiObserver* server = GetObserver(0)) {
        CPoiObjectState& state = server->GetState();
        if (state.m_strTemplateName.IsEmpty()) state.SetTemplateName(templateName);
    }
}

// Template

void CUnit::SetTemplateByName(const CString& name) {
    // An unknown name leaves the present template in place and gives the caller no sign of it.
    // Callers that must know use the overload taking a unitset, which returns false.
    if (const CUnitTemplate* found = GetObjectServices().FindUnitTemplate(name)) m_pTemplate = found;
}

// Looks only in the given unitset, not in the shared object services. Hit points are not adjusted
// to the new template; SetHitPointsToMax does that as a separate step.
bool CUnit::SetTemplateByName(const CUnitset& unitset, const CString& name) {
    const CUnitTemplate* found = unitset.FindUnitTemplate(name);
    if (!found) return false;
    m_pTemplate = found;
    return true;
}

void CUnit::SetHitPointsToMax() {
    if (m_pTemplate) m_nHitPoints = m_pTemplate->m_iMaxHP;
}

CString CUnit::GetTemplateName() const { return m_pTemplate ? m_pTemplate->GetInternalName() : CString(); }

CString CUnit::GetTemplateExternalName() const { return m_pTemplate ? m_pTemplate->m_strExternalName : CString(); }

// A name given to this unit wins over the template's external name, which serves as the default
// label.
CString CUnit::GetName() const {
    if (!m_strName.IsEmpty()) return m_strName;
    return GetTemplateExternalName();
}

// Containers

bool CUnit::CanContainTemplate(const CUnitTemplate& unitTemplate) {
    return m_pTemplate && m_pTemplate->CanContain(&unitTemplate);
}

// Answers whether the kind fits, not whether there is room; CanTakeAboard weighs the sizes. A
// group fits only if all its members do, so an empty group fits any unit that has a template.
bool CUnit::CanContain(CPoi& object) {
    if (!m_pTemplate) return false;
    if (object.GetKind() == enumPoiUnit) {
        const auto* unit = dynamic_cast<const CUnit*>(&object);
        return unit && unit->m_pTemplate && m_pTemplate->CanContain(unit->m_pTemplate);
    }
    if (object.GetKind() == enumPoiUnitGroup) {
        const auto* group = dynamic_cast<const CPoiObject*>(&object);
        if (!group) return false;
        for (CPoiObject* member : group->GetCarried())
            if (!CanContain(*member)) return false;
        return true;
    }
    return false;
}

// Whether an object may come aboard where the unit stands depends on its movement class: 2 is
// ground, 1 is air. Sea units and objects without a class are refused.
bool CUnit::CanReceive(CPoi& object) {
    const auto* mobile = dynamic_cast<const CPoiMobile*>(&object);
    if (!mobile) return false;
    if (mobile->GetMovementClass() == 2) return CanPickUpGroundUnitsAnywhere();
    if (mobile->GetMovementClass() == 1) return IsLandingPadForAirUnits();
    return false;
}

// The counterpart of CanReceive with flags of its own, so a template may allow taking units in yet
// not letting them out, or the reverse.
bool CUnit::CanRelease(CPoi& object) {
    const auto* mobile = dynamic_cast<const CPoiMobile*>(&object);
    if (!mobile) return false;
    if (mobile->GetMovementClass() == 2) return CanDropOffGroundUnitsAnywhere();
    if (mobile->GetMovementClass() == 1) return CanLaunchAirUnits();
    return false;
}

int CUnit::GetSizeInContainer() const { return m_pTemplate ? m_pTemplate->m_iMySizeInContainer : 0; }
int CUnit::GetContainerCapacity() const { return m_pTemplate ? m_pTemplate->m_iNumberOfUnits : 0; }

// Counts only what is directly aboard, trusting a carried object to report its own size.
int CUnit::GetUsedCapacity() const {
    int used = 0;
    for (CPoiObject* carried : GetCarried()) used += carried->GetSizeInContainer();
    return used;
}

bool CUnit::IsContainer() const { return GetContainerCapacity() > 0; }
bool CUnit::IsLandingPadForAirUnits() const { return m_pTemplate && m_pTemplate->m_bIsLandingPadForAirUnits; }
bool CUnit::CanLaunchAirUnits() const { return m_pTemplate && m_pTemplate->m_bCanLaunchAirUnits; }

bool CUnit::CarriesUnfitUnit() const {
    std::vector<CPoiObject*> units;
    GetCarriedUnits(units);
    // CanContain is not const, though it changes nothing in the unit, so the cast only makes the
    // call possible from a const method.
    auto* self = const_cast<CUnit*>(this);
    return std::any_of(units.begin(), units.end(), [&](CPoiObject* u) { return !self->CanContain(*u); });
}

// A unit filled exactly to its capacity is not overloaded: 10 used of 10 passes, 11 of 10 does
// not.
bool CUnit::IsOverloaded() const { return GetContainerCapacity() < GetUsedCapacity(); }

bool CUnit::CanTakeAboard(CPoiObject& object) {
    const int used = GetUsedCapacity();
    const int room = GetContainerCapacity();
    // A full unit refuses at once, even an object of size 0. This also turns away anything offered
    // to a unit with no capacity.
    if (used >= room) return false;
    // With a capacity of 10 and 8 in use, a unit of size 2 is taken (10 <= 10) and one of size 3
    // is not. Only room is compared for a single unit; whether its type fits is CanContain's
    // question.
    if (object.GetKind() == enumPoiUnit) return used + object.GetSizeInContainer() <= room;
    if (object.GetKind() != enumPoiUnitGroup) return false;
    // A group goes aboard whole or not at all: first its total size must fit, then every unit in
    // it must be one this unit can contain.
    if (used + object.GetSizeInContainer() > room) return false;
    std::vector<CPoiObject*> units;
    object.GetCarriedUnits(units);
    return std::all_of(units.begin(), units.end(), [&](CPoiObject* u) { return CanContain(*u); });
}

bool CUnit::CanLaunchContainedAirUnits() const { return m_pTemplate && m_pTemplate->CanLaunchContainedAirUnits(); }

// Movement

const CMovementRates* CUnit::GetMovementUnitType() const {
    return m_pTemplate ? &m_pTemplate->GetMovementRates() : nullptr;
}

// The class numbers used throughout are 1 for air, 2 for ground and 3 for sea, with 0 for a unit
// that has no template. A nonzero class therefore proves that m_pTemplate is set.
int CUnit::GetMovementClass() const { return m_pTemplate ? m_pTemplate->GetMovementRates().GetMovementKind() : 0; }
bool CUnit::IsAirUnit() const { return GetMovementClass() == 1; }
bool CUnit::IsGroundUnit() const { return GetMovementClass() == 2; }
bool CUnit::IsSeaUnit() const { return GetMovementClass() == 3; }

float CUnit::GetMovementRate() const { return m_pTemplate ? m_pTemplate->GetMovementRates().GetRateFactor() : 0.0f; }

float CUnit::GetSpeedOnTerrain(int terrainKind) const {
    if (!m_pTemplate || terrainKind < 0) return 0.0f;
    // The template's answers read at once, as in MayActWithoutOrders: a
    // walking step asks twice.
    const CMovementRates& rates = m_pTemplate->GetMovementRates();
    float v = rates.GetRateFactor() * rates.GetRate(terrainKind);
    // Air units keep full speed however badly damaged, so they leave before the damage steps.
    if (rates.GetMovementKind() == 1) return v;
    // The casts keep the fraction; integer division would give 0 for any damaged unit. With a base
    // speed of 20 and 100 maximum hit points, 10 points left give 10, 40 left give 13.4, and 50 or
    // more give the full 20.
    const float share = static_cast<float>(m_nHitPoints) / static_cast<float>(m_pTemplate->m_iMaxHP);
    if (share <= 0.15f)
        v *= 0.5f;
    else if (share <= 0.49f)
        v *= 0.67f;
    return v;
}

float CUnit::GetRoadSpeed() const {
    // Reads terrain kind 7 directly and leaves damage out, so a damaged ground unit may be slower
    // on a road than this says.
    return m_pTemplate ? GetMovementRate() * m_pTemplate->GetMovementRates().GetRate(7) : 0.0f;
}

float CUnit::GetAirSpeed() const {
    // Kind 10 is the entry used for flight. Air units suffer no slowdown from damage, so for them
    // this equals GetSpeedOnTerrain(10).
    return m_pTemplate ? GetMovementRate() * m_pTemplate->GetMovementRates().GetRate(10) : 0.0f;
}

float CUnit::GetMovementLimit() const { return m_pTemplate ? m_pTemplate->m_fMovementLimit : 0.0f; }
float CUnit::GetReturnHomeRange() const { return m_pTemplate ? m_pTemplate->GetReturnHomeRange() : 0.0f; }
// A limit of 0 means the unit has none, not that it cannot move.
bool CUnit::HasMovementLimit() const { return IsAirUnit() && GetMovementLimit() > 0.0f; }

bool CUnit::MayActWithoutOrders() const {
    // The template's answers read at once (no kind of unit answers them
    // otherwise), without a virtual call each.
    if (!m_pTemplate) return false;
    // Equal to HasMovementLimit() or LaunchesIntoSpace() with IsLaunched(), written out on the
    // template. A change to one of those methods has to be repeated here.
    return (m_pTemplate->GetMovementRates().GetMovementKind() == 1 && m_pTemplate->m_fMovementLimit > 0.0f) ||
           (m_pTemplate->m_bLaunchesIntoSpace && IsLaunched());
}

// Template answers

#define QEL_UNIT_FLAG(name, field) \
    bool CUnit::name() const { return m_pTemplate && m_pTemplate->field; }
// The cast lets the getter's type differ from the field's, and type() gives 0 when the unit has no
// template.
#define QEL_UNIT_VALUE(type, name, field) \
    type CUnit::name() const { return m_pTemplate ? static_cast<type>(m_pTemplate->field) : type(); }

// These getters all follow one pattern: the template's field, or false or 0 without a template. An
// answer that needs another default, such as TracksTarget or GetMaxHitPoints, is written by hand
// below.
QEL_UNIT_FLAG(LaunchesIntoSpace, m_bLaunchesIntoSpace)
QEL_UNIT_VALUE(float, GetSpaceLaunchDistance, m_fSpaceLaunchDistance)
QEL_UNIT_VALUE(float, GetSpaceLifespan, m_fSpaceLifespan)
QEL_UNIT_FLAG(IsBallisticMissile, m_bIsABallisticMissile)
QEL_UNIT_FLAG(CanLandAfterLaunch, m_bUnitCanLandAfterLaunch)
QEL_UNIT_FLAG(CanMoveThroughWaypoints, m_bUnitMovementCanInvolveWaypoints)
QEL_UNIT_FLAG(IsCombatUnit, m_bCombatUnit)
QEL_UNIT_FLAG(IsEntrenchCapable, m_bCanEntrench)
QEL_UNIT_FLAG(SelfDestructsOnAttack, m_bSelfDestructsOnAttack)
QEL_UNIT_VALUE(float, GetSelfDestructBlastRadius, m_fSelfDestructBlastRadius)
QEL_UNIT_FLAG(CanBuildAirfields, m_bCanBuildAirfields)
QEL_UNIT_FLAG(CanPickUpGroundUnitsAnywhere, m_bPickupGroundUnitsAnywhere)
QEL_UNIT_FLAG(CanDropOffGroundUnitsAnywhere, m_bDropoffGroundUnitsAnywhere)
QEL_UNIT_FLAG(CanAttack, m_bCanAttack)
QEL_UNIT_FLAG(CanCaptureCities, m_bCanCaptureCities)
QEL_UNIT_FLAG(CanCaptureResources, m_bCanCaptureResources)
QEL_UNIT_FLAG(CanCaptureAirfields, m_bCanCaptureAirfields)
QEL_UNIT_FLAG(CanDamageAirfields, m_bCanDamageAirfields)
QEL_UNIT_FLAG(CanDestroyAirfields, m_bCanDestroyAirfields)
QEL_UNIT_VALUE(float, GetRadarRange, m_fRadarRange)
QEL_UNIT_VALUE(float, GetAirRepairRate, m_fAirUnitRepairRate)
QEL_UNIT_VALUE(float, GetSeaRepairRate, m_fSeaUnitRepairRate)
QEL_UNIT_VALUE(float, GetGroundRepairRate, m_fLandUnitRepairRate)

#undef QEL_UNIT_FLAG
#undef QEL_UNIT_VALUE

bool CUnit::TracksTarget() const { return !m_pTemplate || m_pTemplate->m_bTracksTarget; }
// Without a template the answer is -1 rather than 0, which keeps "no answer" apart from "takes no
// time".
float CUnit::GetTimeToBuildAirfield() const { return m_pTemplate ? m_pTemplate->m_fTimeToBuildAirfield : -1.0f; }
int CUnit::GetDefaultRotation() const { return m_pTemplate ? m_pTemplate->GetDefaultRotation() : 0; }
bool CUnit::CanCarryLandUnits() const { return m_pTemplate && m_pTemplate->CanCarryLandUnits(); }
int CUnit::GetLandUnitCapacity() const { return m_pTemplate ? m_pTemplate->GetLandUnitCapacity() : 0; }
int CUnit::GetAirUnitCapacity() const { return m_pTemplate ? m_pTemplate->GetAirUnitCapacity() : 0; }
// The default is 1, not 0, so a division by the maximum stays defined even without a template.
int CUnit::GetMaxHitPoints() const { return m_pTemplate ? m_pTemplate->m_iMaxHP : 1; }
float CUnit::GetViewRange() const { return m_pTemplate ? m_pTemplate->m_fView : 0.0f; }
bool CUnit::HasTag(const CString& tag) const { return m_pTemplate && m_pTemplate->HasTag(tag); }

namespace {

// CanUseTag of a unit of that template, inside an object or not.
bool TemplateCanUseTag(const CUnitTemplate* unitTemplate, const CString& tag, bool inside) {
    // A tag marked conditional holds only while the unit is outside any object; other tags hold
    // everywhere. A missing template has no tags.
    const CUnitTag* entry = unitTemplate ? unitTemplate->FindTag(tag) : nullptr;
    return entry && (!entry->m_bCondition || !inside);
}

// The reach of the viewer template against a unit that canUse(tag) tells of.
template <class CanUse>
float RangeByTags(const CUnitTemplate& viewer, CanUse canUse) {
    // The first matching entry wins, not the longest. The viewer's own ranges come before the
    // unitset's defaults: with 50 for a tag in its own list and 200 in the defaults, the reach is
    // 50. If no tag matches, the plain view range applies.
    for (const CViewRange& range : viewer.GetSpecialViewRanges())
        if (canUse(range.m_strTag)) return range.m_fRange;
    if (const CUnitset* unitset = viewer.GetUnitset())
        for (const CViewRange& range : unitset->GetUnitDefaultViewRanges())
            if (canUse(range.m_strTag)) return range.m_fRange;
    return viewer.m_fView;
}

}  // namespace

bool CUnit::CanUseTag(const CString& tag) const { return TemplateCanUseTag(m_pTemplate, tag, IsInsideObject()); }

float CUnit::GetTotalProductionCost() const {
    // The cost includes everything carried, at any depth, since carried objects add their own
    // loads in turn. A carrier costing 100 with two units of 20 aboard gives 140.
    float cost = m_pTemplate ? static_cast<float>(m_pTemplate->m_iProductionCost) : 0.0f;
    for (CPoiObject* carried : GetCarried())
        if (const auto* mobile = dynamic_cast<const CPoiMobile*>(carried)) cost += mobile->GetTotalProductionCost();
    return cost;
}

float CUnit::GetConsumption(const CString& resource) const {
    return m_pTemplate ? m_pTemplate->GetConsumption(resource) : 0.0f;
}

float CUnit::GetMovingConsumption(const CString& resource) const {
    return m_pTemplate ? m_pTemplate->GetActiveConsumption(resource) : 0.0f;
}

float CUnit::GetTotalConsumption(const CString& resource) const {
    return GetConsumption(resource) + GetMovingConsumption(resource);
}

CString CUnit::GetUnitCategory() const { return m_pTemplate ? m_pTemplate->GetUnitCategory() : CString(); }

// Containers and tics

void CUnit::OnContainerChanged(int containerId) {
    CPoiMobile::OnContainerChanged(containerId);
    // An id of 0 means the unit has just left a container, which delivers nothing and does not arm
    // it. Only the server books deliveries, so player worlds do not count them again.
    if (containerId == 0 || !IsServerSide()) return;
    // A freighter delivers the population of the city it came from and loads
    // that of the city it enters.
    auto* city = dynamic_cast<CCity*>(FindWorldObject(*this, containerId));
    if (city && m_pTemplate && m_pTemplate->m_fCargoCapacity > 0.0f) {
        // The delivery must be booked before the two fields are overwritten with the new load. A
        // freighter loaded at city A with population 8 that enters city B with population 5
        // records 8 from A, then carries 5 from B.
        city->RecordCargoDelivery(m_nCargoSource, m_fCargoValue);
        m_fCargoValue = city->GetPopulation();
        m_nCargoSource = city->GetObjectId();
    }
    // Reached on entering any container, not just a city, so every stop inside something arms the
    // unit again.
    m_bArmed = true;
}

void CUnit::UpdateTic(float time, float dt) {
    // Units without an owner stand still in time: none of the base class's tic work runs for them.
    if (m_nOwner > 0) CPoiMobile::UpdateTic(time, dt);
}

bool CUnit::ShouldDraw() const {
    if (IsShown() || m_bRadarGhost) return true;
    if (m_nOwner == 0 || !m_pWorld) return false;
    float t = m_pWorld->GetCurrentTime();
    float replay = 0.0f;
    // During a replay the clock is the replayed moment, not the world's present time, or the time
    // since the last sighting would come out wrong.
    if (m_pWorld->IsPlayerWorld() && GetObjectServices().GetReplayTime(replay)) t = replay;
    // A unit out of sight stays drawn until it could have moved 300 from where it was last seen.
    // At rate 2 that is 150 time units, or 75 for an air unit because its travel is doubled.
    float travel = (t - m_fLastSeenTime) * GetMovementRate();
    if (IsAirUnit()) travel *= 2.0f;
    return travel < 300.0f;
}

bool CUnit::CanJoin(CPoiObject& object) {
    // The other object must be unowned, belong to the same player, or have a relation of at least
    // 3 to this unit's owner.
    if (!object.IsUnowned() && object.GetRelationToPlayer(m_nOwner) < 3 && object.GetOwner() != m_nOwner) return false;
    const auto* mobile = dynamic_cast<const CPoiMobile*>(&object);
    if (!mobile) return false;
    if (IsBallisticMissile() || LaunchesIntoSpace() || mobile->IsBallisticMissile() || mobile->LaunchesIntoSpace())
        return false;
    const int mine = GetMovementClass();
    // Both must share a class from 1 to 3. The range test keeps two units without templates from
    // matching on class 0.
    return mine >= 1 && mine <= 3 && mine == mobile->GetMovementClass();
}

// Repair

bool CUnit::CanBeRepairedIn(const CPoiObject* container) const {
    return container && [&] {
        int depth = 0;
        // Looks outward through the containers, so a unit inside a carrier in a city can be
        // repaired by either. The depth limit ends the walk even if the container links form a
        // loop.
        for (const CPoiObject* c = container; c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
            if (IsGroundUnit() && c->GetGroundRepairRate() > 0.0f) return true;
            if (IsAirUnit() && c->GetAirRepairRate() > 0.0f) return true;
            if (IsSeaUnit() && c->GetSeaRepairRate() > 0.0f) return true;
        }
        return false;
    }();
}

bool CUnit::CanBeRepairedHere() const { return CanBeRepairedIn(GetContainer()); }

float CUnit::GetRepairRate() const {
    float best = 0.0f;
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
        // The best rate in the chain counts and rates are not added up: containers offering 2 and
        // 5 give 5.
        if (IsGroundUnit()) best = std::max(best, c->GetGroundRepairRate());
        if (IsAirUnit()) best = std::max(best, c->GetAirRepairRate());
        if (IsSeaUnit()) best = std::max(best, c->GetSeaRepairRate());
    }
    // Short iron slows the repair of units whose template costs iron. The server asks the owner's
    // proxy, while a player's world has the factor in its national data. A rate of 5 with a factor
    // of 0.5 becomes 2.5; if no source is found the rate stays as it is.
    if (best > 0.0f && m_nOwner > 0 && m_pTemplate && m_pTemplate->m_fIronCost > 0.0f && m_pWorld) {
        if (m_pWorld->IsServerWorld()) {
            if (CWorldDescPlayerProxy* proxy = GetWorldServices().GetPlayerProxy(m_nOwner))
                best *= proxy->GetIronSupplyFactor();
        } else if (auto* player = dynamic_cast<CWorldDescPlayer*>(m_pWorld)) {
            best *= player->GetNationalData().m_fIronProductionFactor;
        }
    }
    return best;
}

void CUnit::RepairTic(float time) {
    const int maxHp = GetMaxHitPoints();
    if (!m_bRepairing) {
        if (m_nHitPoints < maxHp && CanBeRepairedHere()) {
            m_bRepairing = true;
            // Starting the clock now means the first point comes after a full wait, not in the tic
            // in which repair begins.
            m_tLastRepair = time;
        }
        if (!m_bRepairing) return;
    }
    const float rate = GetRepairRate();
    if (m_nHitPoints < maxHp && rate > 0.0f) {
        // One point is due every 0.99 / rate: at rate 2 that is 0.495. Being slightly under the
        // full interval, it lets a tic that falls a hair short still count. The rate test above
        // also keeps this from dividing by 0.
        if (time < m_tLastRepair + 0.99f / rate) return;
        m_tLastRepair = time;
        m_fLastOrderTime = time;
        // Player worlds keep the repair timing in step but do not add hit points; those are the
        // server's to change.
        if (!IsServerSide()) return;
        CWorldDescPlayerProxy* proxy = GetWorldServices().GetPlayerProxy(m_nOwner);
        // The iron for one hit point: a template costing 50 with 100 maximum hit points needs 0.5.
        const float perPoint = m_pTemplate ? m_pTemplate->m_fIronCost / static_cast<float>(maxHp) : 0.0f;
        // The store must hold more than one point's iron, not just equal it. When it does not, the
        // interval has still been used up, because m_tLastRepair was set above.
        if (proxy && proxy->GetStore(L"Iron") > perPoint) Repair(1);
        return;
    }
    // Reached when the unit is whole or nothing repairs it at present. If the second changes, a
    // later tic starts again with a fresh interval.
    m_bRepairing = false;
}

// Resource rates

float CUnit::GetConsumptionOver(const CString& good, float dt) const {
    return IsRemoved() ? 0.0f : GetConsumption(good) * dt;
}

float CUnit::GetMoneyRate(float dt) const {
    // Rates are changes to the owner's stock over dt, so use comes out negative. Order flow and
    // standing consumption are both subtracted.
    return IsRemoved() ? 0.0f : -GetOrderMoneyFlow(dt) - GetConsumption(qel::MoneyGood()) * dt;
}

// The iron a damaged unit's repair uses over dt where it stands.
static float RepairIron(const CUnit& unit, const CUnitTemplate* t, int hitPoints, float dt) {
    // A whole unit, or one standing where nothing repairs its class, uses no repair iron.
    if (!t || hitPoints >= unit.GetMaxHitPoints() || !unit.CanBeRepairedHere()) return 0.0f;
    // Iron per point times points repaired: a cost of 50 over 100 hit points is 0.5, and rate 2
    // over 3 time units is 6 points, giving 3.
    return t->m_fIronCost / static_cast<float>(unit.GetMaxHitPoints()) * (unit.GetRepairRate() * dt);
}

float CUnit::GetIronRate(float dt) const {
    if (IsRemoved()) return 0.0f;
    return -GetOrderIronFlow(dt) - RepairIron(*this, m_pTemplate, m_nHitPoints, dt) - GetConsumption(qel::IronGood()) * dt;
}

float CUnit::GetOilRate(float dt) const {
    return IsRemoved() ? 0.0f : -GetOrderOilFlow(dt) - GetConsumption(qel::OilGood()) * dt;
}

float CUnit::GetFoodRate(float dt) const {
    return IsRemoved() ? 0.0f : -GetOrderFoodFlow(dt) - GetConsumption(qel::FoodGood()) * dt;
}

float CUnit::GetRateOfGood(const CString& good, float span) const {
    if (IsRemoved() || !m_pTemplate) return 0.0f;
    // Unlike GetIronRate and its siblings this leaves out order flow, so it shows only standing
    // consumption and, for iron, repair.
    float rate = -m_pTemplate->GetConsumption(good) * span;
    if (good == L"Iron") rate -= RepairIron(*this, m_pTemplate, m_nHitPoints, span);
    return rate;
}

float CUnit::GetGrossFoodRate(float span) const {
    // The same two amounts as GetFoodRate with the opposite sign: food used comes out positive.
    return IsRemoved() ? 0.0f : GetOrderFoodFlow(span) + GetConsumption(qel::FoodGood()) * span;
}

float CUnit::GetConsumptionRate(const CString& resource, float dt) const {
    // Only these four names are known; any other resource gives 0 even if the template consumes
    // it.
    if (resource == L"Money") return GetMoneyRate(dt);
    if (resource == L"Iron") return GetIronRate(dt);
    if (resource == L"Oil") return GetOilRate(dt);
    if (resource == L"Food") return GetFoodRate(dt);
    return 0.0f;
}

// Held by an enemy

void CUnit::DieIfInEnemyContainer() {
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
        // Relation 1 marks an enemy. One enemy holder anywhere up the chain is enough, and the
        // walk stops there so that Die is called once.
        if (c->GetRelationToPlayer(m_nOwner) == 1) {
            Die(3);
            return;
        }
    }
}

// Combat answers

const CAttackVs* CUnit::GetAttackVsCombatType(const CPoiObject& target, bool landed) const {
    if (!m_pTemplate) return nullptr;
    // Only unit against unit has such a record. Null means no answer: the target is no unit, or
    // one side has no template, or the template found none.
    const CUnit* unit = target.AsUnit();
    if (!unit || !unit->m_pTemplate) return nullptr;
    return m_pTemplate->GetAttackVsTarget(enumPoiUnit, unit->m_pTemplate, landed);
}

float CUnit::GetUpkeepValue() const { return m_pTemplate ? m_pTemplate->GetQuickCombatValue() : 0.0f; }

const CAttackVs* CUnit::GetAttackVsInstallations() const {
    return m_pTemplate ? &m_pTemplate->GetCitResFortAttack() : nullptr;
}

float CUnit::GetAttackRangeVs(CPoiObject& object, bool landed) {
    if (object.GetKind() == enumPoiUnit) {
        const CAttackVs* record = GetAttackVsCombatType(object, landed);
        return record ? record->GetEffectiveRange() : 0.0f;
    }
    if (object.GetKind() == enumPoiUnitGroup) {
        float best = 0.0f;
        std::vector<CPoiObject*> units;
        object.GetCarriedUnits(units);
        // Against a group the range is that of the best matchup among its units, so an empty group
        // gives 0. Anything that is neither unit nor group falls to the installation attack below.
        for (CPoiObject* u : units) best = std::max(best, GetAttackRangeVs(*u, landed));
        return best;
    }
    return m_pTemplate ? m_pTemplate->GetCitResFortAttack().GetEffectiveRange() : 0.0f;
}

float CUnit::GetRangeAgainst(CPoiObject& object) {
    if (!m_pTemplate) return 0.0f;
    if (object.GetKind() == enumPoiUnit) {
        // A unit carried by another unit cannot be seen by itself, so its range is 0; its carrier
        // is judged instead.
        if (object.GetContainingUnit()) return 0.0f;
        return RangeByTags(*m_pTemplate, [&](const CString& tag) { return object.CanUseTag(tag); });
    }
    if (object.GetKind() == enumPoiUnitGroup) {
        float best = 0.0f;
        // A group is seen as far as its most visible member.
        for (CPoiObject* carried : object.GetCarried()) best = std::max(best, GetRangeAgainst(*carried));
        return best;
    }
    return m_pTemplate->m_fView;
}

int CUnit::GetSightClass(const CUnitTemplate*& unitTemplate) const {
    // Together with RangeOfTemplateAgainst this gives the answer of GetRangeAgainst from a class
    // and a template, without going back to the target. The two ways must be kept in agreement.
    unitTemplate = m_pTemplate;
    // The value -1 matches none of the sight classes, so RangeOfTemplateAgainst falls to its
    // default, the plain view range.
    if (m_nKind != enumPoiUnit) return -1;
    // Nearly every unit has no carrier: nothing to look through (asked of
    // every unit each tic).
    if (GetContainerId() <= 0) return kSightUnit;
    // One walk up the carriers: carried by a unit anywhere up the chain, else
    // inside where a city, airfield, fortification or site holds it.
    bool inside = false;
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
        const int kind = c->GetKind();
        if (kind == enumPoiUnit) return kSightCarried;
        // The test relies on the kinds from city to resource source being adjacent in the enum.
        // The walk goes on after a hit, because a carrying unit further out still takes
        // precedence.
        inside = inside || (kind >= enumPoiCity && kind <= enumPoiResourceSource);
    }
    return inside ? kSightUnitInside : kSightUnit;
}

float CUnit::RangeOfTemplateAgainst(const CUnitTemplate& viewer, int sightClass, const CUnitTemplate* target) {
    switch (sightClass) {
        case kSightCarried:
            return 0.0f;
        case kSightUnit:
        case kSightUnitInside:
            return RangeByTags(viewer, [&](const CString& tag) {
                // Conditional tags stop counting for a unit inside an installation, so such a
                // target may be visible only at a shorter or the plain range.
                return TemplateCanUseTag(target, tag, sightClass == kSightUnitInside);
            });
        default:
            return viewer.m_fView;
    }
}

float CUnit::GetSightReach() const {
    if (!m_pTemplate) return 0.0f;
    // The largest value RangeByTags could return for this viewer, whatever the target. It is an
    // upper bound, so a target beyond it needs no tag check.
    float best = m_pTemplate->m_fView;
    for (const CViewRange& range : m_pTemplate->GetSpecialViewRanges()) best = std::max(best, range.m_fRange);
    if (const CUnitset* unitset = m_pTemplate->GetUnitset())
        for (const CViewRange& range : unitset->GetUnitDefaultViewRanges()) best = std::max(best, range.m_fRange);
    return best;
}

bool CUnit::ReadAsViewer(CPoiObjectViewer& member, float& range, CPoiObject*& seer) {
    // As the general reading does, with the calls bound to this class (no
    // class derives from it).
    if (m_nOwner == 0 || m_bRemoved) return false;
    range = CUnit::GetViewRange();
    const SMapPoint at = CUnit::GetMapPosition();
    member.m_fX = at.x;
    member.m_fY = at.y;
    member.m_pPoi = this;
    member.m_fReach = CUnit::GetSightReach();
    member.m_nOwner = m_nOwner;
    member.m_pRangeTemplate = m_pTemplate;
    // A landed air unit is still entered as a viewer, but with no seer.
    seer = CUnit::IsAirUnit() && CUnit::IsLanded() ? nullptr : this;
    return true;
}

float CUnit::GetMaxRange() const {
    if (!m_pTemplate) return 0.0f;
    // Covers sight, the listed attacks and the installation attack alike, so it can exceed the
    // longest attack range when view is the largest.
    float best = m_pTemplate->m_fView;
    for (const auto& a : m_pTemplate->GetAttacks()) best = std::max(best, a->m_fRange);
    return std::max(best, m_pTemplate->GetCitResFortAttack().m_fRange);
}

float CUnit::GetLongestAttackRange() const {
    if (!m_pTemplate) return 0.0f;
    float best = 0.0f;
    for (const auto& a : m_pTemplate->GetAttacks()) best = std::max(best, a->m_fRange);
    return best;
}

bool CUnit::IsBlocking() const { return m_pTemplate && m_pTemplate->GetCombatTypeBlock(); }

bool CUnit::CanTarget(CPoiObject& object) {
    if (!m_pTemplate) return false;
    // Objects with a rules view are judged by it; others, by their kind alone.
    return WithRulesView(object, [&](const IPoiRulesView* view) { return m_pTemplate->CanAttackPoi(view); });
}

bool CUnit::CanAttackUnits() const {
    // Only air units get past this test. HasAttackRecords asks the same of the records without
    // regard to class.
    if (!IsAirUnit() || !m_pTemplate) return false;
    const auto& attacks = m_pTemplate->GetAttacks();
    return std::any_of(attacks.begin(), attacks.end(), [](const auto& a) { return IsUsableAttack(*a); });
}

bool CUnit::CanAttackObject(CPoiObject& object) {
    if (!IsAirUnit() || !m_pTemplate) return false;
    if (object.GetKind() == enumPoiUnitGroup) {
        std::vector<CPoiObject*> units;
        object.GetCarriedUnits(units);
        // One unit in the group that can be attacked is enough.
        return std::any_of(units.begin(), units.end(), [&](CPoiObject* u) { return CanAttackObject(*u); });
    }
    // For a unit the existence of a record decides, chosen by whether the target is landed; its
    // damage and hit chance are not weighed here.
    if (object.GetKind() == enumPoiUnit) return GetAttackVsCombatType(object, object.IsLanded()) != nullptr;
    const int kind = object.GetKind();
    // Like the test in GetSightClass, this needs the installation kinds to stay adjacent in the
    // enum.
    return kind >= enumPoiCity && kind <= enumPoiResourceSource;
}

bool CUnit::CanDamageCities() const { return m_pTemplate && m_pTemplate->CanDamageCities(); }

bool CUnit::HasAttackRecords() const {
    if (!m_pTemplate) return false;
    const auto& attacks = m_pTemplate->GetAttacks();
    return std::any_of(attacks.begin(), attacks.end(), [](const auto& a) { return IsUsableAttack(*a); });
}

bool CUnit::HasRangedAttack() const {
    if (!m_pTemplate) return false;
    const auto& attacks = m_pTemplate->GetAttacks();
    return std::any_of(attacks.begin(), attacks.end(),
                       [](const auto& a) { return IsUsableAttack(*a) && a->m_fRange > 0.0f; });
}

bool CUnit::IsOffensive() const {
    if (!m_pTemplate) return false;
    // Taking or damaging cities is enough on its own; otherwise any record that can hit counts,
    // and its damage is not looked at, unlike in IsUsableAttack.
    if (CanDamageCities() || m_pTemplate->m_bCanCaptureCities) return true;
    const auto& attacks = m_pTemplate->GetAttacks();
    return std::any_of(attacks.begin(), attacks.end(),
                       [](const auto& a) { return a->m_bAlwaysHits || a->m_fToHit > 0.0f; });
}

float CUnit::GetInstallationAttackRange() const {
    return m_pTemplate ? m_pTemplate->GetCitResFortAttack().m_fRange : 0.0f;
}

float CUnit::GetEntrenchedDefense() const { return m_pTemplate ? m_pTemplate->GetEntrenchedDefense() : 0.0f; }
float CUnit::GetDefenseLOD() const { return m_pTemplate ? m_pTemplate->m_fDefenseLOD : 0.0f; }

// The number serves twice: pasted into the method's name and passed as the terrain kind, so entry
// 3 defines GetDefenseOnTerrain3 and asks the template for kind 3.
#define QEL_UNIT_TERRAIN_DEFENSE(kind) \
    float CUnit::GetDefenseOnTerrain##kind() const { return m_pTemplate ? m_pTemplate->GetDefenseOnTerrain(kind) : 0.0f; }
QEL_UNIT_TERRAIN_DEFENSE(3)
QEL_UNIT_TERRAIN_DEFENSE(4)
QEL_UNIT_TERRAIN_DEFENSE(6)
QEL_UNIT_TERRAIN_DEFENSE(9)
QEL_UNIT_TERRAIN_DEFENSE(8)
#undef QEL_UNIT_TERRAIN_DEFENSE

float CUnit::GetDefaultDefense() const { return m_pTemplate ? m_pTemplate->GetDefaultTerrainDefense() : 0.0f; }

float CUnit::GetDefenseMultiplier() const {
    if (!m_pTemplate) return 0.0f;
    // Air and sea units ignore the terrain below; what matters is whether they are landed.
    if (!IsGroundUnit()) return IsLanded() ? GetDefenseLOD() : GetDefaultDefense();
    // A moving ground unit is rated as on kind 5 wherever it is, so it gets nothing from the
    // terrain it crosses.
    const int kind = IsMoving() ? 5 : GetTerrainKindHere();
    float value = m_pTemplate->GetDefenseOnTerrain(kind);
    // The bonuses are added, not multiplied: 1.5 for terrain, 0.5 for entrenchment and 1 for a
    // fortification give 3.
    if (IsEntrenched()) value += GetEntrenchedDefense();
    if (IsInFortification()) value += 1.0f;
    return value;
}

// IsGroundUnit is true only with a template, so it must stay in front of the pointer's use.
// HasTerrainBonus and CanEntrench rely on the same order.
bool CUnit::HasDefenseBonus() const { return IsGroundUnit() && m_pTemplate->GetDefenseMultiplier(8) > 1.0f; }

bool CUnit::HasTerrainBonus() const {
    if (!IsGroundUnit() || !m_pTemplate->GetUnitset()) return false;
    const CCombatUnitType* type = m_pTemplate->GetUnitset()->FindCombatUnitTypeById(m_pTemplate->GetCombatTypeId());
    return type && type->GetFort() > 1.0f;
}

bool CUnit::CanEntrench() const {
    return IsGroundUnit() && m_pTemplate->m_bCanEntrench && m_pTemplate->GetEntrenchedMultiplier() > 0.0f;
}

int CUnit::GetLandedCombatType() const {
    if (!m_pTemplate) return 0;
    const int landed = m_pTemplate->GetLandedCombatTypeId();
    // A landed type of 0 or less means the template names none, and the usual combat type stands
    // in.
    return landed > 0 ? landed : m_pTemplate->GetCombatTypeId();
}

int CUnit::GetEffectiveCombatType() const {
    if (!m_pTemplate) return 0;
    return IsLanded() ? GetLandedCombatType() : m_pTemplate->GetCombatTypeId();
}

float CUnit::GetTransportValue() const {
    // The square root makes capacity weigh more than speed. An air unit with speed 40 and room for
    // 4 gives sqrt(4) * 4 = 8, and doubling its speed does not double that. Sea units use terrain
    // kind 1, where damage lowers the speed.
    if (IsAirUnit()) return std::sqrt(GetSpeedOnTerrain(10) / 10.0f) * static_cast<float>(GetLandUnitCapacity());
    if (IsSeaUnit()) return std::sqrt(GetSpeedOnTerrain(1) / 10.0f) * static_cast<float>(GetLandUnitCapacity());
    return 0.0f;
}

std::vector<std::pair<CString, float>> CUnit::GetAttackValueList() const {
    std::vector<std::pair<CString, float>> out;
    if (!m_pTemplate) return out;
    // This part is common to all targets. A defense of 1.5 with 10 hit points is 15; an attack
    // with damage 4 and hit chance 0.5 then scores 30.
    const float base = GetDefaultDefense() * static_cast<float>(m_nHitPoints);
    for (const auto& a : m_pTemplate->GetAttacks())
        out.emplace_back(a->GetTargetTypeName(), base * static_cast<float>(a->m_iDamage) * a->m_fToHit);
    return out;
}

// Experience

int CUnit::GetExperienceLevel() const {
    const CUnitset* unitset = m_pTemplate ? m_pTemplate->GetUnitset() : nullptr;
    // Rules without experience levels put all units on level 0, whatever experience they have
    // gathered.
    if (!unitset || !unitset->HasExperienceLevels()) return 0;
    return unitset->GetExperienceLevel(m_fExperience);
}

CString CUnit::GetExperienceLevelName() const {
    const CUnitset* unitset = m_pTemplate ? m_pTemplate->GetUnitset() : nullptr;
    return unitset ? unitset->GetExperienceLevelName(GetExperienceLevel()) : CString();
}

float CUnit::GetExperienceMultiplier() const {
    const CUnitset* unitset = m_pTemplate ? m_pTemplate->GetUnitset() : nullptr;
    // Without a unitset the factor is 1, which leaves a product unchanged.
    return unitset ? unitset->GetExperienceMultiplierByLevel(GetExperienceLevel()) : 1.0f;
}

// Upgrading

bool CUnit::CanUpgrade() const {
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    const CPlayer* player = settings ? settings->FindPlayer(m_nOwner) : nullptr;
    // A player is found only through a world with settings, so past this line m_pWorld is known to
    // be set.
    if (!player || !m_pTemplate) return false;
    const CUnitTemplate* examined = m_pTemplate;
    float replay = 0.0f;
    if (m_pWorld->IsPlayerWorld() && GetObjectServices().GetReplayTime(replay)) {
        // In a replay the unit is judged by the template the local player's observer has recorded,
        // and by the present one only if none is recorded.
        if (CPoiObserver* own = GetObserver(m_pWorld->GetOwnPlayer()))
            if (const CUnitTemplate* seen = own->GetState().GetTemplate()) examined = seen;
    }
    const CString subset = player->GetUnitsubset();
    const CString name = examined->GetUpgradeTemplateName(subset);
    const CUnitset* unitset = examined->GetUnitset();
    // The next template must be named, exist in the unitset and be allowed for the player's
    // subset; a template that ends its line has an empty name.
    return !name.IsEmpty() && unitset && unitset->FindUnitTemplate(name) &&
           unitset->IsUnitTemplateAllowedForUnitsubset(subset, name);
}

void CUnit::OrderUpgrade(bool ctrlHeld) {
    if (!IsOwnedByLocalPlayer() || !CanUpgrade()) return;
    // With ctrl the upgrade is added behind the present orders, at the place where they end.
    // Without it the unit must already be inside the city or airfield.
    CPoiObject* place = ctrlHeld ? GetFinalDestinationObject() : GetOutermostContainer();
    if (!place || (place->GetKind() != enumPoiCity && place->GetKind() != enumPoiAirfield) ||
        place->GetRelationToPlayer(m_nOwner) <= 2)
        return;
    // Orders are cleared only after all checks have passed, so a refused request leaves them as
    // they were.
    if (!ctrlHeld) ClearOrders();
    CUnitOrder* order = NewOrder();
    order->SetTypeUpgrade(place->GetId());
    AddOrder(order);
}

void CUnit::RecordUpgrade(const CString& templateName) {
    auto* event = new CGameEventUpgrade;
    event->m_fTime = m_pWorld ? m_pWorld->GetCurrentTime() : 0.0f;
    event->m_strTemplateName = templateName;
    const CGameEventRef ref(event);
    AddEvent(ref, -1);
    // The event that was just recorded is also the one applied, so the unit changes in the same
    // way as the record says.
    ApplyGameEvent(true, *event);
}

void CUnit::ApplyUpgrade(const CString& templateName) {
    // Naming the template the unit already has does nothing, so a repeated upgrade does not add
    // hit points twice.
    if (!m_pTemplate || m_pTemplate->GetInternalName() == templateName) return;
    const CUnitTemplate* next = GetObjectServices().FindUnitTemplate(templateName);
    if (!next) return;
    // Must come before the template is swapped, since it needs both maxima. Damage carries over:
    // 60 of 100 becomes 110 of 150, still 40 short.
    m_nHitPoints += next->m_iMaxHP - m_pTemplate->m_iMaxHP;
    m_pTemplate = next;
}

// Description

CString CUnit::GetDescription() const {
    CString text;
    text.Format(L"%s (%d/%d)", GetTemplateExternalName(), m_nHitPoints, GetMaxHitPoints());
    // A unit with its own name reads like "Name", Type (60/100); others show just the type and hit
    // points.
    if (!m_strName.IsEmpty()) text = L"\"" + m_strName + L"\", " + text;
    if (m_bBuildingAirfield) {
        CString line;
        line.Format(GetLanguageText(1450, L"\n   Building Airfield (Complete on turn %1.1f)"),
                    static_cast<double>(m_fAirfieldCompletionTurn));
        text += line;
    }
    return text;
}

// Records

void CUnit::FillServerToPlayerFlat(CUnit_ServerToPlayerFlat& flat, int player, int detail) const {
    // The values go in unmasked. Hiding them from a foreign viewer happens later, when the record
    // is serialized.
    flat.m_strName = m_strName;
    flat.m_fExperience = m_fExperience;
    flat.m_fDistanceFlown = m_fDistanceFlown;
    flat.m_fCargoValue = m_fCargoValue;
    flat.m_strTemplateName = GetTemplateName();
    flat.m_fUpgradeProgress = m_fUpgradeProgress;
    CPoiMobile::FillServerToPlayerFlat(flat, player, detail);
}

void CUnit::ApplyServerToPlayerFlat(const CUnit_ServerToPlayerFlat& flat) {
    m_strName = flat.m_strName;
    m_fExperience = flat.m_fExperience;
    m_fDistanceFlown = flat.m_fDistanceFlown;
    m_fCargoValue = flat.m_fCargoValue;
    // The record's template name is used only for a unit that has none yet. A template already set
    // is kept even if the record names another.
    if (!m_pTemplate) SetTemplateByName(flat.m_strTemplateName);
    m_fUpgradeProgress = flat.m_fUpgradeProgress;
    ReadFlat(flat);
}

void CUnit::FillPlayerToServerFlat(CUnit_PlayerToServerFlat& flat) const {
    flat.m_strName = m_strName;
    CPoiMobile::FillPlayerToServerFlat(flat);
}

void CUnit::ApplyPlayerToServerFlat(const CUnit_PlayerToServerFlat& flat) {
    m_strName = flat.m_strName;
    CPoiMobile::ApplyPlayerToServerFlat(flat);
}

bool CUnit::ApplyRecord(const CBaseObject_Flat& flat) {
    if (const auto* server = dynamic_cast<const CUnit_ServerToPlayerFlat*>(&flat)) {
        // No unit without a template: a record naming one the rules lack is refused.
        if (!m_pTemplate && !GetObjectServices().FindUnitTemplate(server->m_strTemplateName)) return false;
        ApplyServerToPlayerFlat(*server);
        return true;
    }
    if (const auto* player = dynamic_cast<const CUnit_PlayerToServerFlat*>(&flat)) {
        ApplyPlayerToServerFlat(*player);
        return true;
    }
    // A record of some other object's type is not applied, and the caller learns so from the
    // result.
    return false;
}

std::unique_ptr<CBaseObject_Flat> CUnit::MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const {
    // Players report only their own units. On null, listClass is left as it was.
    if (m_nOwner != ownPlayer) return nullptr;
    auto flat = std::make_unique<CUnit_PlayerToServerFlat>();
    FillPlayerToServerFlat(*flat);
    listClass = EObjectClass::Unit;
    return flat;
}

std::unique_ptr<CBaseObject_Flat> CUnit::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    // There is no owner check here, unlike in the player's direction; the detail level governs
    // what the record reveals.
    auto flat = std::make_unique<CUnit_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::Unit;
    return flat;
}

// An update is due while a range-limited flier has distance on its count or an upgrade is under
// way. The call clears nothing, so the answer stays true until those values return to 0.
bool CUnit::TakeOwnerUpdateDue() { return (HasMovementLimit() && m_fDistanceFlown > 0.0f) || m_fUpgradeProgress > 0.0f; }

void CUnit::StartPendingAnimation(float time, CPoiObject* opponent) {
    // An animation still running is left to finish; the new one is dropped, not queued.
    if (m_tAttackAnimationEnd <= time) ShowAttackAnimation(*this, opponent, time);
}

void CUnit::ShowDescriptionDialog() { GetObjectDialogs().OpenUnitDialog(*this); }

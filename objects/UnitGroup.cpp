/*
 * Lets a set of carried objects act as one mobile: questions about the whole go to the members,
 * and the answers are joined as "one says yes", "all say yes", the largest, the smallest or the
 * sum. Results are worked out afresh from the carried list on each call, so they follow a change
 * of members at once. Picture and default rotation come from one lead unit, the costliest that is
 * not removed. The group's own few fields travel through the save and the two flat records, each
 * time followed by the CPoiMobile part, and reading must keep the order of writing.
 */
#include "objects/UnitGroup.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

// Must stay above 99: Deserialize takes a first number of 99 or less for a display mode, not for a
// version.
constexpr int kUnitGroupSaveVersion = 101;
constexpr int kUnitGroupServerFlatVersion = 1;
constexpr int kUnitGroupPlayerFlatVersion = 2;
// Where Smallest starts its search, and therefore what it returns for an empty list.
constexpr float kNoLimit = 1000000.0f;

}  // namespace

// Flat records

void CUnitGroup_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("X8");
    stream.WriteInt32(kUnitGroupServerFlatVersion);
    stream.WriteInt32(m_nFormerContainer);
    CPoiMobile_ServerToPlayerFlat::Serialize(stream);
}

// The tag and the version are read just to move past them; both values are dropped. Skipping
// either read would shift the fields that follow.
void CUnitGroup_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetInt32();
    m_nFormerContainer = stream.GetInt32();
    CPoiMobile_ServerToPlayerFlat::Deserialize(stream);
}

void CUnitGroup_PlayerToServerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("X9");
    stream.WriteInt32(kUnitGroupPlayerFlatVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteInt32(m_nFormerContainer);
    stream.WriteInt32(m_nContainer);
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
    CPoiMobile_PlayerToServerFlat::Serialize(stream);
}

void CUnitGroup_PlayerToServerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    // The flag is true for records of version 1 or less and false for the version 2 written now,
    // so ReadName learns how old the stored name is.
    m_strName = qel::save::ReadName(stream, version <= 1);
    m_nFormerContainer = stream.GetInt32();
    m_nContainer = stream.GetInt32();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    CPoiMobile_PlayerToServerFlat::Deserialize(stream);
}

// Construction and saving

CUnitGroup::CUnitGroup() { m_nKind = enumPoiUnitGroup; }

CUnitGroup::~CUnitGroup() = default;

void CUnitGroup::Serialize(CByteStream& stream) const {
    stream.WriteTag("Y6");
    stream.WriteInt32(kUnitGroupSaveVersion);
    stream.WriteInt32(m_nDisplayMode);
    stream.WriteUnicodeString(m_strName);
    CPoiMobile::Serialize(stream);
}

void CUnitGroup::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int first = stream.GetInt32();
    // From version 100 on, a version number comes before the display mode. A stream starting 101,
    // 2 is version 101 with mode 2; one starting with 2 has no version and no name, and the 2 is
    // itself the mode.
    if (first > 99) {
        m_nDisplayMode = stream.GetInt32();
        m_strName = qel::save::ReadName(stream, first == 100);
    } else {
        // Old saves carry only the display mode.
        m_nDisplayMode = first;
    }
    // A number outside the known modes falls back to showing all, so later code can rely on a
    // valid value whichever branch read it.
    if (m_nDisplayMode < enumCollapse || m_nDisplayMode > enumShowAll) m_nDisplayMode = enumShowAll;
    CPoiMobile::Deserialize(stream);
}

void CUnitGroup::CollectMemberIds(std::vector<int>& ids) const {
    for (CPoiObject* member : GetCarried()) ids.push_back(member->GetId());
}

// The container is noted before the base call, while GetContainerId can still be asked for it. The
// test uses CPoi::IsRemoved, the group's own flag, because CUnitGroup::IsRemoved is already true
// once the members are gone and the container would then go unrecorded. A repeated removal leaves
// the noted id alone.
void CUnitGroup::SetRemoved(bool removed) {
    if (removed && !CPoi::IsRemoved() && GetContainerId() != 0) m_nFormerContainer = GetContainerId();
    CPoiMobile::SetRemoved(removed);
}

// Members

std::vector<CPoiMobile*> CUnitGroup::GetMobileMembers() const {
    std::vector<CPoiMobile*> out;
    for (CPoiObject* member : GetCarried())
        if (auto* mobile = dynamic_cast<CPoiMobile*>(member)) out.push_back(mobile);
    return out;
}

namespace {

// False for an empty list. The pointers are dereferenced untested, here and in the helpers below,
// so the list must hold no nulls.
template <class Range, class F>
bool Any(const Range& members, F f) {
    return std::any_of(members.begin(), members.end(), [&](auto* m) { return f(*m); });
}

// True for an empty list. Callers for which an empty group must not pass have to test for that
// themselves.
template <class Range, class F>
bool All(const Range& members, F f) {
    return std::all_of(members.begin(), members.end(), [&](auto* m) { return f(*m); });
}

// The start value is also the floor: with the default 0, answers of -1 and -5 give 0, as does an
// empty list.
template <class Range, class F>
float Largest(const Range& members, F f, float start = 0.0f) {
    float best = start;
    for (auto* m : members) best = std::max(best, static_cast<float>(f(*m)));
    return best;
}

// The start value is also the ceiling, so an empty list gives kNoLimit rather than 0. Callers that
// multiply the result should rule out the empty case first.
template <class Range, class F>
float Smallest(const Range& members, F f, float start = kNoLimit) {
    float best = start;
    for (auto* m : members) best = std::min(best, static_cast<float>(f(*m)));
    return best;
}

template <class Range, class F>
float Sum(const Range& members, F f) {
    float total = 0.0f;
    for (auto* m : members) total += static_cast<float>(f(*m));
    return total;
}

}  // namespace

// Searches nested groups too, each offering its own lead as candidate; the depth limit ends the
// recursion should containers be nested too deeply. Removed members are passed over. With costs
// 30, 50 and 50 the second member leads, since a later one must cost strictly more.
CUnit* CUnitGroup::FindLeadUnit(int depth) const {
    if (depth > kMaxContainerDepth) return nullptr;
    CUnit* lead = nullptr;
    float best = 0.0f;
    for (size_t i = 0; i < CountCarriedEntries(); ++i) {
        CPoiObject* member = GetCarriedEntry(i);
        // An entry of the carried list can be null, so the index loop has to test it.
        if (!member) continue;
        CUnit* candidate = nullptr;
        if (auto* group = dynamic_cast<CUnitGroup*>(member)) {
            if (!group->IsRemoved()) candidate = group->FindLeadUnit(depth + 1);
        } else if (auto* unit = dynamic_cast<CUnit*>(member)) {
            if (!unit->IsRemoved()) candidate = unit;
        }
        if (!candidate) continue;
        const CUnitTemplate* t = candidate->GetTemplate();
        const float cost = t ? static_cast<float>(t->m_iProductionCost) : 0.0f;
        // The first candidate is taken whatever its cost, so units without a template or with cost
        // 0 can still lead.
        if (!lead || cost > best) {
            lead = candidate;
            best = cost;
        }
    }
    return lead;
}

// The highest key among the members, and at least 0, so one member that wants a high key lifts the
// whole group.
int CUnitGroup::GetWantedDrawKey() const {
    int key = 0;
    for (CPoiObject* member : GetCarried()) key = std::max(key, member->GetWantedDrawKey());
    return key;
}

// Null when the group counts as removed, which includes having no members. The picture and
// rotation methods below test for it.
CUnit* CUnitGroup::GetLeadUnit() const { return IsRemoved() ? nullptr : FindLeadUnit(0); }

// Answers of CPoi and CPoiObject

CString CUnitGroup::GetName() const {
    // The substitute text is not stored in m_strName. Saves and records therefore carry the empty
    // name, and each reader shows the word in its own language.
    return m_strName.IsEmpty() ? CString(GetLanguageText(1081, L"Group")) : m_strName;
}

bool CUnitGroup::CanMembersContain(CPoi& object) {
    std::vector<CPoiObject*> units;
    GetCarriedUnits(units);
    return Any(units, [&](CPoiObject& u) { return u.CanBeEnteredBy(object); });
}

// Applies the rules of CanContain to a template, before there is a unit to ask. A change to one
// belongs in the other as well.
bool CUnitGroup::CanContainTemplate(const CUnitTemplate& t) {
    if (IsGroundUnit() && t.IsLandUnit()) return true;
    if (IsSeaUnit() && t.IsWaterUnit()) return true;
    return IsAirUnit() && t.IsAirUnit() && !t.m_bIsABallisticMissile && !t.m_bLaunchesIntoSpace;
}

// An empty group passes all three kind tests, so its first member may be ground, sea or air; after
// that the members present decide. The group refuses itself, and an air group refuses ballistic
// missiles and craft that launch into space.
bool CUnitGroup::CanContain(CPoi& object) {
    auto* mobile = dynamic_cast<CPoiMobile*>(&object);
    if (!mobile || mobile == this) return false;
    if (IsGroundUnit() && mobile->IsGroundUnit()) return true;
    if (IsSeaUnit() && mobile->IsSeaUnit()) return true;
    return IsAirUnit() && mobile->IsAirUnit() && !mobile->IsBallisticMissile() && !mobile->LaunchesIntoSpace();
}

bool CUnitGroup::CanReceive(CPoi& object) {
    return Any(GetMobileMembers(), [&](CPoiMobile& m) { return m.CanReceive(object); });
}

bool CUnitGroup::CanRelease(CPoi& object) {
    return Any(GetMobileMembers(), [&](CPoiMobile& m) { return m.CanRelease(object); });
}

// A group counts as removed by its own flag or when no member is left that is not removed, so an
// empty group is removed without the flag being set.
bool CUnitGroup::IsRemoved() const {
    if (CPoi::IsRemoved()) return true;
    // Asked several times a frame of every group drawn: no list made.
    for (size_t i = 0; i < CountCarriedEntries(); ++i)
        if (const CPoiObject* member = GetCarriedEntry(i); member && !member->IsRemoved()) return false;
    return true;
}

const CMaskedBitmap* CUnitGroup::GetImage() const {
    const CUnit* lead = GetLeadUnit();
    return lead ? lead->GetImage() : nullptr;
}

const CMaskedBitmap* CUnitGroup::GetSmallImage() const {
    const CUnit* lead = GetLeadUnit();
    return lead ? lead->GetSmallImage() : nullptr;
}

// A group inside a container is drawn only while selected; a free one is drawn if it is the local
// player's or is shown. IsRemoved comes last because it may walk the members.
bool CUnitGroup::ShouldDraw() const {
    return (IsOwnedByLocalPlayer() || IsShown()) && (GetContainerId() == 0 || IsSelected()) && !IsRemoved();
}

float CUnitGroup::GetViewRange() const {
    return Largest(GetCarried(), [](CPoiObject& m) { return m.GetViewRange(); });
}

bool CUnitGroup::HasTag(const CString& tag) const {
    return Any(GetCarried(), [&](CPoiObject& m) { return m.HasTag(tag); });
}

bool CUnitGroup::CanUseTag(const CString& tag) const {
    return Any(GetCarried(), [&](CPoiObject& m) { return m.CanUseTag(tag); });
}

CString CUnitGroup::GetDescription() const {
    CString text = GetName();
    if (m_bBuildingAirfield) {
        CString line;
        line.Format(GetLanguageText(1450, L"\n   Building Airfield (Complete on turn %1.1f)"),
                    static_cast<double>(m_fAirfieldCompletionTurn));
        text += line;
    }
    return text;
}

int CUnitGroup::GetSizeInContainer() const {
    int total = 0;
    for (CPoiMobile* m : GetMobileMembers()) total += m->GetSizeInContainer();
    return total;
}

// The container decides for the group; a group standing free answers yes. CanLaunchAirUnits
// follows the same rule.
bool CUnitGroup::IsLandingPadForAirUnits() const {
    CPoiObject* container = GetContainer();
    return !container || container->IsLandingPadForAirUnits();
}

bool CUnitGroup::CanLaunchAirUnits() const {
    CPoiObject* container = GetContainer();
    return !container || container->CanLaunchAirUnits();
}

float CUnitGroup::GetRangeAgainst(CPoiObject& object) {
    return Largest(GetCarried(), [&](CPoiObject& m) { return m.GetRangeAgainst(object); });
}

float CUnitGroup::GetMaxRange() const {
    return Largest(GetCarried(), [](CPoiObject& m) { return m.GetMaxRange(); });
}

float CUnitGroup::GetLongestAttackRange() const {
    return Largest(GetCarried(), [](CPoiObject& m) { return m.GetLongestAttackRange(); });
}

bool CUnitGroup::IsBlocking() const {
    return Any(GetCarried(), [](CPoiObject& m) { return m.IsBlocking(); });
}

float CUnitGroup::GetAttackRangeVs(CPoiObject& object, bool landed) {
    return Largest(GetCarried(), [&](CPoiObject& m) { return m.GetAttackRangeVs(object, landed); });
}

// Offers the members, not the group itself, so a selection made from this list picks objects
// inside the group.
void CUnitGroup::AddSelectableObjects(std::vector<CPoiObject*>& out) {
    for (CPoiObject* member : GetCarried()) member->AddSelectableObjects(out);
}

// True for an empty group, as are IsGroundUnit and IsSeaUnit, so the three do not exclude each
// other until there is a mobile member. A mix of kinds answers no to all three. Carried objects
// that are not mobiles have no say.
bool CUnitGroup::IsAirUnit() const {
    return All(GetMobileMembers(), [](CPoiMobile& m) { return m.IsAirUnit(); });
}

bool CUnitGroup::IsGroundUnit() const {
    return All(GetMobileMembers(), [](CPoiMobile& m) { return m.IsGroundUnit(); });
}

bool CUnitGroup::IsSeaUnit() const {
    return All(GetMobileMembers(), [](CPoiMobile& m) { return m.IsSeaUnit(); });
}

bool CUnitGroup::CanTarget(CPoiObject& object) {
    return Any(GetCarried(), [&](CPoiObject& m) { return m.CanTarget(object); });
}

bool CUnitGroup::CanAttackObject(CPoiObject& object) {
    return Any(GetCarried(), [&](CPoiObject& m) { return m.CanAttackObject(object); });
}

bool CUnitGroup::CanReachTarget(CPoiObject& target, int mode) {
    return Any(GetCarried(), [&](CPoiObject& m) { return m.CanReachTarget(target, mode); });
}

// Defines a group method that says yes as soon as one carried object does; the name serves both as
// the group's method and as the question put to the member. An empty group answers no.
#define QEL_GROUP_ANY(name)                                                                 \
    bool CUnitGroup::name() const {                                                         \
        return Any(GetCarried(), [](CPoiObject& m) { return m.name(); });                    \
    }
QEL_GROUP_ANY(CanAttack)
QEL_GROUP_ANY(CanCaptureCities)
QEL_GROUP_ANY(CanCaptureResources)
QEL_GROUP_ANY(CanCaptureAirfields)
QEL_GROUP_ANY(CanDamageAirfields)
QEL_GROUP_ANY(CanDestroyAirfields)
QEL_GROUP_ANY(CanAttackUnits)
QEL_GROUP_ANY(CanDamageCities)
QEL_GROUP_ANY(HasAttackRecords)
QEL_GROUP_ANY(HasRangedAttack)
QEL_GROUP_ANY(CanBombard)
QEL_GROUP_ANY(IsOffensive)
QEL_GROUP_ANY(HasDefenseBonus)
QEL_GROUP_ANY(CanEntrench)
#undef QEL_GROUP_ANY

#define QEL_GROUP_ANY_MOBILE(name)                                                          \
    bool CUnitGroup::name() const {                                                         \
        return Any(GetMobileMembers(), [](CPoiMobile& m) { return m.name(); });              \
    }
QEL_GROUP_ANY_MOBILE(CanCarryLandUnits)
QEL_GROUP_ANY_MOBILE(CanPickUpGroundUnitsAnywhere)
QEL_GROUP_ANY_MOBILE(CanDropOffGroundUnitsAnywhere)
QEL_GROUP_ANY_MOBILE(CanLandAfterLaunch)
QEL_GROUP_ANY_MOBILE(HasMovementLimit)
QEL_GROUP_ANY_MOBILE(IsCombatUnit)
QEL_GROUP_ANY_MOBILE(IsEntrenchCapable)
QEL_GROUP_ANY_MOBILE(TracksTarget)
QEL_GROUP_ANY_MOBILE(CanBuildAirfields)
QEL_GROUP_ANY_MOBILE(IsArmed)
#undef QEL_GROUP_ANY_MOBILE

// Answers to the mobile's operations

int CUnitGroup::GetDefaultRotation() const {
    const CUnit* lead = GetLeadUnit();
    return lead ? lead->GetDefaultRotation() : 0;
}

// The sum is made in float and cut to an int, which is exact for whole numbers up to about 16
// million.
int CUnitGroup::GetLandUnitCapacity() const {
    return static_cast<int>(Sum(GetMobileMembers(), [](CPoiMobile& m) { return m.GetLandUnitCapacity(); }));
}

int CUnitGroup::GetAirUnitCapacity() const {
    return static_cast<int>(Sum(GetMobileMembers(), [](CPoiMobile& m) { return m.GetAirUnitCapacity(); }));
}

void CUnitGroup::DrawAttackRanges(int a, int b) {
    for (CPoiMobile* m : GetMobileMembers()) m->DrawAttackRanges(a, b);
}

void CUnitGroup::ResetDistanceFlown() {
    for (CPoiMobile* m : GetMobileMembers()) m->ResetDistanceFlown();
}

void CUnitGroup::CheckMovementLimit() {
    for (CPoiMobile* m : GetMobileMembers()) m->CheckMovementLimit();
}

float CUnitGroup::GetTotalProductionCost() const {
    return Sum(GetMobileMembers(), [](CPoiMobile& m) { return m.GetTotalProductionCost(); });
}

namespace {

// Distance per unit of speed: how long the member can keep going.
float Endurance(float distance, const CPoiMobile& m) {
    const float rate = m.GetMovementRate();
    return rate > 0.0f ? distance / rate : 0.0f;
}

}  // namespace

// Members fly at the group's pace, so ranges are compared as time and turned back into distance at
// the slowest member's rate. The doubling covers the way out and back, and the half undoes it.
// Ranges 300 at rate 100 and 200 at rate 50 give 6 and 8; the result is 0.5 * 8 * 50 = 200.
float CUnitGroup::GetReturnHomeRange() const {
    const auto members = GetMobileMembers();
    if (members.empty()) return 0.0f;
    const float best = Largest(members, [](CPoiMobile& m) { return Endurance(2.0f * m.GetReturnHomeRange(), m); });
    return 0.5f * best * GetMovementRate();
}

// The member that can keep going longest sets the limit. Limits 600 at rate 100 and 400 at rate 50
// give 6 and 8, so the group gets 8 * 50 = 400.
float CUnitGroup::GetMovementLimit() const {
    const auto members = GetMobileMembers();
    if (members.empty()) return 0.0f;
    return Largest(members, [](CPoiMobile& m) { return Endurance(m.GetMovementLimit(), m); }) * GetMovementRate();
}

// The member that runs out first sets this one: with the figures above, 6 * 50 = 300. Without the
// early return an empty group would multiply kNoLimit by itself.
float CUnitGroup::GetMinMovementLimit() const {
    const auto members = GetMobileMembers();
    if (members.empty()) return 0.0f;
    return Smallest(members, [](CPoiMobile& m) { return Endurance(m.GetMovementLimit(), m); }) * GetMovementRate();
}

float CUnitGroup::GetSpeedOnTerrain(int terrainKind) const {
    return Smallest(GetMobileMembers(), [&](CPoiMobile& m) { return m.GetSpeedOnTerrain(terrainKind); });
}

// The group keeps together, so the slowest member sets the pace; one member at rate 0 holds all of
// them. An empty group gets kNoLimit, so the range methods above test for members before they use
// this.
float CUnitGroup::GetMovementRate() const {
    return Smallest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetMovementRate(); });
}

float CUnitGroup::GetRoadSpeed() const {
    return Smallest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetRoadSpeed(); });
}

// Compares plain distances, without the conversion through endurance used for the movement limits.
// An empty group gets kNoLimit here but 0 from GetMaxHalfMovementLimit.
float CUnitGroup::GetMinHalfMovementLimit() const {
    return Smallest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetMinHalfMovementLimit(); });
}

float CUnitGroup::GetMaxHalfMovementLimit() const {
    return Largest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetMaxHalfMovementLimit(); });
}

float CUnitGroup::GetDistanceFlown() const {
    return Largest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetDistanceFlown(); });
}

// Copies the rates of each member that has some into the group's own field, so the last such
// member's remain. The pointer stays the group's: it is never null, and a later call can change
// what it points to.
const CMovementRates* CUnitGroup::GetMovementUnitType() const {
    for (CPoiMobile* m : GetMobileMembers())
        if (const CMovementRates* rates = m->GetMovementUnitType()) m_MovementRates = *rates;
    return &m_MovementRates;
}

// The order matters for an empty group, which passes all three tests and so gets 2. A group of
// mixed kinds gets 0.
int CUnitGroup::GetMovementClass() const {
    if (IsGroundUnit()) return 2;
    if (IsAirUnit()) return 1;
    if (IsSeaUnit()) return 3;
    return 0;
}

bool CUnitGroup::LaunchesIntoSpace() const {
    const auto members = GetMobileMembers();
    // The test for carried objects is needed because All is true for an empty list, which would
    // make an empty group a space launcher.
    return !GetCarried().empty() && All(members, [](CPoiMobile& m) { return m.LaunchesIntoSpace(); });
}

float CUnitGroup::GetSpaceLaunchDistance() const {
    return Smallest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetSpaceLaunchDistance(); });
}

// Asks every carried object, not just the mobiles: a single one that is no mobile makes the answer
// no.
bool CUnitGroup::CanMoveThroughWaypoints() const {
    return All(GetCarried(), [](CPoiObject& m) {
        auto* mobile = dynamic_cast<CPoiMobile*>(&m);
        return mobile && mobile->CanMoveThroughWaypoints();
    });
}

float CUnitGroup::GetSelfDestructBlastRadius() const {
    return Largest(GetMobileMembers(), [](CPoiMobile& m) { return m.GetSelfDestructBlastRadius(); });
}

// The fastest builder counts; times are not added up. Builders answering 5, 3 and -1 give 3,
// because negative times are passed over. The result is -1 when no member has a usable time, so
// callers must test for a negative value.
float CUnitGroup::GetTimeToBuildAirfield() const {
    const auto members = GetMobileMembers();
    if (GetCarried().empty()) return -1.0f;
    float best = 100000.0f;
    bool found = false;
    for (CPoiMobile* m : members) {
        if (!m->CanBuildAirfields()) continue;
        const float t = m->GetTimeToBuildAirfield();
        if (t >= 0.0f && t < best) {
            best = t;
            found = true;
        }
    }
    return found ? best : -1.0f;
}

// Adds up the consumption of carried units without an order of their own, at the moving or the
// standing rate. The walk up from each unit makes sure that nothing between it and this group has
// a claim on it first.
float CUnitGroup::SumIdleConsumption(const CString& resource, bool moving) const {
    std::vector<CPoiObject*> units;
    GetCarriedUnits(units);
    float total = 0.0f;
    for (CPoiObject* object : units) {
        auto* unit = dynamic_cast<CUnit*>(object);
        if (!unit || unit->GetCurrentUnitOrder()) continue;
        // Counted here only when no unit or busy mobile stands between.
        bool counts = false;
        CPoiObject* up = unit->GetContainer();
        for (int depth = 0; up && depth <= kMaxContainerDepth; ++depth, up = up->GetContainer()) {
            // Tested before the order check below, so an order of this group itself does not stop
            // the count. A unit in an idle inner group is counted; if that inner group has an
            // order, the walk ends there and the unit is left out.
            if (up == this) {
                counts = true;
                break;
            }
            auto* mobile = dynamic_cast<CPoiMobile*>(up);
            if (up->GetKind() == enumPoiUnit || (mobile && mobile->GetCurrentUnitOrder())) break;
        }
        if (counts) total += moving ? unit->GetMovingConsumption(resource) : unit->GetConsumption(resource);
    }
    return total;
}

float CUnitGroup::GetConsumption(const CString& resource) const { return SumIdleConsumption(resource, false); }

float CUnitGroup::GetMovingConsumption(const CString& resource) const { return SumIdleConsumption(resource, true); }

// Flat records

void CUnitGroup::FillServerToPlayerFlat(CUnitGroup_ServerToPlayerFlat& flat, int player, int detail) const {
    flat.m_nFormerContainer = m_nFormerContainer;
    CPoiMobile::FillServerToPlayerFlat(flat, player, detail);
}

void CUnitGroup::ApplyServerToPlayerFlat(const CUnitGroup_ServerToPlayerFlat& flat) {
    m_nFormerContainer = flat.m_nFormerContainer;
    ReadFlat(flat);
}

void CUnitGroup::FillPlayerToServerFlat(CUnitGroup_PlayerToServerFlat& flat) const {
    flat.m_nFormerContainer = m_nFormerContainer;
    flat.m_strName = m_strName;
    // The container goes as an id, 0 when there is none, since a pointer would mean nothing to the
    // receiver.
    flat.m_nContainer = GetContainerId();
    GetPosition(flat.m_fX, flat.m_fY);
    CPoiMobile::FillPlayerToServerFlat(flat);
}

void CUnitGroup::ApplyPlayerToServerFlat(const CUnitGroup_PlayerToServerFlat& flat) {
    m_nFormerContainer = flat.m_nFormerContainer;
    m_strName = flat.m_strName;
    if (m_nOwner == 0) {
        // A new group belongs to the player whose id block holds its id; the
        // world lets a player's record name only ids of the sender's own block.
        const int block = (GetId() - 1) / CWorldDesc::kPlayerIdBlock;
        if (CWorldDesc::IsIdInPlayerBlock(block, GetId())) m_nOwner = block;
    }
    CPoiMobile::ApplyPlayerToServerFlat(flat);
}

// The record's actual type picks the direction. A record of another type changes nothing and
// returns false, so the caller can tell that it was not used.
bool CUnitGroup::ApplyRecord(const CBaseObject_Flat& flat) {
    if (const auto* server = dynamic_cast<const CUnitGroup_ServerToPlayerFlat*>(&flat)) {
        ApplyServerToPlayerFlat(*server);
        return true;
    }
    if (const auto* player = dynamic_cast<const CUnitGroup_PlayerToServerFlat*>(&flat)) {
        ApplyPlayerToServerFlat(*player);
        return true;
    }
    return false;
}

// Null for a group of another player, and listClass is then left as it was, so the caller must
// test the result before using it.
std::unique_ptr<CBaseObject_Flat> CUnitGroup::MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const {
    if (m_nOwner != ownPlayer) return nullptr;
    auto flat = std::make_unique<CUnitGroup_PlayerToServerFlat>();
    FillPlayerToServerFlat(*flat);
    listClass = EObjectClass::UnitGroup;
    return flat;
}

// Damaged and upgradable units

namespace {

// The caller's test is put only to units below their full hit points. One match ends the search,
// and carried objects that are not units are ignored.
template <class F>
bool AnyDamagedUnit(const CPoiObject& object, F repairable) {
    std::vector<CPoiObject*> units;
    object.GetCarriedUnits(units);
    return std::any_of(units.begin(), units.end(), [&](CPoiObject* o) {
        auto* unit = dynamic_cast<CUnit*>(o);
        return unit && unit->GetHitPoints() < unit->GetMaxHitPoints() && repairable(*unit);
    });
}

}  // namespace

bool HasDamagedUnits(const CPoiObject& object) {
    return AnyDamagedUnit(object, [](const CUnit&) { return true; });
}

bool HasDamagedUnitsRepairableHere(const CPoiObject& object) {
    return AnyDamagedUnit(object, [](const CUnit& u) { return u.CanBeRepairedHere(); });
}

// Asks about one given repairer instead of the place where the unit is now, so it can be used
// before the unit goes there.
bool HasDamagedUnitsRepairableIn(const CPoiObject& object, const CPoiObject& repairer) {
    return AnyDamagedUnit(object, [&](const CUnit& u) { return u.CanBeRepairedIn(&repairer); });
}

bool HasUpgradableUnits(const CPoiObject& object) {
    std::vector<CPoiObject*> units;
    object.GetCarriedUnits(units);
    return std::any_of(units.begin(), units.end(), [](CPoiObject* o) {
        auto* unit = dynamic_cast<CUnit*>(o);
        return unit && unit->CanUpgrade();
    });
}

std::unique_ptr<CBaseObject_Flat> CUnitGroup::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    auto flat = std::make_unique<CUnitGroup_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::UnitGroup;
    return flat;
}

// One member that has flown is enough, since the group's distance is the largest among its
// mobiles. Nothing is cleared here: the answer stays true until the distances are reset.
bool CUnitGroup::TakeOwnerUpdateDue() { return HasMovementLimit() && GetDistanceFlown() > 0.0f; }

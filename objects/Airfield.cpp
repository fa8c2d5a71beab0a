/*
 * Implements an airfield as a map object that holds units, yields or costs goods each turn, and
 * builds improvements from a queue. On the server, UpdateTic runs ImprovementTic, which spends the
 * tic's time on the head of the queue through ProduceImprovement, charging the owner's stock and
 * recording progress by name. Finished improvements are pointers to unitset records and drive the
 * resource, repair and range values. Players send their queue and disband mark to the server in
 * one flat record, and the server sends back name, queue, improvements and progress in another.
 */
#include "objects/Airfield.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/LanguageTable.h"
#include "objects/CityEconomy.h"
#include "objects/GameEventsCity.h"
#include "objects/ObjectServices.h"
#include "rules/AirfieldImprovement.h"
#include "rules/RulesContext.h"
#include "rules/RulesMapObject.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "rules/UnitsetRecords.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kOldestFormLimit = 131;  // a first byte below: 8-bit name, no lists
// An owner's supply ratio from this value up counts as full supply, so a tiny shortfall does not
// slow building.
constexpr float kShortage = 0.99f;
// Progress is a sum of many float steps and may end just under the cost; this slack lets it finish
// without another tic.
constexpr float kCompletionSlack = 0.001f;
constexpr int kMinUnicodeName = 2;
const wchar_t* const kGoods[] = {L"Money", L"Iron", L"Food", L"Oil"};

void WriteUnicodeNames(CByteStream& stream, const std::vector<CString>& names) {
    stream.WriteInt32(static_cast<int32_t>(names.size()));
    for (const CString& name : names) stream.WriteUnicodeString(name);
}

// The output is cleared first, so after a failure it holds nothing or just the names read before
// the data ran out. Callers give up on the record when this returns false.
bool ReadUnicodeNames(CByteStream& stream, std::vector<CString>& out) {
    int32_t count = 0;
    out.clear();
    if (!qel::save::ReadCount(stream, kMinUnicodeName, count)) return false;
    for (int32_t i = 0; i < count && !stream.HasOverrun(); ++i) out.push_back(stream.GetUnicodeString());
    return !stream.HasOverrun();
}

void WriteProgress(CByteStream& stream, const CStringAndFloatList& progress) {
    stream.WriteInt32(progress.GetCount());
    for (const CStringAndFloat& entry : progress) {
        stream.WriteUnicodeString(entry.m_strName);
        stream.WriteFloat(entry.m_fValue);
    }
}

bool ReadProgress(CByteStream& stream, CStringAndFloatList& out) {
    int32_t count = 0;
    out.clear();
    // The smallest entry is a minimal name plus the four bytes of its float.
    if (!qel::save::ReadCount(stream, kMinUnicodeName + 4, count)) return false;
    for (int32_t i = 0; i < count && !stream.HasOverrun(); ++i) {
        CString name = stream.GetUnicodeString();
        const float value = stream.GetFloat();
        out.push_back(CStringAndFloat{name, value});
    }
    return !stream.HasOverrun();
}

}  // namespace

// "XU" and "XU1"

void CAirfield_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CAirfield_ServerToPlayerFlat);
    stream.WriteInt32(kVersion);
    stream.WriteUnicodeString(m_strName);
    WriteUnicodeNames(stream, m_lstQueue);
    WriteUnicodeNames(stream, m_lstImprovements);
    WriteProgress(stream, m_progress);
    CPoiObject_ServerToPlayerFlat::Serialize(stream);
}

// Version 1 and below have an 8-bit name, version 2 a Unicode name, and version 3 adds the queue,
// improvements and progress. A failed list ends the reading before the base part, whose position
// in the stream would be unknown.
void CAirfield_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    if (version <= 1) {
        stream.ReadAnsiString(m_strName);
    } else {
        m_strName = stream.GetUnicodeString();
    }
    if (version >= 3 && !(ReadUnicodeNames(stream, m_lstQueue) && ReadUnicodeNames(stream, m_lstImprovements) &&
                          ReadProgress(stream, m_progress)))
        return;
    CPoiObject_ServerToPlayerFlat::Deserialize(stream);
}

void CAirfield_PlayerToServerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CAirfield_PlayerToServerFlat);
    stream.WriteInt32(kVersion);
    stream.WriteBool(m_bDisband);
    WriteUnicodeNames(stream, m_lstQueue);
    CPoiObject_PlayerToServerFlat::Serialize(stream);
}

void CAirfield_PlayerToServerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    m_bDisband = stream.GetBool();
    // Records before version 2 carry no queue, so the list keeps what it held.
    if (version >= 2 && !ReadUnicodeNames(stream, m_lstQueue)) return;
    CPoiObject_PlayerToServerFlat::Deserialize(stream);
}

// CAirfield

CAirfield::CAirfield() { m_nKind = enumPoiAirfield; }

void CAirfield::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CAirfield);
    stream.WriteByte(kVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteBool(m_bDisband);
    WriteUnicodeNames(stream, m_listImprovementQueue);
    std::vector<CString> names;
    // Improvements are saved by internal name, since the pointers have no meaning outside this
    // run.
    for (const CAirfieldImprovement* improvement : m_listImprovements) names.push_back(improvement->m_strInternalName);
    WriteUnicodeNames(stream, names);
    WriteProgress(stream, m_progress);
    CPoiObject::Serialize(stream);
}

void CAirfield::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    // The oldest form has no version byte: its first byte already belongs to the name. So the byte
    // is only peeked at, and consumed below just when it is 131 or more.
    const int version = stream.PeekByte();
    if (version < kOldestFormLimit) {
        stream.ReadAnsiString(m_strName);
    } else {
        stream.GetByte();
        m_strName = stream.GetUnicodeString();
    }
    m_bDisband = stream.GetBool();
    if (version >= kVersion) {
        std::vector<CString> names;
        if (!ReadUnicodeNames(stream, m_listImprovementQueue) || !ReadUnicodeNames(stream, names) ||
            !ReadProgress(stream, m_progress))
            return;
        m_listImprovements.clear();
        // Names are looked up in the current unitset, and a name it does not know is dropped
        // without an error.
        for (const CString& name : names) AddImprovement(name);
    }
    CPoiObject::Deserialize(stream);
}

bool CAirfield::CanContainTemplate(const CUnitTemplate& unitTemplate) {
    return unitTemplate.IsAirUnit() || unitTemplate.IsLandUnit();
}

// A unit group or any other object must be of a mobile kind as well as air or ground.
bool CAirfield::CanContain(CPoi& object) {
    auto* other = dynamic_cast<CPoiObject*>(&object);
    return other && other->IsMobileKind() && (other->IsAirUnit() || other->IsGroundUnit());
}

// A damaged airfield named North reads "North" Airfield (Damaged) in English; without a name the
// quotes are left out too.
CString CAirfield::GetDescription() const {
    CString text;
    if (!m_strName.IsEmpty()) text = FormatString(L"\"%s\" ", m_strName);
    text += GetLanguageText(23, L"Airfield");
    if (m_nHitPoints < GetMaxHitPoints()) text += GetLanguageText(24, L" (Damaged)");
    return text;
}

const CAirfieldImprovement* CAirfield::FindRecord(const CString& name) const {
    const CUnitset* unitset = GetCurrentUnitset();
    return unitset ? unitset->FindAirfieldImprovement(name) : nullptr;
}

// Values

float CAirfield::GetBaseValue(const CString& good) const {
    const CUnitset* unitset = GetCurrentUnitset();
    return unitset ? unitset->GetAirfieldAmountPerTurn(good) : 0.0f;
}

// With both flags off all values count. For +3, -2 and -1 the sum is 0, onlyNegative gives -3 and
// onlyPositive gives 3; with both flags set nothing passes.
float CAirfield::GetImprovementValueSum(const CString& good, bool onlyNegative, bool onlyPositive) const {
    float sum = 0.0f;
    for (const CAirfieldImprovement* improvement : m_listImprovements) {
        const float value = improvement->GetResourcePerTurn(good);
        if ((onlyNegative && value >= 0.0f) || (onlyPositive && value <= 0.0f)) continue;
        sum += value;
    }
    return sum;
}

// Here a positive result is a cost. With a base of -2, an improvement of +1 and dt 0.5, running
// costs are 0.5; a first queue entry priced at 10 with production cost 5 adds 10 * 0.5 / 5 = 1,
// giving 1.5. Shortages are not considered.
float CAirfield::GetUpkeepOf(const CString& good, float dt) const {
    if (IsRemoved() || m_bDisband) return 0.0f;
    float amount = -GetBaseValue(good) * dt - GetImprovementValueSum(good, false, false) * dt;
    if (!m_listImprovementQueue.empty())
        if (const CAirfieldImprovement* first = FindRecord(m_listImprovementQueue.front());
            first && first->m_fProductionCost > 0.0f)
            amount += first->GetResourceCost(good) * (dt / first->m_fProductionCost);
    return amount;
}

// Negated so that consumption comes out positive. With base 5 and improvements of +2 and -4 over
// one turn, consumption is 4, production 7 and the net rate 3.
float CAirfield::GetConsumptionRate(const CString& good, float dt) const {
    const float base = GetBaseValue(good);
    return -(std::min(base, 0.0f) + GetImprovementValueSum(good, true, false)) * dt;
}

float CAirfield::GetProductionRate(const CString& good, float dt) const {
    const float base = GetBaseValue(good);
    return (std::max(base, 0.0f) + GetImprovementValueSum(good, false, true)) * dt;
}

float CAirfield::GetNetResourceRate(const CString& good, float dt) const {
    return (GetBaseValue(good) + GetImprovementValueSum(good, false, false)) * dt;
}

// The best improvement counts; rates do not add up, so a second repair improvement helps only if
// it is faster. The air and sea rates work the same way.
float CAirfield::GetGroundRepairRate() const {
    float best = 0.0f;
    for (const CAirfieldImprovement* i : m_listImprovements) best = std::max(best, i->m_fRepairGroundUnitRate);
    return best;
}

float CAirfield::GetAirRepairRate() const {
    float best = 0.0f;
    for (const CAirfieldImprovement* i : m_listImprovements) best = std::max(best, i->m_fRepairAircraftRate);
    return best;
}

float CAirfield::GetSeaRepairRate() const {
    float best = 0.0f;
    for (const CAirfieldImprovement* i : m_listImprovements) best = std::max(best, i->m_fRepairSeaUnitRate);
    return best;
}

float CAirfield::GetViewRange() const {
    const CUnitset* unitset = GetCurrentUnitset();
    float best = unitset ? unitset->GetAirfieldViewRange() : 0.0f;
    for (const CAirfieldImprovement* i : m_listImprovements) best = std::max(best, i->m_fViewDefault);
    return best;
}

// The range at which this airfield sees the object. A unit carried inside another gives 0, and a
// group gives the best of its members, or -1 if it is empty.
float CAirfield::GetRangeAgainst(CPoiObject& object) {
    if (object.GetKind() == enumPoiUnit && object.IsInsideUnit()) return 0.0f;
    if (object.GetKind() == enumPoiUnitGroup) {
        float best = -1.0f;
        for (CPoiObject* member : object.GetCarried()) best = std::max(best, GetRangeAgainst(*member));
        return best;
    }
    const CUnitset* unitset = GetCurrentUnitset();
    float range = unitset ? unitset->GetAirfieldViewRange() : 0.0f;
    if (unitset)
        for (const CViewRange& entry : unitset->GetAirfieldViewRanges())
            if (object.CanUseTag(entry.m_strTag)) {
                range = entry.m_fRange;
                break;
            }
    const CRulesObjectView view(object);
    for (const CAirfieldImprovement* i : m_listImprovements) range = std::max(range, i->GetViewRangeFor(view));
    return std::max(range, -1.0f);
}

// Takes the largest range over all tags without asking about a particular object, unlike
// GetRangeAgainst.
float CAirfield::GetMaxRange() const {
    float best = GetViewRange();
    if (const CUnitset* unitset = GetCurrentUnitset())
        for (const CViewRange& entry : unitset->GetAirfieldViewRanges()) best = std::max(best, entry.m_fRange);
    for (const CAirfieldImprovement* i : m_listImprovements) best = std::max(best, i->GetMaxViewRange());
    return best;
}

float CAirfield::GetRadarRange() const {
    float best = 0.0f;
    for (const CAirfieldImprovement* i : m_listImprovements) best = std::max(best, i->m_fRadarRange);
    return best;
}

// Aircraft, and whatever is not a single unit, die with the airfield; other units survive and are
// released by setting their container to 0.
void CAirfield::DestroyContents(int cause) {
    for (CPoiObject* object : GetCarried()) {
        if (object->GetKind() != enumPoiUnit || object->IsAirUnit()) {
            object->Die(cause);
        } else {
            object->SetContainer(0, false);
        }
    }
}

// The airfield offers itself only when it carries no units; otherwise its contents are offered in
// its place.
void CAirfield::AddSelectableObjects(std::vector<CPoiObject*>& out) {
    if (CountCarriedUnits() < 1) {
        out.push_back(this);
        return;
    }
    for (CPoiObject* object : GetCarried()) object->AddSelectableObjects(out);
}

// Queue and improvements

void CAirfield::RemoveQueuedImprovementAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_listImprovementQueue.size())) return;
    m_listImprovementQueue.erase(m_listImprovementQueue.begin() + index);
}

bool CAirfield::IsFirstQueuedImprovement(const CString& name) const {
    return !m_listImprovementQueue.empty() && m_listImprovementQueue.front() == name;
}

// A bad index and a name without a record both give 0, so 0 does not prove that the improvement is
// free.
float CAirfield::GetQueuedImprovementCost(int index) const {
    if (index < 0 || index >= static_cast<int>(m_listImprovementQueue.size())) return 0.0f;
    const CAirfieldImprovement* record = FindRecord(m_listImprovementQueue[static_cast<size_t>(index)]);
    return record ? record->m_fProductionCost : 0.0f;
}

// Progress is in the same measure as the production cost: cost 5 with progress 2 leaves 3.
float CAirfield::GetRemainingImprovementCost(int index) const {
    if (index < 0 || index >= static_cast<int>(m_listImprovementQueue.size())) return 0.0f;
    return GetQueuedImprovementCost(index) - GetImprovementProgress(m_listImprovementQueue[static_cast<size_t>(index)]);
}

float CAirfield::GetImprovementProgress(const CString& name) const { return m_progress.GetValue(name); }

int CAirfield::CountImprovements(const CString& name) const {
    return static_cast<int>(std::count_if(m_listImprovements.begin(), m_listImprovements.end(),
                                          [&](const CAirfieldImprovement* i) { return i->m_strInternalName == name; }));
}

// Ignores unknown names and does not look for duplicates; CanBuildImprovement is what keeps a
// built improvement from being built again. The list does not own the records.
void CAirfield::AddImprovement(const CString& name) {
    if (const CAirfieldImprovement* record = FindRecord(name)) m_listImprovements.push_back(record);
}

void CAirfield::RemoveImprovement(const CString& name) {
    std::erase_if(m_listImprovements, [&](const CAirfieldImprovement* i) { return i->m_strInternalName == name; });
}

// bNotAllowed may be null. It is set to true for a ban by the unit subset, which includes a
// missing unitset, context or player; every other refusal leaves it false.
bool CAirfield::CanBuildImprovement(const CString& name, bool flag, bool* bNotAllowed) const {
    (void)flag;
    if (bNotAllowed) *bNotAllowed = false;
    const CAirfieldImprovement* record = FindRecord(name);
    if (m_nOwner <= 0 || !record) return false;
    // Forbidden to the owner's unit subset is never buildable (hidden); a
    // technology not yet known only holds it back (shown, greyed).
    const IRulesContext* context = qel::GetRulesContext();
    const CUnitset* unitset = record->m_pUnitset;
    if (!unitset || !context || !context->HasPlayer(m_nOwner) ||
        !unitset->IsAirfieldImprovementAllowedForUnitsubset(context->GetPlayerUnitsubset(m_nOwner), name)) {
        if (bNotAllowed) *bNotAllowed = true;
        return false;
    }
    if (!unitset->CanPlayerBuildAirfieldImprovement(m_nOwner, record)) return false;
    // An airfield can build each improvement once.
    return CountImprovements(name) == 0;
}

// Per tic

// The upkeep is the nation's per-tic sum (GetRateOfGood); the tic builds.
void CAirfield::UpdateTic(float time, float dt) {
    // Building is worked out in the server's world; elsewhere the results come in through
    // ApplyServerToPlayerFlat.
    if (IsRemoved() || m_nOwner <= 0 || !m_pWorld || !m_pWorld->IsServerWorld()) return;
    ImprovementTic(time, dt);
}

// Positive for a gain, negative for a cost. A mark for disbanding already stops the flow, before
// the airfield is gone.
float CAirfield::GetRateOfGood(const CString& good, float span) const {
    if (IsRemoved() || m_bDisband || m_nOwner <= 0 || !AreResourcesOn(*this)) return 0.0f;
    return GetNetResourceRate(good, span);
}

// Forecasts one turn, with both results zero or positive. A disband mark zeroes the running rate
// but not the queue's cost, because ImprovementTic goes on building regardless of the mark.
void CAirfield::GetTurnStockFlows(const CString& good, float& gain, float& cost) const {
    const float rate = GetRateOfGood(good, 1.0f);
    gain = std::max(0.0f, rate);
    cost = std::max(0.0f, -rate);
    const bool resources = AreResourcesOn(*this);
    if (IsRemoved() || m_nOwner <= 0 || !resources || m_listImprovementQueue.empty()) return;
    // The first improvement's share of one turn (shortages left aside).
    const CAirfieldImprovement* record = FindRecord(m_listImprovementQueue.front());
    if (!record || record->m_fProductionCost <= 0.0f || !CanBuildImprovement(record->m_strInternalName, true)) return;
    const float left = std::max(0.0f, record->m_fProductionCost - m_progress.GetValue(record->m_strInternalName));
    // At most one turn's work is charged, and less when less remains. For 100 iron and production
    // cost 5, a fresh build costs 20 this turn; at progress 4.5 only 0.5 is left and it costs 10.
    cost += record->GetResourceCost(good) * std::min(1.0f, left) / record->m_fProductionCost;
}

// Several improvements can finish in one tic, because ProduceImprovement lowers dt to the unspent
// part. Each pass either uses up dt or removes the head, so the loop ends.
void CAirfield::ImprovementTic(float time, float dt) {
    while (dt > 0.0f && !m_listImprovementQueue.empty()) {
        const CString name = m_listImprovementQueue.front();
        const CAirfieldImprovement* record = FindRecord(name);
        // A head that cannot be built stays in place and holds up everything behind it.
        if (!record || !CanBuildImprovement(name, true)) return;
        ProduceImprovement(time, *record, dt);
    }
}

// Puts up to dt of work into the record, which must be the head of the queue, and leaves in dt
// what the next entry may use.
void CAirfield::ProduceImprovement(float time, const CAirfieldImprovement& record, float& dt) {
    const bool resources = AreResourcesOn(*this);
    float f = 1.0f;
    if (resources) {
        const float iron = GetOwnerSupplyRatio(*this, L"Iron");
        if (record.GetResourceCost(L"Iron") > 0.0f && iron < kShortage) f = iron;
        // The scarcer of iron and money sets the pace, each only if the improvement costs any of
        // it. Ratios of 0.6 and 0.4 give 0.4, so dt 0.5 yields 0.2 of progress. Food and oil are
        // charged below but do not slow the work.
        const float money = GetOwnerSupplyRatio(*this, L"Money");
        if (record.GetResourceCost(L"Money") > 0.0f && money < kShortage && money < f) f = money;
    }
    const float v = dt * f;
    const CString& name = record.m_strInternalName;
    const float a = m_progress.GetValue(name);
    const float cost = record.m_fProductionCost;
    const bool completed = cost < a + v + kCompletionSlack;
    // Work is capped at what is missing: with cost 5, progress 4.8 and v 0.5, 0.2 is applied and
    // 0.3 is left over.
    const float applied = completed ? std::max(0.0f, cost - a) : v;
    const float left = completed ? std::max(0.0f, a + v - cost) : 0.0f;
    // Payment follows progress, so the whole price is paid exactly when the build ends: of 100
    // iron, 0.2 out of 5 takes 4. The test on cost avoids dividing by zero.
    if (resources && cost > 0.0f)
        for (const wchar_t* good : kGoods) AddToOwnerStock(*this, good, -(record.GetResourceCost(good) * applied / cost));
    m_progress.SetValue(name, a + applied);
    if (!completed) {
        dt = 0.0f;
        return;
    }
    AddImprovement(name);
    auto* event = new CGameEventBuildComplete2;
    event->m_fTime = time;
    event->m_strName = name;
    event->m_nId = GetObjectId();
    // The reference takes over the new event, so nothing here deletes it.
    CGameEventRef ref(event);
    AddEvent(ref);
    ApplyGameEvent(true, *ref);
    if (!m_listImprovementQueue.empty()) m_listImprovementQueue.erase(m_listImprovementQueue.begin());
    // Without this the old entry would stay at full cost, and building the same name again after a
    // removal would finish at once.
    std::erase_if(m_progress, [&](const CStringAndFloat& entry) { return entry.m_strName == name; });
    // Time left over goes on, never more than the tic had.
    dt = std::min(dt, left);
}

// Only marks the airfield, and only for its local owner. The mark travels in the player's flat
// record, and DisbandIfMarked carries it out.
void CAirfield::SetDisband(bool disband) {
    if (IsOwnedByLocalPlayer()) m_bDisband = disband;
}

void CAirfield::DisbandIfMarked() {
    if (m_bDisband && !IsRemoved()) Die(kDisbandCause);
}

// Flat records

void CAirfield::FillServerToPlayerFlat(CAirfield_ServerToPlayerFlat& flat, int player, int detail) const {
    CPoiObject::FillServerToPlayerFlat(flat, player, detail);
    flat.m_strName = m_strName;
    flat.m_lstQueue = m_listImprovementQueue;
    flat.m_lstImprovements.clear();
    for (const CAirfieldImprovement* i : m_listImprovements) flat.m_lstImprovements.push_back(i->m_strInternalName);
    flat.m_progress = m_progress;
}

void CAirfield::ApplyServerToPlayerFlat(const CAirfield_ServerToPlayerFlat& flat) {
    m_strName = flat.m_strName;
    m_listImprovements.clear();
    // Rebuilt from names through the receiver's own unitset. The list must be cleared first, since
    // AddImprovement appends.
    for (const CString& name : flat.m_lstImprovements) AddImprovement(name);
    m_progress = flat.m_progress;
    m_listImprovementQueue = flat.m_lstQueue;
    CPoiObject::ApplyServerToPlayerFlat(flat);
}

void CAirfield::FillPlayerToServerFlat(CAirfield_PlayerToServerFlat& flat) const {
    CPoiObject::FillPlayerToServerFlat(flat);
    flat.m_bDisband = m_bDisband;
    flat.m_lstQueue = m_listImprovementQueue;
}

void CAirfield::ApplyPlayerToServerFlat(const CAirfield_PlayerToServerFlat& flat) {
    m_bDisband = flat.m_bDisband;
    // Replaces the whole queue, so removals and reordering need no messages of their own. Names
    // are not checked here; ImprovementTic tests the head before it builds.
    m_listImprovementQueue = flat.m_lstQueue;
    CPoiObject::ApplyPlayerToServerFlat(flat);
}

// Picks the direction by the record's actual type and returns false, changing nothing, for a
// record of another class.
bool CAirfield::ApplyRecord(const CBaseObject_Flat& flat) {
    if (const auto* request = dynamic_cast<const CAirfield_PlayerToServerFlat*>(&flat)) {
        ApplyPlayerToServerFlat(*request);
        return true;
    }
    if (const auto* record = dynamic_cast<const CAirfield_ServerToPlayerFlat*>(&flat)) {
        ApplyServerToPlayerFlat(*record);
        return true;
    }
    return false;
}

// Null when there is nothing to send, because the airfield is removed or belongs to someone else;
// listClass is then left untouched.
std::unique_ptr<CBaseObject_Flat> CAirfield::MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const {
    if (IsRemoved() || m_nOwner != ownPlayer) return nullptr;
    auto flat = std::make_unique<CAirfield_PlayerToServerFlat>();
    FillPlayerToServerFlat(*flat);
    listClass = EObjectClass::Airfield;
    return flat;
}

std::unique_ptr<CBaseObject_Flat> CAirfield::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    auto flat = std::make_unique<CAirfield_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::Airfield;
    return flat;
}

void CAirfield::ShowDescriptionDialog() { GetObjectDialogs().OpenAirfieldDialog(*this); }

/*
 * Keeps the state of one order: its kind, its links to a mobile, a target and a meeting point, and
 * its two stored forms. The links are ids looked up in the world's object table, so an order is
 * attached to a world and given its mobile before a kind that needs a target is set. Updates run
 * through FillFlat, the record's Serialize and Deserialize, then ApplyFlat; the save form goes
 * straight between order and stream. When a target goes away, the candidates are tried in random
 * order, and an order left without one is finished or taken off its mobile's list.
 */
#include "objects/UnitOrder.h"

#include "core/ByteStream.h"
#include "core/Log.h"
#include "objects/ObjectServices.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/PoiPD.h"
#include "platform/Random.h"
#include "world/SaveReading.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldServices.h"

namespace {

// Names of the debug lines (type 11 has none).
const wchar_t* const kTypeNames[] = {L"Undefined", L"MoveTo", L"Enter", L"Exit", L"Attack", L"Join",
                                     L"AutoAttackEnemyAircraft", L"BuildAirfield", L"Upgrade", L"Disband", L"Wait"};

using qel::save::ReadInts;
using qel::save::WriteInts;

// The ad-hoc block of both forms: the flag, the path limit and the three markers.
void WriteAdHocBlock(CByteStream& stream, bool adHoc, float maxPathLength, const bool (&markers)[3]) {
    // ReadAdHocBlock takes these five values back in the same order, and both the update record
    // and the save use the pair, so a change here alters both formats at once.
    stream.WriteBool(adHoc);
    stream.WriteFloat(maxPathLength);
    for (bool marker : markers) stream.WriteBool(marker);
}

// Callers check the version first, because older data has no such block. The fields then keep what
// they held, in a fresh order or record a path limit of 1000000 and false for the flag and
// markers.
void ReadAdHocBlock(CByteStream& stream, bool& adHoc, float& maxPathLength, bool (&markers)[3]) {
    adHoc = stream.GetBool();
    maxPathLength = stream.GetFloat();
    for (bool& marker : markers) marker = stream.GetBool();
}

bool IsCityOrAirfield(const CPoi& poi) { return poi.GetKind() == enumPoiCity || poi.GetKind() == enumPoiAirfield; }

}  // namespace

// Flat record

void CUnitOrder_Flat::Serialize(CByteStream& stream) const {
    stream.WriteTag("XA");
    // The fields carry no names or lengths, so their order is the format. A new field needs a
    // higher kVersion and a version test at the same place in Deserialize.
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iMobileId);
    stream.WriteInt32(m_iType);
    stream.WriteBool(m_bEndWhenEngaged);
    stream.WriteInt32(m_iAttackMode);
    WriteAdHocBlock(stream, m_bAdHoc, m_fMaxPathLength, m_bAdHocMarker);
    stream.WriteBool(m_bUntilRepaired);
    stream.WriteInt32(m_iSentryTurns);
    stream.WriteBool(m_bFinished);
    stream.WriteInt32(m_iTargetId);
    WriteInts(stream, m_lstCandidates);
    stream.WriteFloat(m_fAimX);
    stream.WriteFloat(m_fAimY);
    stream.WriteInt32(m_iPoiPDId);
    m_Path.Serialize(stream);
    WriteInts(stream, m_lstRegions);
    CBaseObject_Flat::Serialize(stream);
}

void CUnitOrder_Flat::Deserialize(CByteStream& stream) {
    // The tag is read to move past it and is not compared.
    stream.GetStringA();
    const int version = stream.GetInt32();
    m_iMobileId = stream.GetInt32();
    m_iType = stream.GetInt32();
    m_bEndWhenEngaged = stream.GetBool();
    m_iAttackMode = stream.GetInt32();
    // The record counts its versions apart from the save: this block came with record version 4
    // but save version 6, the sentry fields with 2 and 4, the candidates with 3 and 5. A version 3
    // record thus has sentry fields and candidates but no ad-hoc block.
    if (version >= 4) {
        ReadAdHocBlock(stream, m_bAdHoc, m_fMaxPathLength, m_bAdHocMarker);
    }
    if (version >= 2) {
        m_bUntilRepaired = stream.GetBool();
        m_iSentryTurns = stream.GetInt32();
    }
    m_bFinished = stream.GetBool();
    m_iTargetId = stream.GetInt32();
    if (version >= 3 && !ReadInts(stream, m_lstCandidates)) return;
    m_fAimX = stream.GetFloat();
    m_fAimY = stream.GetFloat();
    m_iPoiPDId = stream.GetInt32();
    m_Path.Deserialize(stream);
    // The path has a variable length, so an overrun is checked before another count is read. On
    // this early return the regions and the id are not usable.
    if (stream.HasOverrun() || !ReadInts(stream, m_lstRegions)) return;
    CBaseObject_Flat::Deserialize(stream);
}

// Construction and binding

CUnitOrder::CUnitOrder() = default;

// The handles are cleared last, since the steps before still look objects up through them: the
// meeting point has its time window closed, and the target has the mobile taken off its lists.
CUnitOrder::~CUnitOrder() {
    if (IsCheckpointLogOn()) {
        CString line;
        line.Format(L"CUnitOrder::~CUnitOrder %p ObjectId:%d - Begin\n", static_cast<void*>(this), m_iId);
        DebugLog(line);
    }
    // Leave the table first: nobody finds a half-destroyed order.
    if (GetLink()) NotifyDeleted();
    DebugLog(L"CUnitOrder::~CUnitOrder - 1\n");
    m_Path.DeletePoints();
    DebugLog(L"CUnitOrder::~CUnitOrder - 2\n");
    ReleasePoiPD();
    DebugLog(L"CUnitOrder::~CUnitOrder - 3\n");
    // Undoes the listing made by SetTypeEnter or SetTypeExit. A target that is no meeting point,
    // or a mobile that can't be found any more, leaves nothing to do here.
    if (auto* point = dynamic_cast<CPoiPD*>(m_hTarget.Get())) {
        if (CPoiObject* mobile = m_hMobile.Get()) {
            if (m_iType == enumType_Enter) point->RemoveBoarding(*mobile);
            if (m_iType == enumType_Exit) point->RemoveDropOff(*mobile);
        }
    }
    m_hTarget.SetId(0);
    DebugLog(L"CUnitOrder::~CUnitOrder - 4\n");
    m_hMobile.SetId(0);
    DebugLog(L"CUnitOrder::~CUnitOrder - 5\n");
    DebugLog(L"CUnitOrder::~CUnitOrder - End\n");
}

CWorldDesc* CUnitOrder::World() const { return m_pWorld; }

void CUnitOrder::AttachToWorld(CWorldDesc* world) {
    m_pWorld = world;
    CResourceTable* table = world ? &world->GetObjectTable() : nullptr;
    // Target and meeting point report their deletion to OnResourceDeleted; the mobile's handle
    // gets no handler, so the loss of the mobile is not reported to the order. A null world leaves
    // the handles with a null table.
    m_hTarget.SetEventHandler(this);
    m_hPoiPD.SetEventHandler(this);
    m_hMobile.SetTable(table);
    m_hTarget.SetTable(table);
    m_hPoiPD.SetTable(table);
    m_Path.AttachToWorld(world);
}

int CUnitOrder::AttachToWorld(CWorldDesc* world, int requestedId) {
    AttachToWorld(world);
    const int id = CBaseObject::AttachToWorld(world, requestedId);
    if (IsCheckpointLogOn()) {
        CString line;
        // The name is looked up for types 0 to 10 alone, which keeps the index inside kTypeNames;
        // a sentry order (11) or an unknown type from a record is logged without one.
        line.Format(L"CUnitOrder::AddToWorld() %ls:0x%p this:0x%p iObjectId:%d)%ls%ls",
                    !world ? L"CWorldDescBase" : world->IsServerWorld() ? L"CWorldDescServer" : L"CWorldDescPlayer",
                    static_cast<void*>(world), static_cast<void*>(this), id,
                    m_iType >= 0 && m_iType <= enumType_Wait ? L" " : L"",
                    m_iType >= 0 && m_iType <= enumType_Wait ? kTypeNames[m_iType] : L"");
        DebugLog(line);
    }
    m_Path.SetMover(m_hMobile.GetId());
    return id;
}

void CUnitOrder::SetPoiMobile(int mobileId) {
    // With an unchanged id the path is not touched either, so code that replaces the path or reads
    // the handle directly has to call SetMover itself.
    if (m_hMobile.GetId() == mobileId) return;
    m_hMobile.SetId(mobileId);
    m_Path.SetMover(mobileId);
}

CPoiObject* CUnitOrder::GetPoiMobile() const { return m_hMobile.Get(); }
IOrderMobile* CUnitOrder::GetOrderMobile() const { return AsOrderMobile(m_hMobile.Get()); }
CPoi* CUnitOrder::GetTargetPoi() const { return m_hTarget.Get(); }
// Most orders have no target, and a walking step asks twice.
CPoiObject* CUnitOrder::GetTargetObject() const {
    CPoi* target = m_hTarget.GetId() == 0 ? nullptr : m_hTarget.Get();
    return target ? target->AsPoiObject() : nullptr;
}
CPoiPD* CUnitOrder::GetPoiPD() const { return m_hPoiPD.GetId() == 0 ? nullptr : m_hPoiPD.Get(); }

CUnitOrder* CUnitOrder::GetNextOrder() const {
    IOrderMobile* mobile = GetOrderMobile();
    return mobile ? mobile->GetOrderAfter(*this) : nullptr;
}

CUnitOrder* CUnitOrder::GetPreviousOrder() const {
    IOrderMobile* mobile = GetOrderMobile();
    return mobile ? mobile->GetOrderBefore(*this) : nullptr;
}

std::unique_ptr<CBaseObject_Flat> CUnitOrder::MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const {
    const CPoiObject* mobile = GetPoiMobile();
    // Null means that the order is not sent: its mobile can't be found or belongs to another
    // player. listClass is left as it was in that case.
    if (!mobile || mobile->GetOwner() != ownPlayer) return nullptr;
    auto flat = std::make_unique<CUnitOrder_Flat>();
    FillFlat(*flat);
    listClass = EObjectClass::UnitOrder;
    return flat;
}

bool CUnitOrder::ApplyRecord(const CBaseObject_Flat& flat) {
    const auto* record = dynamic_cast<const CUnitOrder_Flat*>(&flat);
    if (!record) return false;
    ApplyFlat(*record);
    return true;
}

// Kinds

void CUnitOrder::SetTypeMoveTo(float x, float y) {
    // Sets the kind and the aim; the path is not computed here.
    m_iType = enumType_MoveTo;
    m_fAimX = x;
    m_fAimY = y;
}

void CUnitOrder::SetTypeAttackLocation(float x, float y) {
    m_iType = enumType_Attack;
    m_fAimX = x;
    m_fAimY = y;
    m_bEndWhenEngaged = true;
}

void CUnitOrder::SetTypeBuildAirfield(float x, float y) {
    m_iType = enumType_BuildAirfield;
    m_fAimX = x;
    m_fAimY = y;
}

void CUnitOrder::SetTypeSentry(int turns, bool untilRepaired) {
    m_iType = enumType_Sentry;
    // One of the two conditions is stored: with untilRepaired the number of turns is ignored,
    // otherwise the repair flag stays as it was.
    if (untilRepaired) {
        m_bUntilRepaired = true;
    } else {
        m_iSentryTurns = turns;
    }
}

void CUnitOrder::SetTypeWait(float time) {
    m_iType = enumType_Wait;
    m_fWaitTimeLeft = time;
}

void CUnitOrder::SetTarget(int id) {
    // The id goes in first, because the aim point is then worked out from the target. Code that
    // already has an aim to keep sets the handle directly instead.
    m_hTarget.SetId(id);
    UpdateAimPoint();
}

void CUnitOrder::SetTypeJoin(int id) {
    m_iType = enumType_Join;
    SetTarget(id);
}

void CUnitOrder::SetTypeEnter(int id) {
    m_iType = enumType_Enter;
    SetTarget(id);
    // A meeting point lists who will board, so the mobile has to be set before this call;
    // otherwise id 0 is handed over. Other targets, such as a container, need no listing.
    if (auto* point = dynamic_cast<CPoiPD*>(m_hTarget.Get())) point->AddBoarding(m_hMobile.GetId());
}

void CUnitOrder::SetTypeExit(int id) {
    m_iType = enumType_Exit;
    SetTarget(id);
    if (auto* point = dynamic_cast<CPoiPD*>(m_hTarget.Get())) point->AddDropOff(m_hMobile.GetId());
}

void CUnitOrder::SetTypeAttack(int id, const CString& attackKind) {
    m_iType = enumType_Attack;
    m_iAttackMode = enumAttackMode_Plain;
    SetTarget(id);
    m_strAttackKind = attackKind;
    CPoiObject* mobile = GetPoiMobile();
    CPoiObject* target = GetTargetObject();
    // Capture is tested first and wins: a city the mobile can capture gives mode 2, a city it
    // can't capture gives mode 1, and another target it can't capture stays at mode 0.
    if (mobile && target && mobile->CanCaptureObject(*target)) {
        m_iAttackMode = enumAttackMode_Capture;
    } else if (CPoi* poi = GetTargetPoi(); poi && IsCityOrAirfield(*poi)) {
        m_iAttackMode = enumAttackMode_CityOrAirfield;
    }
    // False as well when the mobile or the target can't be found.
    m_bEndWhenEngaged = mobile && target && mobile->CanAttackObject(*target);
}

void CUnitOrder::SetTypeUpgrade(int id) {
    m_iType = enumType_Upgrade;
    SetTarget(id);
}

bool CUnitOrder::IsMovementOrder() const {
    // Exit, automatic attack on aircraft, upgrade, disband, wait and sentry do not count as
    // movement here.
    return m_iType == enumType_MoveTo || m_iType == enumType_Enter || m_iType == enumType_Attack ||
           m_iType == enumType_Join || m_iType == enumType_BuildAirfield;
}

bool CUnitOrder::IsPlayerMovementOrder() const {
    // Narrower than IsMovementOrder: joining and building an airfield are left out, and so is any
    // ad-hoc order.
    return !m_bAdHoc && (m_iType == enumType_MoveTo || m_iType == enumType_Enter || m_iType == enumType_Attack);
}

// Copies and records

void CUnitOrder::CopyFrom(const CUnitOrder& other) {
    m_iType = other.m_iType;
    m_bUntilRepaired = other.m_bUntilRepaired;
    m_iSentryTurns = other.m_iSentryTurns;
    m_bEndWhenEngaged = other.m_bEndWhenEngaged;
    m_iAttackMode = other.m_iAttackMode;
    m_bAdHoc = other.m_bAdHoc;
    for (int i = 0; i < 3; ++i) m_bAdHocMarker[i] = other.m_bAdHocMarker[i];
    m_fMaxPathLength = other.m_fMaxPathLength;
    SetPoiMobile(other.m_hMobile.GetId());
    m_lstRegions = other.m_lstRegions;
    // Set on the handle and not through SetTarget, so that the copied aim point below is not
    // worked out anew.
    m_hTarget.SetId(other.m_hTarget.GetId());
    m_fAimX = other.m_fAimX;
    m_fAimY = other.m_fAimY;
    m_strAttackKind = other.m_strAttackKind;
    m_lstCandidates = other.m_lstCandidates;
    // The copy starts afresh: progress of the other order is not taken over.
    m_bFinished = false;
    m_fWaitTimeLeft = 0.0f;
    m_fElapsed = 0.0f;
    // A meeting point belongs to one order, so the copy gets a new one and not the other's id.
    // This comes last because CreatePoiPD uses the mobile and the aim set above, and it makes
    // nothing when this order has no world.
    if (other.m_hPoiPD.GetId() != 0) CreatePoiPD(0);
}

void CUnitOrder::ReleasePoiPD() {
    if (CPoiPD* point = m_hPoiPD.Get()) {
        // The start is kept and the end becomes now: a window opened at time 12 and released at 15
        // reads 12 to 15. Without a world there is no clock, and the handle is just cleared.
        if (CWorldDesc* world = World()) point->SetTimes(point->GetStartTime(), world->GetCurrentTime());
    }
    m_hPoiPD.SetId(0);
}

CPoiPD* CUnitOrder::CreatePoiPD(int id) {
    CWorldDesc* world = World();
    if (!world) return nullptr;
    auto made = std::make_unique<CPoiPD>();
    CPoiPD* point = made.get();
    point->SetTransport(m_hMobile.GetId());
    point->SetPosition(m_fAimX, m_fAimY);
    // Ownership passes to the world here, so after a failed attach the raw pointer must not be
    // used. The order's handle keeps its former id in that case.
    const int got = world->AttachObject(std::move(made), id);
    if (got == 0) return nullptr;
    // Looked for after attaching, when the point belongs to a world. The window then opens now
    // with an end of 0, which ReleasePoiPD later replaces.
    point->FindLandingPoint();
    point->SetTimes(world->GetCurrentTime(), 0.0f);
    m_hPoiPD.SetId(got);
    return point;
}

void CUnitOrder::FillFlat(CUnitOrder_Flat& flat) const {
    flat.m_iMobileId = m_hMobile.GetId();
    flat.m_iType = m_iType;
    flat.m_bEndWhenEngaged = m_bEndWhenEngaged;
    flat.m_iAttackMode = m_iAttackMode;
    flat.m_bAdHoc = m_bAdHoc;
    flat.m_fMaxPathLength = m_fMaxPathLength;
    for (int i = 0; i < 3; ++i) flat.m_bAdHocMarker[i] = m_bAdHocMarker[i];
    flat.m_bUntilRepaired = m_bUntilRepaired;
    flat.m_iSentryTurns = m_iSentryTurns;
    flat.m_bFinished = m_bFinished;
    flat.m_iTargetId = m_hTarget.GetId();
    flat.m_lstCandidates = m_lstCandidates;
    flat.m_fAimX = m_fAimX;
    flat.m_fAimY = m_fAimY;
    // Reaches a receiver that is given this record in memory; the stream form leaves it out. The
    // elapsed value and the remaining wait are not in the record at all.
    flat.m_strAttackKind = m_strAttackKind;
    flat.m_iPoiPDId = m_hPoiPD.GetId();
    flat.m_Path.CopyFrom(m_Path);
    flat.m_lstRegions = m_lstRegions;
    WriteIdToFlat(flat);
}

void CUnitOrder::ApplyFlat(const CUnitOrder_Flat& flat) {
    // Has to come before AcceptedPoiPDId, which compares the meeting point's owner with the owner
    // of this mobile.
    SetPoiMobile(flat.m_iMobileId);
    m_iType = flat.m_iType;
    m_bEndWhenEngaged = flat.m_bEndWhenEngaged;
    m_iAttackMode = flat.m_iAttackMode;
    m_bAdHoc = flat.m_bAdHoc;
    m_fMaxPathLength = flat.m_fMaxPathLength;
    for (int i = 0; i < 3; ++i) m_bAdHocMarker[i] = flat.m_bAdHocMarker[i];
    m_bUntilRepaired = flat.m_bUntilRepaired;
    m_iSentryTurns = flat.m_iSentryTurns;
    m_bFinished = flat.m_bFinished;
    m_hTarget.SetId(flat.m_iTargetId);
    m_fAimX = flat.m_fAimX;
    m_fAimY = flat.m_fAimY;
    m_strAttackKind = flat.m_strAttackKind;
    m_lstCandidates = flat.m_lstCandidates;
    m_hPoiPD.SetId(AcceptedPoiPDId(flat.m_iPoiPDId));
    m_Path.CopyFrom(flat.m_Path);
    // SetPoiMobile above returns early when the mobile is unchanged, so the path just copied is
    // given its mover here.
    m_Path.SetMover(flat.m_iMobileId);
    m_lstRegions = flat.m_lstRegions;
    // An order that already has an id keeps it; a new one takes the id from the record.
    if (m_iId == 0) ReadIdFromFlat(flat);
}

int CUnitOrder::AcceptedPoiPDId(int id) const {
    // The order co-owns its meeting point and retires it when it goes: on the
    // server a record may only name a point of its own owner's transports.
    CWorldDesc* world = World();
    if (id == 0 || !world || !world->IsServerWorld()) return id;
    auto* point = dynamic_cast<CPoiPD*>(world->GetObject(id));
    const CPoiObject* mobile = GetPoiMobile();
    // An id that names nothing in the table is kept, while one that names another kind of object
    // becomes 0.
    if (!point) return world->GetObject(id) ? 0 : id;
    // An order whose mobile can't be found has no owner to compare, so the point is refused.
    return mobile && point->GetOwner() == mobile->GetOwner() ? id : 0;
}

void CUnitOrder::Serialize(CByteStream& stream) const {
    stream.WriteTag("YA");
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iType);
    stream.WriteBool(m_bEndWhenEngaged);
    stream.WriteInt32(m_iAttackMode);
    WriteAdHocBlock(stream, m_bAdHoc, m_fMaxPathLength, m_bAdHocMarker);
    stream.WriteBool(m_bUntilRepaired);
    stream.WriteInt32(m_iSentryTurns);
    stream.WriteBool(m_bFinished);
    m_hMobile.Serialize(stream);
    m_hTarget.Serialize(stream);
    stream.WriteFloat(m_fAimX);
    stream.WriteFloat(m_fAimY);
    stream.WriteAnsiString(m_strAttackKind);
    WriteInts(stream, m_lstCandidates);
    m_hPoiPD.Serialize(stream);
    stream.WriteFloat(m_fElapsed);
    m_Path.Serialize(stream);
    WriteInts(stream, m_lstRegions);
    CBaseObject::Serialize(stream);
}

void CUnitOrder::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    // Unlike the record's reader, this one fails the stream on a version outside 1 to 6 before it
    // changes a field.
    if (version < 1 || version > kVersion) {
        qel::save::Fail(stream);
        return;
    }
    m_iType = stream.GetInt32();
    m_bEndWhenEngaged = stream.GetBool();
    // Versions 1 and 2 hold the mode as two flags. With both set, the city or airfield flag wins
    // and gives mode 1.
    if (version <= 2) {
        const bool capture = stream.GetBool();
        const bool cityOrAirfield = stream.GetBool();
        m_iAttackMode = cityOrAirfield ? enumAttackMode_CityOrAirfield
                        : capture      ? enumAttackMode_Capture
                                       : enumAttackMode_Plain;
        // Version 2 has the flags and also the number after them; the flags must still be read to
        // reach it, and the number counts.
        if (version == 2) m_iAttackMode = stream.GetInt32();
    } else {
        m_iAttackMode = stream.GetInt32();
    }
    if (version >= 6) {
        ReadAdHocBlock(stream, m_bAdHoc, m_fMaxPathLength, m_bAdHocMarker);
    }
    if (version >= 4) {
        m_bUntilRepaired = stream.GetBool();
        m_iSentryTurns = stream.GetInt32();
    }
    m_bFinished = stream.GetBool();
    m_hMobile.Deserialize(stream);
    m_hTarget.Deserialize(stream);
    m_fAimX = stream.GetFloat();
    m_fAimY = stream.GetFloat();
    stream.ReadAnsiString(m_strAttackKind);
    if (version >= 5 && !ReadInts(stream, m_lstCandidates)) return;
    m_hPoiPD.Deserialize(stream);
    m_fElapsed = stream.GetFloat();
    m_Path.Deserialize(stream);
    if (stream.HasOverrun() || !ReadInts(stream, m_lstRegions)) return;
    CBaseObject::Deserialize(stream);
    // The handle was read directly and not through SetPoiMobile, so the path still has to learn
    // its mover.
    m_Path.SetMover(m_hMobile.GetId());
}

// Targets

bool CUnitOrder::RetargetFromCandidates() {
    CWorldDesc* world = World();
    // Each candidate drawn is erased before it is tested, so the loop ends and none is tried
    // twice. With 7, 9 and 12 listed and a random value of 5, 5 % 3 picks index 2: 12 is tried,
    // and 7 and 9 stay for later. On success the rest remain; on failure the list is empty and the
    // target may be the last one tried.
    while (!m_lstCandidates.empty()) {
        const size_t index =
            m_lstCandidates.size() == 1 ? 0 : static_cast<size_t>(qel::Rand()) % m_lstCandidates.size();
        const int id = m_lstCandidates[index];
        m_lstCandidates.erase(m_lstCandidates.begin() + static_cast<std::ptrdiff_t>(index));
        IWorldPoi* found = world ? world->GetPoi(id) : nullptr;
        if (!found || found->IsRemoved()) continue;
        m_hTarget.SetId(id);
        if (RecomputePath()) return true;
    }
    return false;
}

void CUnitOrder::CheckTargetGone() {
    if (m_iType == enumType_AutoAttackEnemyAircraft) return;
    CPoi* target = GetTargetPoi();
    // Handles a target that is marked removed but still found in the table. One that can't be
    // found is passed over here; its deletion is reported to OnResourceDeleted.
    if (target && target->IsRemoved() && !RetargetFromCandidates()) m_bFinished = true;
}

void CUnitOrder::OnResourceDeleted(CResourceLink* link) {
    CWorldDesc* world = World();
    // While the whole table is being torn down, looking for new targets or changing order lists
    // would reach into objects that are going away too.
    if (!link || (world && world->GetObjectTable().IsDeleting())) return;
    // The handle has already forgotten the link: tell them apart by id.
    auto isLinkOf = [link](const CResourcePtrBase& handle) {
        // The table is compared as well, so an equal id in another world's table does not match.
        return handle.GetId() != 0 && handle.GetId() == link->GetId() && handle.GetTable() == link->GetTable();
    };
    if (isLinkOf(m_hPoiPD)) {
        // Losing the meeting point just clears the link; the order itself goes on.
        m_hPoiPD.SetId(0);
        return;
    }
    if (!isLinkOf(m_hTarget)) return;
    IOrderMobile* mobile = GetOrderMobile();
    // The retargeting runs even without a mobile. If it fails then, there is no list to leave and
    // the order stays as it is.
    if (!RetargetFromCandidates() && mobile) {
        mobile->RemoveOrder(*this);  // this order may be gone now
        // Called through the local pointer, since no member of this order may be read after
        // RemoveOrder. The remaining orders need the check because one before them may have gone.
        mobile->RevalidateOrderPaths();
        return;
    }
    // A new target changes where this order ends, and with it where the following orders start.
    if (mobile) mobile->RevalidateOrderPaths();
}

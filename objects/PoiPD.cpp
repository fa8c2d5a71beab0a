/*
 * Keeps a transport's meeting point in three forms: the live object, whose transport and unit
 * lists are id handles looked up in the world's object table, a flat record of plain ids, and a
 * byte stream. FillFlat and ApplyFlat join the first two, and the stream readers must take fields
 * in the exact order the writers put them. Name, owner and containment questions are passed to the
 * transport, so a point that cannot find it answers empty, zero or false. ReleaseDropOffs uses the
 * landing point stored earlier by FindLandingPoint or a record. The rest stores numbered map
 * points and scheduled arrivals.
 */
#include "objects/PoiPD.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "core/Log.h"
#include "objects/ObjectServices.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/UnitOrder.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

using qel::save::ReadInts;
using qel::save::WriteInts;

}  // namespace

// Flat record

void CPoiPD_Flat::Serialize(CByteStream& stream) const {
    stream.WriteTag("XQ");
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iId);
    stream.WriteInt32(m_iTransportId);
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
    stream.WriteBool(m_bAtSea);
    stream.WriteFloat(m_fLandingX);
    stream.WriteFloat(m_fLandingY);
    stream.WriteFloat(m_fStartTime);
    stream.WriteFloat(m_fEndTime);
    WriteInts(stream, m_lstBoarding);
    WriteInts(stream, m_lstDropOff);
}

// The tag and version are read past without a check, so a record of another version is read by
// this same layout.
void CPoiPD_Flat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetInt32();
    m_iId = stream.GetInt32();
    m_iTransportId = stream.GetInt32();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    m_bAtSea = stream.GetBool();
    m_fLandingX = stream.GetFloat();
    m_fLandingY = stream.GetFloat();
    m_fStartTime = stream.GetFloat();
    m_fEndTime = stream.GetFloat();
    // The second list starts where the first ends. Once the boarding ids fail, the stream position
    // means nothing, so the drop-off list is left as it was.
    if (ReadInts(stream, m_lstBoarding)) ReadInts(stream, m_lstDropOff);
}

// Meeting point

CPoiPD::CPoiPD() {
    m_nKind = enumPoiDestination;
    m_hTransport.SetEventHandler(this);
}

// The point leaves the world by its id before it lets go of its handles. With id 0 or no world
// there is nothing to take out. Clearing the lists destroys the handles, which they own, not the
// units.
CPoiPD::~CPoiPD() {
    DebugLog(L"CPoiPD::~CPoiPD - Start\n");
    if (CWorldDesc* world = GetWorld(); world && m_iId != 0) world->RemovePoi(m_iId);
    DebugLog(L"CPoiPD::~CPoiPD - 1\n");
    m_hTransport.SetId(0);
    DebugLog(L"CPoiPD::~CPoiPD - 2\n");
    m_lstBoarding.clear();
    DebugLog(L"CPoiPD::~CPoiPD - 3\n");
    m_lstDropOff.clear();
    DebugLog(L"CPoiPD::~CPoiPD - End\n");
}

// Handles may have been made before the point had a world, and then hold a null table. Each is set
// again here with its old id and the new world's table; without this step they could not find
// their units.
int CPoiPD::AttachToWorld(CWorldDesc* world, int requestedId) {
    const int id = CPoi::AttachToWorld(world, requestedId);
    CResourceTable* table = world ? &world->GetObjectTable() : nullptr;
    m_hTransport.Set(table, m_hTransport.GetId(), this);
    for (auto* list : {&m_lstBoarding, &m_lstDropOff})
        for (auto& handle : *list) handle->Set(table, handle->GetId(), this);
    return id;
}

void CPoiPD::Serialize(CByteStream& stream) const {
    stream.WriteTag("XR");
    m_hTransport.Serialize(stream);
    stream.WriteBool(m_bAtSea);
    stream.WriteFloat(m_fLandingX);
    stream.WriteFloat(m_fLandingY);
    stream.WriteFloat(m_fStartTime);
    stream.WriteFloat(m_fEndTime);
    WriteInts(stream, GetBoardingIds());
    WriteInts(stream, GetDropOffIds());
    CPoi::Serialize(stream);
}

// The lists are read into locals, so on a bad count the old lists stay and the CPoi section is not
// read. The transport, the landing point and the times have already been overwritten by then.
void CPoiPD::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    m_hTransport.Deserialize(stream);
    m_bAtSea = stream.GetBool();
    m_fLandingX = stream.GetFloat();
    m_fLandingY = stream.GetFloat();
    m_fStartTime = stream.GetFloat();
    m_fEndTime = stream.GetFloat();
    std::vector<int32_t> boarding;
    std::vector<int32_t> dropOff;
    if (!ReadInts(stream, boarding) || !ReadInts(stream, dropOff)) return;
    m_lstBoarding.clear();
    m_lstDropOff.clear();
    // The ids go straight into handles and not through AddBoarding, which asks the world for the
    // unit and would drop an id whose unit is not loaded yet.
    for (int32_t id : boarding) m_lstBoarding.push_back(MakeHandle(id));
    for (int32_t id : dropOff) m_lstDropOff.push_back(MakeHandle(id));
    CPoi::Deserialize(stream);
}

CPoiObject* CPoiPD::GetTransport() const { return m_hTransport.Get(); }

CString CPoiPD::GetName() const {
    CPoiObject* transport = GetTransport();
    return transport ? transport->GetName() : CString();
}

bool CPoiPD::CanMembersContain(CPoi& object) {
    CPoiObject* transport = GetTransport();
    return transport && transport->CanMembersContain(object);
}

bool CPoiPD::CanContain(CPoi& object) {
    CPoiObject* transport = GetTransport();
    return transport && transport->CanContain(object);
}

// Ground units need a transport that takes orders and can pick them up anywhere, air units need a
// landing pad, and other kinds are refused. CanRelease has the same shape but asks about dropping
// off and launching, so a transport can pass one test and fail the other.
bool CPoiPD::CanReceive(CPoi& object) {
    auto* mobile = dynamic_cast<CPoiObject*>(&object);
    CPoiObject* transport = GetTransport();
    if (!mobile || !transport) return false;
    if (mobile->IsGroundUnit()) {
        IOrderMobile* carrier = AsOrderMobile(transport);
        return carrier && carrier->CanPickUpGroundUnitsAnywhere();
    }
    if (mobile->IsAirUnit()) return transport->IsLandingPadForAirUnits();
    return false;
}

bool CPoiPD::CanRelease(CPoi& object) {
    auto* mobile = dynamic_cast<CPoiObject*>(&object);
    CPoiObject* transport = GetTransport();
    if (!mobile || !transport) return false;
    if (mobile->IsGroundUnit()) {
        IOrderMobile* carrier = AsOrderMobile(transport);
        return carrier && carrier->CanDropOffGroundUnitsAnywhere();
    }
    if (mobile->IsAirUnit()) return transport->CanLaunchAirUnits();
    return false;
}

// Without a world the time is 0, so a point that starts later than 0 then counts as removed.
float CPoiPD::CurrentTime() const {
    CWorldDesc* world = GetWorld();
    return world ? world->GetCurrentTime() : 0.0f;
}

// Both ends belong to the window, and an end of 0 means it never closes. With start 5 and end 8,
// times 5 and 8 are inside and 4 and 8.5 are outside; with start 5 and end 0, time 100 is still
// inside.
bool CPoiPD::IsInTimeWindow(float time) const {
    if (time < m_fStartTime) return false;
    return !(m_fEndTime != 0.0f && m_fEndTime < time);
}

// Worked out from the clock at each call, not stored: a point whose window has not opened yet
// counts as removed too, and SetTimes can bring one back.
bool CPoiPD::IsRemoved() const { return !IsInTimeWindow(CurrentTime()); }

int CPoiPD::GetOwner() const {
    CPoiObject* transport = GetTransport();
    return transport ? transport->GetOwner() : 0;
}

int CPoiPD::GetRelationToLocalPlayer() const {
    CPoiObject* transport = GetTransport();
    return transport ? transport->GetRelationToLocalPlayer() : 0;
}

// Selection is passed on to the transport and to the units of both lists; those that cannot be
// found are skipped. The draw flag is added on deselecting as well as on selecting.
void CPoiPD::SetSelected(bool selected) {
    if (CPoiObject* transport = GetTransport()) {
        transport->SetSelected(selected);
        transport->AddDrawFlags(2);
    }
    for (auto* list : {&m_lstBoarding, &m_lstDropOff})
        for (auto& handle : *list)
            if (CPoiObject* mobile = handle->Get()) mobile->SetSelected(selected);
}

bool CPoiPD::ApplyRecord(const CBaseObject_Flat& flat) {
    const auto* record = dynamic_cast<const CPoiPD_Flat*>(&flat);
    if (!record) return false;
    ApplyFlat(*record);
    return true;
}

void CPoiPD::FindLandingPoint() {
    CWorldDesc* world = GetWorld();
    if (!world) return;
    const SMapPoint at = GetMapPosition();
    // A cell is 4 map units wide and the cast cuts off the fraction, so x = 10 falls in cell 2.
    const int cx = static_cast<int>(at.x / 4.0f);
    const int cy = static_cast<int>(at.y / 4.0f);
    // A geo id of 0 means no land was found for the cell, which is what counts as being at sea.
    m_bAtSea = world->FindNearestLandGeoId(cx, cy, 0, 0) == 0;
    CLocation landing;
    int geoId = 0;
    // Without a usable landing both coordinates become -2 and the flag just set is cleared again.
    // After this method, at sea therefore implies that a landing point was found.
    if (!world->FindNearestMajorLand(at.x, at.y, landing, geoId) || landing.m_fX == -2.0f) {
        m_bAtSea = false;
        landing = CLocation(-2.0f, -2.0f);
    }
    m_fLandingX = landing.m_fX;
    m_fLandingY = landing.m_fY;
}

void CPoiPD::SetTransport(int id) { m_hTransport.SetId(id); }

// The caller owns the handle. Without a world it gets a null table, which AttachToWorld replaces
// later.
std::unique_ptr<CPoiPD::CMobileHandle> CPoiPD::MakeHandle(int id) {
    CWorldDesc* world = GetWorld();
    return std::make_unique<CMobileHandle>(world ? &world->GetObjectTable() : nullptr, id, this);
}

// The unit must already be in the world, so nothing is added before the point is attached.
// Duplicates are not checked: the same id added twice gives two handles.
bool CPoiPD::AddMobile(std::vector<std::unique_ptr<CMobileHandle>>& list, int id) {
    CWorldDesc* world = GetWorld();
    auto* object = world ? dynamic_cast<CPoiObject*>(world->GetPoi(id)) : nullptr;
    if (!object || !object->IsMobileKind()) return false;
    list.push_back(MakeHandle(id));
    return true;
}

void CPoiPD::AddBoarding(int id) { AddMobile(m_lstBoarding, id); }
void CPoiPD::AddDropOff(int id) { AddMobile(m_lstDropOff, id); }

namespace {
// Compares ids, not objects, and takes out all handles with that id, duplicates included. The
// others keep their order.
template <class List>
void RemoveId(List& list, int id) {
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& handle) { return handle->GetId() == id; }),
               list.end());
}

// Returns a copy that stays valid while the list changes. It can hold ids of units that are gone,
// so callers must expect a lookup to find nothing.
template <class List>
std::vector<int> IdsOf(const List& list) {
    std::vector<int> ids;
    for (const auto& handle : list) ids.push_back(handle->GetId());
    return ids;
}
}  // namespace

void CPoiPD::RemoveBoarding(const CPoiObject& mobile) { RemoveId(m_lstBoarding, mobile.GetId()); }
void CPoiPD::RemoveDropOff(const CPoiObject& mobile) { RemoveId(m_lstDropOff, mobile.GetId()); }
std::vector<int> CPoiPD::GetBoardingIds() const { return IdsOf(m_lstBoarding); }
std::vector<int> CPoiPD::GetDropOffIds() const { return IdsOf(m_lstDropOff); }

// Works through the drop-off units in two independent steps: end the Exit order, then put the unit
// ashore. If the transport is gone the orders are still ended, but no unit is moved. The drop-off
// list is not cleared here.
void CPoiPD::ReleaseDropOffs() {
    CWorldDesc* world = GetWorld();
    CPoiObject* transport = GetTransport();
    if (!world) return;
    // Copies of the ids: removing an order can change the lists.
    for (int id : GetDropOffIds()) {
        auto* mobile = dynamic_cast<CPoiObject*>(world->GetPoi(id));
        if (!mobile) continue;
        if (IOrderMobile* orders = AsOrderMobile(mobile)) {
            CUnitOrder* current = orders->GetFirstOrder();
            // Only the first order is looked at, and it must name this point; an Exit aimed at
            // another point stays.
            if (current && current->GetType() == enumType_Exit && current->GetTargetId() == m_iId)
                orders->RemoveOrder(*current);
        }
        // A unit that is not inside this transport keeps its place. One that is inside leaves its
        // container before it is placed on the map.
        if (transport && mobile->IsInside(*transport)) {
            mobile->SetContainer(0, false);
            mobile->PlaceAt(m_fLandingX, m_fLandingY);
        }
    }
}

// The record's lists are emptied first, so a record can be filled again without piling up old ids.
void CPoiPD::FillFlat(CPoiPD_Flat& flat) const {
    flat.m_iId = m_iId;
    flat.m_iTransportId = m_hTransport.GetId();
    const SMapPoint at = GetMapPosition();
    flat.m_fX = at.x;
    flat.m_fY = at.y;
    flat.m_bAtSea = m_bAtSea;
    flat.m_fLandingX = m_fLandingX;
    flat.m_fLandingY = m_fLandingY;
    flat.m_fStartTime = m_fStartTime;
    flat.m_fEndTime = m_fEndTime;
    flat.m_lstBoarding.clear();
    for (int id : GetBoardingIds()) flat.m_lstBoarding.push_back(id);
    flat.m_lstDropOff.clear();
    for (int id : GetDropOffIds()) flat.m_lstDropOff.push_back(id);
}

// The record's own id is not applied. The lists are rebuilt through AddBoarding and AddDropOff, so
// unlike in Deserialize an id the world does not know as a mobile is dropped: the units must be in
// the world before the record is applied.
void CPoiPD::ApplyFlat(const CPoiPD_Flat& flat) {
    SetTransport(flat.m_iTransportId);
    SetPosition(flat.m_fX, flat.m_fY);
    m_bAtSea = flat.m_bAtSea;
    m_fLandingX = flat.m_fLandingX;
    m_fLandingY = flat.m_fLandingY;
    m_fStartTime = flat.m_fStartTime;
    m_fEndTime = flat.m_fEndTime;
    ClearBoarding();
    ClearDropOff();
    for (int id : flat.m_lstBoarding) AddBoarding(id);
    for (int id : flat.m_lstDropOff) AddDropOff(id);
}

void CPoiPD::OnResourceDeleted(CResourceLink* link) {
    // A mobile that goes: its handle has forgotten it already and finds
    // nothing from now on; the lists keep the id for the records.
    (void)link;
}

// Reinforcement points

CReinforcementsPoint::CReinforcementsPoint() { m_nKind = enumPoiPlain; }

CReinforcementsPoint::~CReinforcementsPoint() {
    if (CWorldDesc* world = GetWorld(); world && m_iId != 0) world->RemovePoi(m_iId);
}

void CReinforcementsPoint::Serialize(CByteStream& stream) const {
    stream.WriteTag("Zb");
    stream.WriteByte(1);
    stream.WriteInt32(m_iNumber);
    CPoi::Serialize(stream);
}

// The version byte is read past without a check. The label width is not part of the record and
// keeps its value.
void CReinforcementsPoint::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetByte();
    m_iNumber = stream.GetInt32();
    CPoi::Deserialize(stream);
}

CString CReinforcementsPoint::GetLabelText() const {
    CString text;
    text.Format(L"%d", m_iNumber);
    return text;
}

// Scheduled reinforcements

void CReinforcementUnit::Write(CByteStream& stream) const {
    stream.WriteByte(kVersion);
    stream.WriteInt32(m_iLocationId);
    stream.WriteInt32(m_iPlayer);
    stream.WriteUnicodeString(m_strUnitName);
    stream.WriteUnicodeString(m_strUnitType);
    stream.WriteInt32(m_iArrivalTurn);
}

// The version is checked before a member changes, so an unknown one leaves the object as it was.
// Short data is noticed only after the last field, when members may already be overwritten; use
// the values only if this returns true.
bool CReinforcementUnit::Read(CByteStream& stream) {
    if (stream.GetByte() != kVersion) return qel::save::Fail(stream);
    m_iLocationId = stream.GetInt32();
    m_iPlayer = stream.GetInt32();
    m_strUnitName = stream.GetUnicodeString();
    m_strUnitType = stream.GetUnicodeString();
    m_iArrivalTurn = stream.GetInt32();
    return !stream.HasOverrun();
}

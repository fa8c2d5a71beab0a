/*
 * Implements the shared base of map objects: their stream records, their ties to the world and
 * their geography queries. The queries convert the position to cells and ask the world; without a
 * world they answer 0 or false.
 */
#include "objects/Poi.h"

#include "core/ByteStream.h"
#include "objects/ObjectServices.h"
#include "world/FloatToInt.h"
#include "world/WorldDesc.h"

namespace {
// World units to cells: the starting position 50.0 gives 12.5, hence cell 12.
int PoiCellOf(float units) { return TruncateToInt(units / 4.0f); }
}  // namespace

void CPoi_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("XT");
    stream.WriteInt32(1);
    stream.WriteInt32(m_nDetail);
    stream.WriteFloat(m_fX);
    stream.WriteFloat(m_fY);
    CBaseObject_Flat::Serialize(stream);
}

// Reads in exactly the order Serialize writes; tag and version are consumed only to reach the
// fields behind them.
void CPoi_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetInt32();
    m_nDetail = stream.GetInt32();
    m_fX = stream.GetFloat();
    m_fY = stream.GetFloat();
    CBaseObject_Flat::Deserialize(stream);
}

CPoi::CPoi() {
    m_nKind = enumPoiPlain;
    m_ptPosition = {50.0f, 50.0f};
}

CPoi::~CPoi() {
    // Unregisters through the map world, a separate pointer from m_pWorld, so that no pointer to
    // the dead object stays there.
    if (m_pMapWorld) m_pMapWorld->UnregisterMapObject(this);
}

int CPoi::AttachToWorld(CWorldDesc* world, int requestedId) {
    const int id = CBaseObject::AttachToWorld(world, requestedId);
    AttachToMapWorld(world);
    return id;
}

void CPoi::Serialize(CByteStream& stream) const {
    stream.WriteTag("Y1");
    stream.WriteByte(1);
    WritePosition(stream);
    stream.WriteBool(m_bRemoved);
    CBaseObject::Serialize(stream);
}

void CPoi::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetByte();
    ReadPosition(stream);
    m_bRemoved = stream.GetBool();
    CBaseObject::Deserialize(stream);
}

// The flag is set first because RemovePoi may destroy this object; touch no member after that
// call.
void CPoi::Remove() {
    m_bRemoved = true;
    if (m_pWorld) m_pWorld->RemovePoi(m_iId);
}

// Takes world units, unlike the cell-based searches below.
int CPoi::GetGeoId() const { return m_pWorld ? m_pWorld->GetGeoIdAt(m_ptPosition.x, m_ptPosition.y) : 0; }

int CPoi::GetLandGeoIdNear(float x, float y) const {
    return m_pWorld ? m_pWorld->FindNearestLandGeoId(PoiCellOf(x), PoiCellOf(y), 3, 3) : 0;
}

int CPoi::GetNearestLandGeoId() const { return GetLandGeoIdNear(m_ptPosition.x, m_ptPosition.y); }

int CPoi::GetNearestWaterGeoId() const {
    return m_pWorld ? m_pWorld->FindNearestWaterGeoId(PoiCellOf(m_ptPosition.x), PoiCellOf(m_ptPosition.y), 3, 3) : 0;
}

// Search extents of 0 keep the lookup to the object's own cell, where the nearest-land query
// passes 3.
int CPoi::GetLandGeoIdAtCell() const {
    return m_pWorld ? m_pWorld->FindNearestLandGeoId(PoiCellOf(m_ptPosition.x), PoiCellOf(m_ptPosition.y), 0, 0) : 0;
}

int CPoi::GetWaterGeoIdAtCell() const {
    return m_pWorld ? m_pWorld->FindNearestWaterGeoId(PoiCellOf(m_ptPosition.x), PoiCellOf(m_ptPosition.y), 0, 0) : 0;
}

bool CPoi::IsCoastal() const {
    return m_pWorld && m_pWorld->IsLandNear(PoiCellOf(m_ptPosition.x), PoiCellOf(m_ptPosition.y), 1, 1);
}

bool CPoi::IsNearWater() const {
    return m_pWorld && m_pWorld->IsWaterNear(PoiCellOf(m_ptPosition.x), PoiCellOf(m_ptPosition.y), 1, 1);
}

float CPoi::GetQuickCombatEstimate(CPoi& a, CPoi& b) { return GetObjectServices().GetQuickCombatEstimate(a, b); }

void CPoi::StartHitFlash() {
    AddAnimator(std::make_unique<CPoiAnimator>());
    GetObjectServices().StartHitFlash(*this);
}

void CPoi::UpdateAnimators(double clock) {
    // An animator whose Update returns false is finished; erasing its unique_ptr destroys it.
    std::erase_if(m_lstAnimators, [clock](const std::unique_ptr<CPoiAnimator>& animator) {
        return !animator->Update(clock);
    });
}

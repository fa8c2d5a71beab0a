/*
 * Saves a mountain's picture variant, carries it to players in a flat record, and stamps the
 * mountain's footprint into the world's terrain code map. The variant is handled here, while the
 * base class saves, loads, fills and applies the rest. MakeServerToPlayerFlat builds the record
 * that ApplyRecord later takes in.
 */
#include "objects/Mountain.h"

#include <cstdlib>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "world/FloatToInt.h"
#include "world/WorldDesc.h"

void CMountain_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("Z5");
    stream.WriteInt32(1);
    stream.WriteInt32(m_nVariant);
    CPoiObject_ServerToPlayerFlat::Serialize(stream);
}

void CMountain_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    // The tag and version are read only to move the stream past them; their values are not
    // checked.
    stream.GetStringA();
    stream.GetInt32();
    m_nVariant = stream.GetInt32();
    CPoiObject_ServerToPlayerFlat::Deserialize(stream);
}

CMountain::CMountain() { m_nKind = enumPoiMountain; }

void CMountain::Serialize(CByteStream& stream) const {
    stream.WriteTag("Z4");
    stream.WriteInt32(m_nVariant);
    CPoiObject::Serialize(stream);
}

void CMountain::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    m_nVariant = stream.GetInt32();
    CPoiObject::Deserialize(stream);
}

void CMountain::MarkTerrain(CWorldDesc& world) const {
    if (world.SharesMainGrids()) return;
    CByteMap* derived = world.GetTerrainCodeMap();
    if (!derived) return;
    // Position (42, 30) gives cell (10, 7), so the loops cover x 5 to 15 and y 4 to 10: 77 cells,
    // 73 without the corners.
    const int cx = TruncateToInt(m_ptPosition.x / 4.0f);
    const int cy = TruncateToInt(m_ptPosition.y / 4.0f);
    for (int i = cx - 5; i <= cx + 5; ++i) {
        for (int j = cy - 3; j <= cy + 3; ++j) {
            if (std::abs(i - cx) == 5 && std::abs(j - cy) == 3) continue;
            // WrapCell can change its arguments, so it gets copies and the loop counters stay
            // intact.
            int x = i;
            int y = j;
            if (!world.WrapCell(x, y) || x >= derived->GetWidth() || y >= derived->GetHeight()) continue;
            if (world.GetTerrainAtCell(x, y) > 7) derived->SetCell(x, y, kMountainCell);
        }
    }
}

void CMountain::FillServerToPlayerFlat(CMountain_ServerToPlayerFlat& flat, int player, int detail) const {
    CPoiObject::FillServerToPlayerFlat(flat, player, detail);
    flat.m_nVariant = m_nVariant;
}

void CMountain::ApplyServerToPlayerFlat(const CMountain_ServerToPlayerFlat& flat) {
    m_nVariant = flat.m_nVariant;
    CPoiObject::ApplyServerToPlayerFlat(flat);
}

bool CMountain::ApplyRecord(const CBaseObject_Flat& flat) {
    // A record of another class gives null here, and the mountain is left unchanged.
    const auto* record = dynamic_cast<const CMountain_ServerToPlayerFlat*>(&flat);
    if (!record) return false;
    ApplyServerToPlayerFlat(*record);
    return true;
}

std::unique_ptr<CBaseObject_Flat> CMountain::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    auto flat = std::make_unique<CMountain_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::Mountain;
    return flat;
}

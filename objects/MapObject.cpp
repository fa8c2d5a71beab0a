/*
 * Saves and restores an object's position as two floats, and derives from its y the key that
 * orders drawing. UpdateDrawOrder compares the fresh key with the one the object is filed under.
 * Only when they differ is the object handed to its world or, lacking one, the key simply
 * recorded.
 */
#include "objects/MapObject.h"

#include "core/ByteStream.h"
#include "world/FloatToInt.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

void CMapObject::WritePosition(CByteStream& stream) const {
    stream.WriteFloat(m_ptPosition.x);
    stream.WriteFloat(m_ptPosition.y);
}

void CMapObject::ReadPosition(CByteStream& stream) {
    m_ptPosition.x = stream.GetFloat();
    m_ptPosition.y = stream.GetFloat();
}

void CMapObject::UpdateDrawOrder(int frameCounter) {
    if (SkipsDrawOrder()) return;
    const int row = TruncateToInt(GetMapPosition().y);
    m_nRow = row;
    // An unmoved object is re-keyed on one frame in 20 only, spreading the work.
    if (row == m_nLastRow && ((row % 20) + 20) % 20 != frameCounter) return;
    m_nLastRow = row;
    // The key uses the unwrapped row. At row 120, layer 2, depth 0, a unit gets 120 + 100 + 200 =
    // 420, or 321 once landed.
    int key = row;
    const CWorldBuildDesc* settings = m_pMapWorld ? m_pMapWorld->GetSettings() : nullptr;
    const int height = settings ? settings->m_iWorldHeight : 0;
    if (height > 0) {
        // Brings negative rows into range too: with height 100, -5 becomes 95.
        m_nRow = ((m_nRow % height) + height) % height;
    }
    const bool unitLike = m_nKind == enumPoiUnit || m_nKind == enumPoiUnitGroup;
    bool landed = false;
    if (unitLike) {
        key += GetContainerDepthForDrawing();
        landed = IsLandedForDrawing();
        if (landed) key += 1;
    }
    if ((unitLike && !landed) || m_nKind == enumMapObjectAnimation) key += 50 * GetDrawLayer();
    key += 200;
    m_nDrawKey = key;
    if (key == m_nSortedKey) return;
    IMapObject* self = AsMapObject();
    if (m_pMapWorld && self) {
        m_pMapWorld->MoveToDrawBucket(self);
    } else {
        m_nSortedKey = key;
    }
}

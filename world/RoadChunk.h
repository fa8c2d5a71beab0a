// CRoadChunk: a road segment record of the world, indexed by its id in the
// world's road-chunk table, with the ids of the chunks it is joined to.
#pragma once

#include "core/IntList.h"
#include "world/Location.h"

class CByteStream;

class CRoadChunk {
public:
    // Ids from outside bytes must be 1..kMaxId: the world's table grows to the id.
    static constexpr int kMaxId = 1 << 20;

    // Saving: int32 id, position, int32 link count, the link ids. The bool, the
    // geo id and the further values are not saved. The reader adds each link
    // with AddLink; false on a short stream or an id outside 1..kMaxId.
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);

    // Appends the id unless the list already holds it.
    void AddLink(int id);
    static bool IsValidId(int id) { return id >= 1 && id <= kMaxId; }

    int m_iId = 0;               // index in the world's table
    bool m_bFlag = false;        // not used by the world
    CLocation m_Location;        // world units
    int m_iRoadGeoId = 0;        // 0 = none yet
    int m_iValue1 = 0;           // not used by the world
    int m_iValue2 = 0;
    float m_fValue = 0.0f;
    CIntList m_Links;            // joined chunk ids, each at most once
};

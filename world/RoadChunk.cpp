/*
 * Writes a road chunk to a byte stream and reads it back, keeping link ids unique. Reading fills
 * locals first, so a rejected record leaves the chunk unchanged.
 */
#include "world/RoadChunk.h"

#include <unordered_set>
#include <utility>

#include "core/ByteStream.h"

void CRoadChunk::Serialize(CByteStream& stream) const {
    stream.WriteInt32(m_iId);
    m_Location.Serialize(stream);
    stream.WriteInt32(m_Links.GetCount());
    for (int32_t id : m_Links) stream.WriteInt32(id);
}

bool CRoadChunk::Deserialize(CByteStream& stream) {
    const int id = stream.GetInt32();
    CLocation location;
    location.Deserialize(stream);
    const int count = stream.GetInt32();
    // Dividing the remaining bytes avoids overflow in count * 4; 10 bytes left allow at most 2
    // links.
    if (stream.HasOverrun() || !IsValidId(id) || count < 0 || count > stream.GetRemaining() / 4) {
        stream.SetOverrun();
        return false;
    }
    // A set keeps AddLink's "each id once" linear on long hostile lists.
    std::unordered_set<int32_t> seen(m_Links.begin(), m_Links.end());
    // Starts from the links already held, so new ids are appended in stream order.
    CIntList links = m_Links;
    for (int i = 0; i < count; ++i) {
        const int32_t link = stream.GetInt32();
        if (seen.insert(link).second) links.AddTail(link);
    }
    m_iId = id;
    m_Location = location;
    m_Links = std::move(links);
    return true;
}

void CRoadChunk::AddLink(int id) {
    if (!m_Links.Contains(id)) m_Links.AddTail(id);
}

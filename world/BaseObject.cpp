/*
 * Saves and reads back the id alone, for records and world objects alike; the world pointer is not
 * in the stream, so SetWorld or AttachToWorld has to supply it.
 */
#include "world/BaseObject.h"

#include "core/ByteStream.h"
#include "world/WorldDesc.h"

void CBaseObject_Flat::Serialize(CByteStream& stream) const { stream.WriteInt32(m_iId); }
void CBaseObject_Flat::Deserialize(CByteStream& stream) { m_iId = stream.GetInt32(); }

int CBaseObject::AttachToWorld(CWorldDesc* world, int requestedId) {
    m_pWorld = world;
    m_iId = world ? world->AddObject(this, requestedId) : 0;
    return m_iId;
}

void CBaseObject::Serialize(CByteStream& stream) const { stream.WriteInt32(m_iId); }
void CBaseObject::Deserialize(CByteStream& stream) { m_iId = stream.GetInt32(); }

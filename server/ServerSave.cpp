// The server world's save section "Xh".
#include "core/ByteStream.h"
#include "server/WorldDescServer.h"

void CWorldDescServer::Serialize(CByteStream& stream) const {
    CWorldDesc::Serialize(stream);
}

bool CWorldDescServer::Deserialize(CByteStream& stream) {
    return CWorldDesc::Deserialize(stream);
}

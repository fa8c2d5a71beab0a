#include "core/ObjectReader.h"

#include <string>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/StreamObject.h"

namespace {

// Runs a creator and classifies its result; an unknown frame never moves the cursor.
std::unique_ptr<CStreamObject> Create(ObjectCreator creator, CByteStream& stream, CWorldDesc* pWorld,
                                      EObjectRead* pStatus) {
    const int start = stream.GetPosition();
    std::unique_ptr<CStreamObject> object = creator ? creator(stream, pWorld) : nullptr;
    EObjectRead status = EObjectRead::Object;
    if (!object) {
        if (stream.GetPosition() != start) {
            status = EObjectRead::Discarded;
        } else {
            status = EObjectRead::Unknown;
        }
    }
    if (pStatus) *pStatus = status;
    return object;
}

}  // namespace

void SkipClassId(CByteStream& stream, int /*classId*/) {
    if (stream.GetRemaining() > 0 && stream.PeekByte() == 0) stream.GetInt32();
}

std::unique_ptr<CStreamObject> ReadObject(CByteStream& stream, CWorldDesc* pWorld, EObjectRead* pStatus) {
    if (stream.GetRemaining() > 0 && stream.PeekByte() != 0) return ReadObjectByTag(stream, pWorld, pStatus);

    // A header needs all four bytes; a short one is not a frame at all.
    const CClassIdEntry* entry = nullptr;
    if (stream.GetRemaining() >= 4) entry = GetClassIdEntry(stream.PeekInt32() / 256);
    return Create(entry ? entry->m_pfnCreator : nullptr, stream, pWorld, pStatus);
}

std::unique_ptr<CStreamObject> ReadObjectByTag(CByteStream& stream, CWorldDesc* pWorld, EObjectRead* pStatus) {
    // Each class reads its own tag, so the tag is only looked at here.
    const std::string tag = stream.PeekStringA();
    return Create(FindTagCreator(tag.c_str()), stream, pWorld, pStatus);
}

// The same readers as members of the stream, the form the save code calls.

void CByteStream::SkipClassId(int classId) { ::SkipClassId(*this, classId); }

std::unique_ptr<CStreamObject> CByteStream::ReadObject(CWorldDesc* pWorld, EObjectRead* pStatus) {
    return ::ReadObject(*this, pWorld, pStatus);
}

std::unique_ptr<CStreamObject> CByteStream::ReadObjectByTag(CWorldDesc* pWorld, EObjectRead* pStatus) {
    return ::ReadObjectByTag(*this, pWorld, pStatus);
}

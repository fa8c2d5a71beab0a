// The object reader: rebuilds an object of the right class from the frame at the
// stream's cursor. A first byte of 0 starts a class-id header (int32 id x 256),
// any other byte is the first letter of a section tag.
#pragma once

#include <memory>

class CByteStream;
class CStreamObject;
class CWorldDesc;

// What the reader made of the frame at the cursor.
enum class EObjectRead : int {
    Object,     // an object was read
    Discarded,  // a known record was read and dropped (the cursor moved past it)
    Unknown,    // no class for the id or tag: nothing consumed, the load must fail
};

// Consumes the 4-byte class-id header when the byte at the cursor is 0, else
// leaves the cursor. The id is not compared: the reader trusts its own class is next.
void SkipClassId(CByteStream& stream, int classId);

// Rebuilds the object at the cursor through the class-id registry or the tag
// table; the world is handed to the creator. Null for a discarded record or an
// unknown frame (then with the cursor unmoved); pStatus tells the two apart.
// A class that meets bad data leaves the stream's overrun flag set.
std::unique_ptr<CStreamObject> ReadObject(CByteStream& stream, CWorldDesc* pWorld, EObjectRead* pStatus = nullptr);
// The tag factory alone: the frame at the cursor must start with a tag.
std::unique_ptr<CStreamObject> ReadObjectByTag(CByteStream& stream, CWorldDesc* pWorld,
                                               EObjectRead* pStatus = nullptr);

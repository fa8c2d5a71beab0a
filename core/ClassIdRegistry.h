// The class-id registry and the tag factory's table: which creator rebuilds the
// object behind a numeric class-id header or a section tag.
//
// The classes belong to higher subsystems (game objects, messaging, game events,
// computer players); each of them registers its creators here at start-up, so
// this library never links them. Written only during start-up, read afterwards
// from any thread without a lock.
#pragma once

#include <memory>

class CByteStream;
class CStreamObject;
class CWorldDesc;

// Makes a default object of its class and reads it from the stream (its read
// operation consumes the whole frame, header or tag included). May return null
// for a record that is read and discarded.
using ObjectCreator = std::unique_ptr<CStreamObject> (*)(CByteStream& stream, CWorldDesc* pWorld);

class CClassIdEntry {
public:
    CClassIdEntry(int classId, ObjectCreator creator) : m_iClassId(classId), m_pfnCreator(creator) {}

    int m_iClassId = 0;                   // the id the entry is filed under
    ObjectCreator m_pfnCreator = nullptr;  // rebuilds an object of the class
};

// Class ids
// Files the creator under the id, growing the table to id + 10 slots when the id
// does not fit; a second registration replaces the first. False (nothing
// stored) for a null creator or an id that cannot appear in a header.
bool RegisterClassId(int classId, ObjectCreator creator);
// The entry of the id, or null when the id (taken as unsigned) is outside the
// table or its slot is empty.
const CClassIdEntry* GetClassIdEntry(int classId);
// Number of slots in the table.
int GetClassIdRegistrySize();
// Sizes the table for every class id of the game (310 slots) and keeps what the
// subsystems registered. Called once by the start-up before any stream is read.
void RegisterClassIds();

// Section tags
// Files the creator under a tag of 2 or 3 ASCII letters or digits; a second
// registration replaces the first. False for a null creator or a malformed tag.
bool RegisterTagCreator(const char* tag, ObjectCreator creator);
// The creator of the tag (exact, case-sensitive), or null.
ObjectCreator FindTagCreator(const char* tag);

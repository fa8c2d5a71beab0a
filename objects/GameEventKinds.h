// The object event kinds of the sight, combat, containment and ownership
// groups join the system here: their creators are filed under their tags and
// class ids, and their maker is installed for the events that the objects
// raise themselves. Also the read checks the kinds share.
#pragma once

#include <cstdint>

class CByteStream;
class CPoiObject;

// Files every kind with the object reader ("XX" reads as a capture, "Xa" is
// read and dropped) and installs the maker. Safe to call more than once.
void RegisterGameEventKinds();

// Read checks shared by the kinds: a value out of range marks the stream bad
// (the load then fails) and reads as 0.
// An owner: 0 (nobody) to 10.
int32_t ReadOwnerNumber(CByteStream& stream);
// A flag player: -1 (the owner's own flag) to 10.
int32_t ReadFlagPlayer(CByteStream& stream);
// A count of elements that take at least minBytes each in the bytes left.
int32_t ReadElementCount(CByteStream& stream, int minBytes);

// Helpers for the kinds' application
// A resource amount as a whole number (toward zero; NaN and values beyond
// the int range, which only damaged data holds, are held in range).
int TruncateAmount(float amount);
// The object of that id in the object's world (0 or unknown: null).
CPoiObject* FindWorldObject(const CPoiObject& object, int id);
// Whether the object lives in the server's world.
bool IsOnServerWorld(const CPoiObject& object);
// On the server world, the unit orders aimed at the object react to its change.
void UpdateOrdersTargetingOnServer(CPoiObject& object);

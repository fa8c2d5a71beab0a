// CBaseObject: the base of every map object and unit order, a resource object
// that knows its world and its id there. CBaseObject_Flat: the base of every
// record sent between server and players; its one field is the object id.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ResourceTable.h"

class CByteStream;
class CWorldDesc;

class CBaseObject_Flat : public CStreamObject {
public:
    // Saving: int32 id.
    virtual void Serialize(CByteStream& stream) const;
    virtual void Deserialize(CByteStream& stream);

    // What the world checks of a player's record before applying it (the
    // record classes answer from their own fields).
    // The executor of an order, the mobile of a destination marker, the
    // container of a unit group; 0 for none.
    virtual int GetLinkedObjectId() const { return 0; }
    // The members a unit group record names.
    virtual void CollectMemberIds(std::vector<int>& ids) const { (void)ids; }
    // The position a record carries; false when it carries none.
    virtual bool GetPosition(float& x, float& y) const { (void)x; (void)y; return false; }

    int32_t m_iId = 0;
};

class CBaseObject : public CResourceObj {
public:
    CBaseObject() = default;
    ~CBaseObject() override = default;

    // Stores the world and takes the id the world's AddObject gives (0 asks
    // the world to choose); 0 when the world refused the object.
    virtual int AttachToWorld(CWorldDesc* world, int requestedId);
    // Saving: int32 id.
    virtual void Serialize(CByteStream& stream) const;
    virtual void Deserialize(CByteStream& stream);
    // Stores the world only (before the object reads itself).
    virtual void SetWorld(CWorldDesc* world) { m_pWorld = world; }

    void WriteIdToFlat(CBaseObject_Flat& flat) const { flat.m_iId = m_iId; }
    void ReadIdFromFlat(const CBaseObject_Flat& flat) { m_iId = flat.m_iId; }

    CWorldDesc* GetWorld() const { return m_pWorld; }
    int GetObjectId() const { return m_iId; }

protected:
    CWorldDesc* m_pWorld = nullptr;  // null until attached
    int32_t m_iId = 0;               // 0 until attached
};

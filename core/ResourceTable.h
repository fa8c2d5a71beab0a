// The resource table: every world object lives under an integer id, and every
// reference to it is a handle (core/ResourcePtr.h) that names the table and the
// id. A link per id carries the object, its hold bits, its reference count
// (owning handles + holds) and the handlers told when the object goes.
//
// Only the operations that say so take the table's lock, which the same thread
// may take again. Counts, hold bits and handler lists change without a lock,
// under the world's mutex.
//
// Lock order: the world's mutex, then an object's own lock (a unit's order
// list), then this table's lock, last. The table's lock is a leaf: nothing
// that may take another lock runs under it, so an object is deleted (its
// handlers run) only after the lock is let go (SetHoldForAll, DeleteAll).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/StreamObject.h"
#include "platform/Mutex.h"

class CResourceLink;
class CResourcePtrBase;
class CResourcePtrEventHandler;
class CResourceTable;

// Base of every object that can live in a resource table.
class CResourceObj : public CStreamObject {
public:
    CResourceObj() = default;
    // Tells every handler and leaves the link empty (the link itself stays).
    ~CResourceObj() override;
    // A copy is a new object: it is in no table.
    CResourceObj(const CResourceObj&) : CStreamObject() {}
    CResourceObj& operator=(const CResourceObj&) { return *this; }

    // The id the object is filed under, 0 when it is in no table.
    int GetId() const;
    CResourceLink* GetLink() const { return m_pLink; }
    // Takes the object out of its table as its deletion would, but keeps it alive.
    void NotifyDeleted();

private:
    friend class CResourceTable;
    CResourceLink* m_pLink = nullptr;  // null while the object is in no table
};

// One per id anybody has asked for; made and freed only by the table.
class CResourceLink {
public:
    CResourceLink(const CResourceLink&) = delete;
    CResourceLink& operator=(const CResourceLink&) = delete;

    CResourceTable* GetTable() const { return m_pTable; }
    int GetId() const { return m_iId; }
    CResourceObj* GetObject() const { return m_pObject; }
    uint32_t GetHoldMask() const { return m_uHoldMask; }
    int GetRefCount() const { return m_iRefCount; }
    int GetHandlerCount() const { return static_cast<int>(m_entries.size()); }

    // Handlers
    // Appends h (null is ignored); duplicates are kept, in the order added.
    void AddHandler(CResourcePtrEventHandler* h);
    // Removes every entry whose handler is h.
    void RemoveHandler(CResourcePtrEventHandler* h);
    // Forgets the object, then takes the handlers off one by one, first first,
    // telling each (a handle among them forgets the link whoever its handler is).
    void OnObjectDeleted();
    // Forgets the object, then deletes it (its destructor tells the handlers).
    void DeleteObject();

private:
    friend class CResourceTable;
    friend class CResourcePtrBase;
    friend class CResourceObj;

    // A registered handler and, when a handle put it there, that handle: the
    // handle forgets the link whoever its handler is, so it never keeps a
    // pointer to a deleted object.
    struct SEntry {
        CResourcePtrEventHandler* pHandler;
        CResourcePtrBase* pHandle;
    };

    CResourceLink(CResourceTable* table, int id) : m_pTable(table), m_iId(id) {}
    void AddEntry(CResourcePtrEventHandler* h, CResourcePtrBase* handle);
    // Removes the entries of the handle (with the given handler, or all when null).
    void RemoveEntries(CResourcePtrBase* handle, CResourcePtrEventHandler* h);

    CResourceTable* m_pTable;               // the owning table
    int m_iId;                              // the id
    CResourceObj* m_pObject = nullptr;      // null while the object is not (yet, or any more) there
    uint32_t m_uHoldMask = 0;               // bit n = held by hold n
    int m_iRefCount = 0;                    // owning handles attached + holds set
    std::vector<SEntry> m_entries;          // who is told when the object goes
    bool m_bInMap = false;                  // filed in the table's map under its id
    bool m_bReleased = false;               // marked by a release of holds, for its order
    int32_t m_iLivePlace = -1;              // place in the table's live links, -1 when not there
};

class CResourceTable {
public:
    CResourceTable() = default;
    // DeleteAll, then the links go.
    ~CResourceTable();
    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;

    // Objects
    // Enters the object under the id (0 = the next free one, which moves the
    // next id on) and answers the id. 0 when nothing was entered: a null or
    // already entered object, a negative id, or an id that holds an object.
    int AddObject(CResourceObj* object, int id);
    // The id's object, null when there is none. Locks.
    CResourceObj* GetObject(int id);

    // Links
    // The id's link, made empty on demand. Locks.
    CResourceLink* GetLink(int id);
    // The id's link or null; never makes one. No lock.
    CResourceLink* FindLink(int id) const;
    // Takes the id out of the map; the link stays for the handles that hold it. Locks.
    void RemoveLink(int id);
    // The largest id in the map, 0 when empty. No lock.
    int GetMaxId() const { return m_iMaxId; }
    int GetLinkCount() const { return static_cast<int>(m_links.size()); }
    // DeleteAll is running, or the owner is taking every object down
    // (handlers ignore the notices either sends).
    bool IsDeleting() const { return m_bDeleting || m_bClearing; }
    // Set by an owner that deletes all its objects one by one before DeleteAll.
    void SetClearing(bool clearing) { m_bClearing = clearing; }
    // The id AddObject tries first when it chooses (a player's block of ids).
    void SetNextId(int id) { m_iNextId = id > 0 ? id : 1; }
    // Grows whenever the object an id gives may change (entered, taken out,
    // forgotten or deleted): an answer of GetObject kept with the count
    // holds while the count stays. No lock.
    uint64_t GetChangeCount() const { return m_uChanges.load(std::memory_order_relaxed); }

    // Holds and clearing
    // delta +1 sets hold bit n (0-31) on every object and counts it; -1 releases
    // the bit where it is set, deleting an object whose count falls below 1.
    void SetHoldForAll(int bit, int delta);
    // Tells every handler and forgets every object (whoever owns them was told),
    // deletes objects entered again meanwhile, frees every link; next id 1.
    void DeleteAll();

private:
    friend class CResourceLink;
    void NoteChange() { m_uChanges.fetch_add(1, std::memory_order_relaxed); }
    // Files the link among the live links or takes it out: live while it is
    // in the map and holds an object. Locks.
    void UpdateLive(CResourceLink* link);

    qel::RecursiveMutex m_lock;                          // re-entrant: handlers call back in
    int m_iNextId = 1;                                   // the next id to hand out
    std::unordered_map<int, CResourceLink*> m_links;     // id -> link
    int m_iMaxId = 0;                                    // the largest id in m_links, 0 when none above
    std::vector<std::unique_ptr<CResourceLink>> m_owned; // every link made, in the map or not
    // The links of the map that hold an object, in no order: the holds walk
    // these, not the map, which keeps every link ever made.
    std::vector<CResourceLink*> m_live;
    bool m_bDeleting = false;                            // DeleteAll is running
    bool m_bClearing = false;                            // the owner is removing everything
    std::atomic<uint64_t> m_uChanges{0};                 // see GetChangeCount
};

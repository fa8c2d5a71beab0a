// Handles to the objects of a resource table. A handle saves only the id and
// finds the object lazily, hears when it goes, and when it is an owning handle
// keeps it alive: the object is deleted when the last owner lets go.
//
// A handle is unresolved (id only), attached (link known, object possibly
// null) or null (id 0). An attached handle is listed on its link under its
// handler (itself unless set) and, when it owns, holds one unit of the count.
#pragma once

#include "core/ResourceTable.h"

class CByteStream;

// Told when an object it is registered for goes.
class CResourcePtrEventHandler {
public:
    virtual ~CResourcePtrEventHandler() = default;
    virtual void OnResourceDeleted(CResourceLink* /*link*/) {}
};

class CResourcePtrBase : public CResourcePtrEventHandler {
public:
    ~CResourcePtrBase() override;
    CResourcePtrBase(const CResourcePtrBase&) = delete;
    CResourcePtrBase& operator=(const CResourcePtrBase&) = delete;

    // Reading
    // The object, or null; after the first call a cached pointer (no lookup, no
    // lock). Resolving never makes a link.
    CResourceObj* Get() const;
    // True when the table has an object under the id.
    bool Exists() const;
    bool IsOwner() const { return m_bOwner; }
    CResourceTable* GetTable() const { return m_pTable; }
    int GetId() const { return m_iId; }
    CResourceLink* GetLink() const { return m_pLink; }
    CResourcePtrEventHandler* GetEventHandler() const { return m_pHandler; }

    // Pointing
    // A new id: attaches to its link (made on demand) when there is a table.
    void SetId(int id);
    // A new table for the same id.
    void SetTable(CResourceTable* table);
    // Who is told when the object goes (null = the handle itself). The handler
    // must outlive the handle's registration.
    void SetEventHandler(CResourcePtrEventHandler* h);
    // Points at the link (its table and id), with a new handler when one is given.
    void SetLink(CResourceLink* link, CResourcePtrEventHandler* handler = nullptr);
    // Points where the other points, keeping its own handler.
    void CopyFrom(const CResourcePtrBase& other);
    // Handler (when given), table and id at once.
    void Set(CResourceTable* table, int id, CResourcePtrEventHandler* handler = nullptr);
    // Attaches to the link (taking its table and id) under the handler (the
    // handle itself when null), releasing the link held before; a null link
    // only releases.
    void AttachLink(CResourceLink* link, CResourcePtrEventHandler* handler = nullptr);
    // Releases the link when it is the one this handle is attached to: the
    // handle's entries go and, when owning, its unit of the count (the object is
    // deleted when that leaves the count below 1). Table and id stay, so the
    // next Get resolves again.
    void DetachLink(CResourceLink* link, CResourcePtrEventHandler* handler = nullptr);
    void DetachLink() { DetachLink(m_pLink, m_pHandler); }

    // Saving: the id alone (int32). A read handle resolves on its next Get; a
    // negative id marks the stream bad and reads as none.
    void Serialize(CByteStream& stream) const;
    void Deserialize(CByteStream& stream);

    // Forgets the link and the cached object; keeps table and id.
    void OnResourceDeleted(CResourceLink* link) override;

protected:
    explicit CResourcePtrBase(bool owner) : m_pHandler(this), m_bOwner(owner) {}

private:
    friend class CResourceLink;
    // Registers on newLink under newHandler, then releases the previous link.
    void AttachTo(CResourceLink* newLink, CResourcePtrEventHandler* newHandler) const;
    // Drops this handle's entries and, when owning, its unit of the count.
    void Release(CResourceLink* link) const;
    void ForgetLink(CResourceLink* link) const;

    CResourceTable* m_pTable = nullptr;                 // may be null
    int m_iId = 0;                                      // 0 = none
    mutable CResourceLink* m_pLink = nullptr;           // null until resolved
    mutable CResourcePtrEventHandler* m_pHandler;       // the handle itself unless set
    mutable CResourceObj* m_pCached = nullptr;          // null until resolved
    const bool m_bOwner;                                // counts towards the object's life
};

// Typed handles: the layer only casts what CResourcePtrBase::Get finds.
template <class T>
class CResourcePtr : public CResourcePtrBase {
public:
    explicit CResourcePtr(CResourceTable* table = nullptr, int id = 0, CResourcePtrEventHandler* handler = nullptr)
        : CResourcePtrBase(false) {
        Set(table, id, handler);
    }
    CResourcePtr(const CResourcePtr& other) : CResourcePtrBase(false) { CopyFrom(other); }
    CResourcePtr& operator=(const CResourcePtrBase& other) {
        CopyFrom(other);
        return *this;
    }
    CResourcePtr& operator=(const CResourcePtr& other) {
        CopyFrom(other);
        return *this;
    }

    T* Get() const { return static_cast<T*>(CResourcePtrBase::Get()); }
    T* operator->() const { return Get(); }

protected:
    explicit CResourcePtr(bool owner) : CResourcePtrBase(owner) {}
};

// Non-owning: the object lives on without it.
template <class T>
class CResourceUPtr : public CResourcePtr<T> {
public:
    explicit CResourceUPtr(CResourceTable* table = nullptr, int id = 0, CResourcePtrEventHandler* handler = nullptr)
        : CResourcePtr<T>(false) {
        this->Set(table, id, handler);
    }
    CResourceUPtr(const CResourceUPtr& other) : CResourcePtr<T>(false) { this->CopyFrom(other); }
    CResourceUPtr& operator=(const CResourcePtrBase& other) {
        this->CopyFrom(other);
        return *this;
    }
    CResourceUPtr& operator=(const CResourceUPtr& other) {
        this->CopyFrom(other);
        return *this;
    }
};

// Owning: the object is deleted when the last owner (or hold) lets go.
template <class T>
class CResourceOPtr : public CResourcePtr<T> {
public:
    explicit CResourceOPtr(CResourceTable* table = nullptr, int id = 0, CResourcePtrEventHandler* handler = nullptr)
        : CResourcePtr<T>(true) {
        this->Set(table, id, handler);
    }
    CResourceOPtr(const CResourceOPtr& other) : CResourcePtr<T>(true) { this->CopyFrom(other); }
    CResourceOPtr& operator=(const CResourcePtrBase& other) {
        this->CopyFrom(other);
        return *this;
    }
    CResourceOPtr& operator=(const CResourceOPtr& other) {
        this->CopyFrom(other);
        return *this;
    }
};

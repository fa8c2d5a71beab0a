#include "core/ResourcePtr.h"

#include <atomic>
#include <mutex>

#include "core/ByteStream.h"

CResourcePtrBase::~CResourcePtrBase() {
    CResourceLink* link = m_pLink;
    m_pLink = nullptr;
    m_pCached = nullptr;
    if (link) Release(link);
}

CResourceObj* CResourcePtrBase::Get() const {
    // Threads that only read may meet the same handle at once (the tic's
    // parallel searches): the cached pointer is read and set atomically, and
    // one thread at a time resolves.
    if (CResourceObj* cached = std::atomic_ref(m_pCached).load(std::memory_order_acquire)) return cached;
    if (!m_pTable || m_iId == 0) return nullptr;
    static std::mutex resolving;
    std::lock_guard<std::mutex> lock(resolving);
    if (CResourceObj* cached = std::atomic_ref(m_pCached).load(std::memory_order_relaxed)) return cached;
    if (!m_pLink) {
        // Resolving never makes a link: an id whose object is not there stays unresolved.
        CResourceLink* link = m_pTable->FindLink(m_iId);
        if (!link) return nullptr;
        AttachTo(link, m_pHandler);
    }
    CResourceObj* object = m_pLink->GetObject();
    if (object) std::atomic_ref(m_pCached).store(object, std::memory_order_release);
    return object;
}

bool CResourcePtrBase::Exists() const {
    if (!m_pTable) return false;
    CResourceLink* link = m_pTable->FindLink(m_iId);
    return link && link->GetObject();
}

void CResourcePtrBase::SetId(int id) {
    if (id == m_iId) return;
    m_iId = id;
    m_pCached = nullptr;
    AttachTo(m_pTable && id > 0 ? m_pTable->GetLink(id) : nullptr, m_pHandler);
}

void CResourcePtrBase::SetTable(CResourceTable* table) {
    if (table == m_pTable) return;
    m_pTable = table;
    m_pCached = nullptr;
    AttachTo(table && m_iId > 0 ? table->GetLink(m_iId) : nullptr, m_pHandler);
}

void CResourcePtrBase::SetEventHandler(CResourcePtrEventHandler* h) {
    if (!h) h = this;
    if (h == m_pHandler) return;
    AttachTo(m_pLink, h);
}

void CResourcePtrBase::SetLink(CResourceLink* link, CResourcePtrEventHandler* handler) {
    CResourcePtrEventHandler* h = handler ? handler : m_pHandler;
    if (!link) {
        AttachTo(nullptr, h);
        m_iId = 0;
        m_pCached = nullptr;
        return;
    }
    m_pTable = link->GetTable();
    m_iId = link->GetId();
    AttachTo(link, h);
}

void CResourcePtrBase::CopyFrom(const CResourcePtrBase& other) {
    if (&other == this) return;
    if (other.m_pLink) {
        SetLink(other.m_pLink);
        return;
    }
    // Not resolved yet: the same table and id, resolved on the next Get.
    AttachTo(nullptr, m_pHandler);
    m_pTable = other.m_pTable;
    m_iId = other.m_iId;
    m_pCached = nullptr;
}

void CResourcePtrBase::Set(CResourceTable* table, int id, CResourcePtrEventHandler* handler) {
    CResourcePtrEventHandler* h = handler ? handler : m_pHandler;
    m_pTable = table;
    m_iId = id;
    CResourceLink* link = table && id > 0 ? table->GetLink(id) : nullptr;
    if (link != m_pLink) m_pCached = nullptr;
    AttachTo(link, h);
}

void CResourcePtrBase::AttachLink(CResourceLink* link, CResourcePtrEventHandler* handler) {
    if (link)
        SetLink(link, handler);
    else
        DetachLink();
}

void CResourcePtrBase::DetachLink(CResourceLink* link, CResourcePtrEventHandler* /*handler*/) {
    // Every entry of this handle goes, whichever handler it was filed under.
    if (!link || link != m_pLink) return;
    m_pLink = nullptr;
    m_pCached = nullptr;
    Release(link);
}

void CResourcePtrBase::Serialize(CByteStream& stream) const { stream.WriteInt32(m_iId); }

void CResourcePtrBase::Deserialize(CByteStream& stream) {
    int id = stream.GetInt32();
    if (id < 0) {
        stream.SetOverrun();
        id = 0;
    }
    AttachTo(nullptr, m_pHandler);
    m_pCached = nullptr;
    m_iId = id;
}

void CResourcePtrBase::OnResourceDeleted(CResourceLink* link) { ForgetLink(link); }

void CResourcePtrBase::AttachTo(CResourceLink* newLink, CResourcePtrEventHandler* newHandler) const {
    CResourceLink* old = m_pLink;
    if (newLink == old) {
        // Same link: only the handler changes; the new entry goes on before the old one comes off.
        if (old && newHandler != m_pHandler) {
            old->AddEntry(newHandler, const_cast<CResourcePtrBase*>(this));
            old->RemoveEntries(const_cast<CResourcePtrBase*>(this), m_pHandler);
        }
        m_pHandler = newHandler;
        return;
    }
    m_pHandler = newHandler;
    m_pLink = newLink;
    // Only when set: resolving comes here with it null while other threads read it.
    if (m_pCached) m_pCached = nullptr;
    if (newLink) {
        newLink->AddEntry(newHandler, const_cast<CResourcePtrBase*>(this));
        if (m_bOwner) ++newLink->m_iRefCount;
    }
    if (old) Release(old);
}

void CResourcePtrBase::Release(CResourceLink* link) const {
    link->RemoveEntries(const_cast<CResourcePtrBase*>(this), nullptr);
    if (m_bOwner && --link->m_iRefCount < 1) link->DeleteObject();
}

void CResourcePtrBase::ForgetLink(CResourceLink* link) const {
    if (m_pLink != link) return;
    m_pLink = nullptr;
    m_pCached = nullptr;
}

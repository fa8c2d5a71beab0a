#include "core/ResourceTable.h"

#include <algorithm>
#include <climits>

#include "core/Log.h"
#include "core/ResourcePtr.h"

// ---------------------------------------------------------------------------
// CResourceObj

CResourceObj::~CResourceObj() {
    if (m_pLink) {
        m_pLink->OnObjectDeleted();
        m_pLink = nullptr;
    }
}

int CResourceObj::GetId() const { return m_pLink ? m_pLink->GetId() : 0; }

void CResourceObj::NotifyDeleted() {
    // Cut the link first: a handler that deletes the object then finds nothing to tell.
    CResourceLink* link = m_pLink;
    if (!link) return;
    m_pLink = nullptr;
    link->OnObjectDeleted();
}

// ---------------------------------------------------------------------------
// CResourceLink

void CResourceLink::AddHandler(CResourcePtrEventHandler* h) {
    if (h) m_entries.push_back({h, nullptr});
}

void CResourceLink::RemoveHandler(CResourcePtrEventHandler* h) {
    // Only direct registrations: a handle's own entry goes with the handle.
    std::erase_if(m_entries, [h](const SEntry& e) { return e.pHandle == nullptr && e.pHandler == h; });
}

void CResourceLink::AddEntry(CResourcePtrEventHandler* h, CResourcePtrBase* handle) {
    m_entries.push_back({h ? h : handle, handle});
}

void CResourceLink::RemoveEntries(CResourcePtrBase* handle, CResourcePtrEventHandler* h) {
    std::erase_if(m_entries,
                  [handle, h](const SEntry& e) { return e.pHandle == handle && (!h || e.pHandler == h); });
}

void CResourceLink::OnObjectDeleted() {
    // Forget the object before telling anyone, so that one a handler enters
    // again meanwhile stays entered.
    m_pObject = nullptr;
    m_pTable->NoteChange();
    m_pTable->UpdateLive(this);
    // First in, first told; a handler may add or remove entries while we go.
    while (!m_entries.empty()) {
        SEntry entry = m_entries.front();
        m_entries.erase(m_entries.begin());
        if (entry.pHandle) entry.pHandle->ForgetLink(this);
        if (entry.pHandler) entry.pHandler->OnResourceDeleted(this);
    }
}

void CResourceLink::DeleteObject() {
    CResourceObj* object = m_pObject;
    if (!object) return;
    m_pObject = nullptr;
    m_pTable->NoteChange();
    m_pTable->UpdateLive(this);
    delete object;
}

// ---------------------------------------------------------------------------
// CResourceTable

CResourceTable::~CResourceTable() { DeleteAll(); }

int CResourceTable::AddObject(CResourceObj* object, int id) {
    qel::ScopedLock lock(m_lock);
    if (id == 0) {
        // Skip the ids in use: the search ends after 20 free ids in a row
        // following the last used id it met, or after 50 when it met none.
        long long candidate = m_iNextId;
        long long end = candidate + 50;
        for (long long i = m_iNextId; i < end && i <= INT_MAX; ++i) {
            if (m_links.count(static_cast<int>(i))) {
                candidate = i + 1;
                end = i + 21;
            }
        }
        if (candidate > INT_MAX) return 0;
        m_iNextId = static_cast<int>(candidate);
    }
    if (!object || id < 0 || object->m_pLink) return 0;
    if (id == 0) {
        if (m_iNextId == INT_MAX) return 0;
        id = m_iNextId++;
    }
    CResourceLink* link = GetLink(id);
    // A taken id is a failure the caller must see: the object stays outside.
    if (link->m_pObject) {
        DebugLog(FormatString(L"Error: CResourceTable::AddObject - Object %d already exists", id));
        return 0;
    }
    link->m_pObject = object;
    object->m_pLink = link;
    NoteChange();
    UpdateLive(link);
    return id;
}

CResourceObj* CResourceTable::GetObject(int id) {
    qel::ScopedLock lock(m_lock);
    CResourceLink* link = FindLink(id);
    return link ? link->m_pObject : nullptr;
}

CResourceLink* CResourceTable::GetLink(int id) {
    qel::ScopedLock lock(m_lock);
    auto it = m_links.find(id);
    if (it != m_links.end()) return it->second;
    m_owned.push_back(std::unique_ptr<CResourceLink>(new CResourceLink(this, id)));
    CResourceLink* link = m_owned.back().get();
    m_links.emplace(id, link);
    link->m_bInMap = true;
    m_iMaxId = std::max(m_iMaxId, id);
    return link;
}

CResourceLink* CResourceTable::FindLink(int id) const {
    auto it = m_links.find(id);
    return it == m_links.end() ? nullptr : it->second;
}

void CResourceTable::UpdateLive(CResourceLink* link) {
    qel::ScopedLock lock(m_lock);
    const bool live = link->m_bInMap && link->m_pObject;
    if (live == (link->m_iLivePlace >= 0)) return;
    if (live) {
        link->m_iLivePlace = static_cast<int32_t>(m_live.size());
        m_live.push_back(link);
        return;
    }
    CResourceLink* last = m_live.back();
    m_live[static_cast<size_t>(link->m_iLivePlace)] = last;
    last->m_iLivePlace = link->m_iLivePlace;
    m_live.pop_back();
    link->m_iLivePlace = -1;
}

void CResourceTable::RemoveLink(int id) {
    qel::ScopedLock lock(m_lock);
    if (const auto it = m_links.find(id); it != m_links.end()) {
        it->second->m_bInMap = false;
        UpdateLive(it->second);
    }
    if (m_links.erase(id) != 0 && id == m_iMaxId) {
        m_iMaxId = 0;
        for (const auto& entry : m_links) m_iMaxId = std::max(m_iMaxId, entry.first);
    }
    NoteChange();
}

void CResourceTable::SetHoldForAll(int bit, int delta) {
    if (bit < 0 || bit > 31 || (delta != 1 && delta != -1)) return;
    const uint32_t mask = 1u << bit;
    if (delta > 0) {
        qel::ScopedLock lock(m_lock);
        for (CResourceLink* link : m_live) {
            ++link->m_iRefCount;
            link->m_uHoldMask |= mask;
        }
        return;
    }
    // The bits go under the lock; the objects they alone kept are deleted
    // after it, since their handlers take objects' own locks (see the lock
    // order in the header). Links live as long as the table. The objects
    // go in the map's order, which only a walk of the whole map gives: it
    // is taken only when some object goes.
    std::vector<std::pair<CResourceLink*, const CResourceObj*>> released;
    {
        qel::ScopedLock lock(m_lock);
        size_t marked = 0;
        for (CResourceLink* link : m_live) {
            if (!(link->m_uHoldMask & mask)) continue;
            link->m_uHoldMask &= ~mask;
            if (--link->m_iRefCount < 1) {
                link->m_bReleased = true;
                ++marked;
            }
        }
        if (marked > 0) {
            released.reserve(marked);
            for (auto& [id, link] : m_links) {
                if (!link->m_bReleased) continue;
                link->m_bReleased = false;
                released.emplace_back(link, link->m_pObject);
                if (released.size() == marked) break;
            }
        }
    }
    // An earlier deletion's handlers may have deleted one already.
    for (const auto& [link, object] : released)
        if (link->m_pObject == object && link->m_iRefCount < 1) link->DeleteObject();
}

void CResourceTable::DeleteAll() {
    {
        qel::ScopedLock lock(m_lock);
        if (m_bDeleting) return;  // a handler clearing the table being cleared
        m_bDeleting = true;
        m_iNextId = 1;
    }
    // Handlers run outside the lock: they take objects' own locks.

    // Tell everyone, links out of the map included (their memory goes below).
    // The objects are not deleted: whoever owns them has been told.
    for (size_t i = 0; i < m_owned.size(); ++i) {
        CResourceLink* link = m_owned[i].get();
        if (link->m_pObject) link->m_pObject->m_pLink = nullptr;
        link->OnObjectDeleted();
    }

    // Objects entered again by a handler meanwhile are deleted; the links go.
    std::vector<std::unique_ptr<CResourceLink>> links;
    {
        qel::ScopedLock lock(m_lock);
        links.swap(m_owned);
        m_links.clear();
        for (CResourceLink* link : m_live) link->m_iLivePlace = -1;
        m_live.clear();
        for (auto& link : links) link->m_bInMap = false;
        m_iMaxId = 0;
        NoteChange();
    }
    for (auto& link : links) {
        link->DeleteObject();
        if (!link->m_entries.empty()) link->OnObjectDeleted();
    }
    qel::ScopedLock lock(m_lock);
    m_bDeleting = false;
}

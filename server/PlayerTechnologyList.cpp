/*
 * Holds, per player number, the names of the technologies that player knows, and moves that table
 * to and from a byte stream. The list finds a record by walking its entries, and adding goes
 * through the same search first, so a player gets no second record that way. Reading is all or
 * nothing for the list: after a failure the caller is left with an empty list, or with null from
 * the reader function at the end.
 */
#include "server/PlayerTechnologyList.h"

#include "core/ByteStream.h"
#include "world/SaveReading.h"

void CPlayerTechnologyObject::Write(CByteStream& stream) const {
    stream.WriteInt32(m_iPlayer);
    qel::save::WriteNames(stream, m_Technologies);
}

bool CPlayerTechnologyObject::Read(CByteStream& stream) {
    m_iPlayer = stream.GetInt32();
    std::vector<CString> names;
    // On failure the player number has already been overwritten, but the names held before are
    // untouched.
    if (!qel::save::ReadNames(stream, names)) return false;
    m_Technologies.insert(m_Technologies.end(), names.begin(), names.end());
    return true;
}

bool CPlayerTechnologyObject::HasTechnology(const CString& name) const {
    for (const CString& known : m_Technologies)
        if (known == name) return true;
    return false;
}

void CPlayerTechnologyObjectList::Write(CByteStream& stream) const { qel::save::WriteRecords(stream, m_Records); }

bool CPlayerTechnologyObjectList::Read(CByteStream& stream) {
    m_Records.clear();
    // A record is at least its player and its name count.
    if (qel::save::ReadRecords(stream, 8, m_Records)) return true;
    // The records read before the bad one would otherwise stay and pass for a complete list.
    m_Records.clear();
    return false;
}

CPlayerTechnologyObject* CPlayerTechnologyObjectList::Find(int player) const {
    for (const auto& record : m_Records)
        if (record->m_iPlayer == player) return record.get();
    return nullptr;
}

CPlayerTechnologyObject& CPlayerTechnologyObjectList::FindOrCreate(int player) {
    if (CPlayerTechnologyObject* record = Find(player)) return *record;
    // Each record is its own heap object, so references handed out earlier stay valid when the
    // vector grows.
    m_Records.push_back(std::make_unique<CPlayerTechnologyObject>());
    m_Records.back()->m_iPlayer = player;
    return *m_Records.back();
}

bool CPlayerTechnologyObjectList::HasTechnology(int player, const CString& name) const {
    const CPlayerTechnologyObject* record = Find(player);
    return record && record->HasTechnology(name);
}

void CPlayerTechnologyObjectList::SetTechnologies(int player, const std::vector<CString>& names) {
    FindOrCreate(player).m_Technologies = names;
}

void CPlayerTechnologyObjectList::CopyFrom(const CPlayerTechnologyObjectList& other) {
    // Copying onto itself would clear the source before it is read.
    if (&other == this) return;
    m_Records.clear();
    for (const auto& record : other.m_Records) m_Records.push_back(std::make_unique<CPlayerTechnologyObject>(*record));
}

std::unique_ptr<IPlayerTechnologyList> CreatePlayerTechnologyList() {
    return std::make_unique<CPlayerTechnologyObjectList>();
}

std::unique_ptr<IPlayerTechnologyList> ReadPlayerTechnologyList(CByteStream& stream) {
    auto list = std::make_unique<CPlayerTechnologyObjectList>();
    if (!list->Read(stream)) return nullptr;
    return list;
}

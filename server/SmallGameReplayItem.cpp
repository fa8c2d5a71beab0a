/*
 * Keeps, for each site, a list of owner changes and answers who held it at a given turn.
 * UpdateRegion finds or creates the site's item and lets AddOwnerChange record only real changes,
 * while Save and Load carry the items in list order. GetOwnerAtTurn relies on changes being added
 * in turn order, since nothing here sorts them.
 */
#include "server/SmallGameReplayItem.h"

#include "core/ByteStream.h"

// Later matches overwrite earlier ones, so the last fitting change wins. With owner 1 from turn 3
// and owner 2 from turn 8, turn 5 gives 1, turn 8 gives 2 and turn 2 gives -1.
int CSmallGameReplayItem::GetOwnerAtTurn(int turn) const {
    const auto at = static_cast<int16_t>(turn);
    int owner = -1;
    for (const CSmallGameReplayItemOwner& record : m_Owners)
        if (record.m_nTurn <= at) owner = record.m_nOwner;
    return owner;
}

void CSmallGameReplayItem::AddOwnerChange(int turn, int owner) {
    if (!m_Owners.empty() && m_Owners.back().m_nOwner == owner) return;
    m_Owners.push_back({static_cast<int16_t>(owner), static_cast<int16_t>(turn)});
}

void CSmallGameReplayItem::Save(CByteStream& stream) const {
    stream.WriteInt32(m_iRegionId);
    stream.WriteFloat(m_Position.m_fX);
    stream.WriteFloat(m_Position.m_fY);
    stream.WriteInt32(static_cast<int32_t>(m_Owners.size()));
    for (const CSmallGameReplayItemOwner& record : m_Owners) {
        stream.WriteInt16(record.m_nOwner);
        stream.WriteInt16(record.m_nTurn);
    }
}

bool CSmallGameReplayItem::Load(CByteStream& stream) {
    m_iRegionId = stream.GetInt32();
    m_Position.m_fX = stream.GetFloat();
    m_Position.m_fY = stream.GetFloat();
    const int count = stream.GetInt32();
    if (stream.HasOverrun() || count < 0 ||
        count > stream.GetRemaining() / CSmallGameReplayItemList::kOwnerBytes) {
        stream.SetOverrun();
        return false;
    }
    m_Owners.reserve(m_Owners.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CSmallGameReplayItemOwner record;
        record.m_nOwner = stream.GetInt16();
        record.m_nTurn = stream.GetInt16();
        m_Owners.push_back(record);
    }
    return !stream.HasOverrun();
}

void CSmallGameReplayItemList::UpdateRegion(int regionId, float x, float y, int owner, int turn) {
    for (CSmallGameReplayItem& item : m_Items) {
        if (item.m_iRegionId != regionId) continue;
        item.m_Position = CLocation(x, y);
        item.AddOwnerChange(turn, owner);
        return;
    }
    CSmallGameReplayItem& item = m_Items.emplace_back(regionId, x, y);
    item.AddOwnerChange(turn, owner);
}

const CSmallGameReplayItem* CSmallGameReplayItemList::Find(int regionId) const {
    for (const CSmallGameReplayItem& item : m_Items)
        if (item.m_iRegionId == regionId) return &item;
    return nullptr;
}

void CSmallGameReplayItemList::Save(CByteStream& stream) const {
    stream.WriteInt32(static_cast<int32_t>(m_Items.size()));
    for (const CSmallGameReplayItem& item : m_Items) item.Save(stream);
}

bool CSmallGameReplayItemList::Load(CByteStream& stream) {
    const int count = stream.GetInt32();
    // An item takes at least 16 bytes: region id, x, y and owner count at 4 each. With 40 bytes
    // left, a count of 2 passes and 3 fails.
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / kItemBytes) {
        stream.SetOverrun();
        return false;
    }
    // Read aside first: a bad item further on must leave the list untouched.
    std::vector<CSmallGameReplayItem> items(static_cast<size_t>(count));
    for (CSmallGameReplayItem& item : items)
        if (!item.Load(stream)) return false;
    // Items are appended without merging, so a region already in the list is then there twice and
    // Find returns the older one.
    for (CSmallGameReplayItem& item : items) m_Items.push_back(std::move(item));
    return true;
}

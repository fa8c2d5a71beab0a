// The owner history of every city and resource site: who held each site from
// which turn on. The small whole-map replay draws it turn by turn.
#pragma once

#include <cstdint>
#include <vector>

#include "world/Location.h"
#include "world/WorldObjects.h"

// One owner change: the owner holds the site from this turn on.
struct CSmallGameReplayItemOwner {
    int16_t m_nOwner = 0;  // player number, 0 no owner
    int16_t m_nTurn = 0;
    bool operator==(const CSmallGameReplayItemOwner&) const = default;
};

// One site and its owner changes, oldest first.
class CSmallGameReplayItem {
public:
    CSmallGameReplayItem() = default;
    CSmallGameReplayItem(int32_t regionId, float x, float y) : m_iRegionId(regionId), m_Position(x, y) {}

    // The owner of the last change at or before the turn (16-bit compare); -1 before the first.
    int GetOwnerAtTurn(int turn) const;
    // Appends (owner, turn) unless the last change already names this owner.
    void AddOwnerChange(int turn, int owner);

    // Saving: region id, x, y, record count, then owner and turn as int16 each.
    void Save(CByteStream& stream) const;
    // Appends the records read; false on a short stream or a count the bytes cannot hold.
    bool Load(CByteStream& stream);

    bool operator==(const CSmallGameReplayItem&) const = default;

    int32_t m_iRegionId = 0;  // the site's object id
    CLocation m_Position;     // at its last update
    std::vector<CSmallGameReplayItemOwner> m_Owners;
};

class CSmallGameReplayItemList : public IWorldRecord {
public:
    static constexpr int kItemBytes = 16;
    static constexpr int kOwnerBytes = 4;

    // The site's item gets the position and the owner change; a new site is appended.
    void UpdateRegion(int regionId, float x, float y, int owner, int turn);
    // The first item of the region, or null.
    const CSmallGameReplayItem* Find(int regionId) const;

    // Saving: int32 item count, then the items; no tag or version of its own.
    void Save(CByteStream& stream) const;
    void Serialize(CByteStream& stream) const override { Save(stream); }
    // Appends the items read. On a short stream, a negative count or one the
    // bytes left cannot hold it fails and leaves the list as it was.
    bool Load(CByteStream& stream);
    void CopyFrom(const CSmallGameReplayItemList& other) { m_Items = other.m_Items; }
    void Clear() { m_Items.clear(); }

    std::vector<CSmallGameReplayItem> m_Items;  // in the order the sites were first added
};

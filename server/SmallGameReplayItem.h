// CSmallGameReplayItem: where a city or resource site stood, and whose it was,
// at the end of a turn; the small whole-map replay draws the list turn by turn.
#pragma once

#include <cstdint>
#include <vector>

#include "world/WorldObjects.h"

struct CSmallGameReplayItem {
    int32_t m_iId = 0;
    float m_fX = 0.0f;  // world units
    float m_fY = 0.0f;
    int32_t m_iOwner = 0;
    int32_t m_iTurn = 0;
    bool operator==(const CSmallGameReplayItem&) const = default;
};

class CSmallGameReplayItemList : public IWorldRecord {
public:
    // Saving: int32 version 1, int32 count, per item id, x, y, owner, turn.
    void Serialize(CByteStream& stream) const override;
    // False (list unchanged) on a short stream or a count the bytes cannot hold.
    bool Load(CByteStream& stream);
    void CopyFrom(const CSmallGameReplayItemList& other) { m_Items = other.m_Items; }
    void Add(const CSmallGameReplayItem& item) { m_Items.push_back(item); }

    std::vector<CSmallGameReplayItem> m_Items;
};

/*
 * Holds border points per player for one turn, and saves, loads and draws them. New points go into
 * a player's list, with an index by coordinates to find repeats; Pack turns that list into the
 * array, and drawing covers both. Each point's flag decides whether it is drawn with the caller's
 * alpha or the fixed faint one. GetPlayer creates a missing entry, while FindPlayer and the
 * clearing calls leave the set of entries alone.
 */
#include "world/TurnBasedNationalBorders.h"

#include <climits>
#include <utility>

#include "core/ByteStream.h"
#include "world/MapDrawing.h"

namespace {

// Tints of players 1-10; others are black.
constexpr CDrawColour kPlayerColours[11] = {
    {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f},
    {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 0.5f}, {1.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 1.0f},
};

constexpr float kUnconfirmedAlpha = 0.35f;

}  // namespace

// ---- CTurnBasedNationalBorders_Player

void CTurnBasedNationalBorders_Player::AppendToList(const CTurnBasedNationalBorders_MapPoint& point) {
    // The size before the push is the new point's position. For a repeated point try_emplace keeps
    // the first position, though the point itself is still appended.
    m_ListIndex.try_emplace(Key(point.m_iX, point.m_iY), m_List.size());
    m_List.push_back(point);
}

// A point already in the list gets its flag set again instead of a second entry. After ClearFlags,
// this is how points still held stand out from the others. The array is not searched.
void CTurnBasedNationalBorders_Player::AddPoint(int16_t x, int16_t y) {
    auto it = m_ListIndex.find(Key(x, y));
    if (it != m_ListIndex.end()) {
        m_List[it->second].m_byFlag = 1;
        return;
    }
    AppendToList(CTurnBasedNationalBorders_MapPoint{1, x, y});
}

void CTurnBasedNationalBorders_Player::Pack() {
    // An empty list leaves the packed array as it was; otherwise the list replaces the array
    // rather than adding to it.
    if (m_List.empty()) return;
    m_Array = std::move(m_List);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. The index must
    // go with it, since it holds positions in the old list.
    m_List.clear();
    m_ListIndex.clear();
}

void CTurnBasedNationalBorders_Player::ClearPoints() {
    m_Array.clear();
    m_List.clear();
    m_ListIndex.clear();
}

void CTurnBasedNationalBorders_Player::ClearFlags() {
    for (auto& point : m_List) point.m_byFlag = 0;
    for (auto& point : m_Array) point.m_byFlag = 0;
}

// ---- CTurnBasedNationalBorders

void CTurnBasedNationalBorders::Serialize(CByteStream& stream) const {
    stream.WriteByte(kVersion);
    stream.WriteInt32(m_iTurn);
    stream.WriteByte(static_cast<uint8_t>(m_Players.size()));
    for (const auto& entry : m_Players) {
        stream.WriteByte(static_cast<uint8_t>(entry->GetPlayer()));
        const auto& points = entry->GetSavedPoints();
        stream.WriteInt32(static_cast<int32_t>(points.size()));
        // Thousands of points: all of a player's claimed at once.
        const size_t bytes = points.size() * 5;
        // Claim takes an int, so a size beyond that marks the stream bad instead of being cut
        // short by the cast. A point takes 5 bytes: the flag and two int16 coordinates.
        if (bytes > static_cast<size_t>(INT_MAX)) {
            stream.SetOverrun();
            return;
        }
        unsigned char* at = stream.Claim(static_cast<int>(bytes));
        if (!at) return;
        qel::CBytePut put(at);
        for (const auto& point : points) put.Byte(point.m_byFlag).Int16(point.m_iX).Int16(point.m_iY);
    }
}

bool CTurnBasedNationalBorders::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    const int turn = stream.GetInt32();
    const int entryCount = stream.GetByte();
    if (stream.HasOverrun() || !IsValidTurn(turn)) {
        stream.SetOverrun();
        return false;
    }
    // Before version 2 a point had no flag byte and took 4 bytes; such points are read as flagged.
    const bool hasFlags = version >= 2;
    const int pointSize = hasFlags ? 5 : 4;
    std::vector<std::unique_ptr<CTurnBasedNationalBorders_Player>> read;
    for (int e = 0; e < entryCount; ++e) {
        const int player = stream.GetByte();
        const int count = stream.GetInt32();
        // The count is checked before memory is set aside for it: 100 bytes left allow at most 20
        // points of 5 bytes. Dividing avoids the overflow that multiplying the count could bring.
        if (stream.HasOverrun() || !IsValidPlayer(player) || count < 0 || count > stream.GetRemaining() / pointSize) {
            stream.SetOverrun();
            return false;
        }
        auto entry = std::make_unique<CTurnBasedNationalBorders_Player>(player);
        std::vector<CTurnBasedNationalBorders_MapPoint> points(static_cast<size_t>(count));
        for (auto& point : points) {
            point.m_byFlag = hasFlags ? stream.GetByte() : 1;
            point.m_iX = stream.GetInt16();
            point.m_iY = stream.GetInt16();
        }
        if (m_byMode == 0) {
            entry->SetArray(std::move(points));
        } else {
            // Appending one by one also fills the index, so AddPoint can find the loaded points
            // later.
            for (const auto& point : points) entry->AppendToList(point);
        }
        read.push_back(std::move(entry));
    }
    if (stream.HasOverrun()) return false;
    m_iTurn = turn;
    // Entries join the players already held, so a caller that wants a replacement clears them
    // first. Up to here a failed read has changed no member.
    for (auto& entry : read) m_Players.push_back(std::move(entry));
    return true;
}

// Returns null only for an invalid number. Entries are held by pointer, so the result stays good
// when more players are added.
CTurnBasedNationalBorders_Player* CTurnBasedNationalBorders::GetPlayer(int player) {
    if (!IsValidPlayer(player)) return nullptr;
    for (auto& entry : m_Players) {
        if (entry->GetPlayer() == player) return entry.get();
    }
    m_Players.push_back(std::make_unique<CTurnBasedNationalBorders_Player>(player));
    return m_Players.back().get();
}

const CTurnBasedNationalBorders_Player* CTurnBasedNationalBorders::FindPlayer(int player) const {
    for (const auto& entry : m_Players) {
        if (entry->GetPlayer() == player) return entry.get();
    }
    return nullptr;
}

CTurnBasedNationalBorders_Player* CTurnBasedNationalBorders::FindPlayer(int player) {
    for (auto& entry : m_Players) {
        if (entry->GetPlayer() == player) return entry.get();
    }
    return nullptr;
}

void CTurnBasedNationalBorders::ClearPlayer(int player) {
    if (auto* entry = FindPlayer(player)) entry->ClearPoints();
}

void CTurnBasedNationalBorders::ClearPlayerFlags(int player) {
    if (auto* entry = FindPlayer(player)) entry->ClearFlags();
}

void CTurnBasedNationalBorders::RemoveAllPlayers() { m_Players.clear(); }

void CTurnBasedNationalBorders::TakePlayersFrom(CTurnBasedNationalBorders& other) {
    // Taking from itself would grow the vector while looping over it and then clear it.
    if (&other == this) return;
    for (auto& entry : other.m_Players) m_Players.push_back(std::move(entry));
    other.m_Players.clear();
}

void CTurnBasedNationalBorders::Draw(IMapDrawing& drawing, int localPlayer, float alpha) const {
    for (const auto& entry : m_Players) {
        // Below full alpha the local player's borders are left out; at 1 they are drawn like the
        // rest.
        if (alpha < 1.0f && entry->GetPlayer() == localPlayer) continue;
        const int player = entry->GetPlayer();
        const CDrawColour& colour = IsValidPlayer(player) ? kPlayerColours[player] : kPlayerColours[0];
        for (const auto* points : {&entry->GetList(), &entry->GetArray()}) {
            for (const auto& point : *points) {
                drawing.DrawBorderMark(point.m_iX, point.m_iY, colour, point.m_byFlag ? alpha : kUnconfirmedAlpha);
            }
        }
    }
}

// The national borders of one turn: a set of border points per player, built by
// the turn server, sent to the players, kept per turn by each world for the
// replay, saved, and drawn over the map in the players' colours.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CByteStream;
class IMapDrawing;

// A border point in world units; the turn server places them at x = 8i + 3, y = 8j + 3.
struct CTurnBasedNationalBorders_MapPoint {
    uint8_t m_byFlag = 1;  // 1 confirmed by the latest computation, 0 kept from before
    int16_t m_iX = 0;
    int16_t m_iY = 0;
};

class CTurnBasedNationalBorders_Player {
public:
    explicit CTurnBasedNationalBorders_Player(int player) : m_iPlayer(player) {}

    // Building
    // Sets the flag of the list's point at (x, y), or appends (1, x, y).
    void AddPoint(int16_t x, int16_t y);
    // Moves the list's points, in order, into a new array and empties the list;
    // nothing when the list is empty.
    void Pack();
    // Frees every point (list and array).
    void ClearPoints();
    // Flag 0 on every point (list and array).
    void ClearFlags();

    int GetPlayer() const { return m_iPlayer; }
    const std::vector<CTurnBasedNationalBorders_MapPoint>& GetList() const { return m_List; }
    const std::vector<CTurnBasedNationalBorders_MapPoint>& GetArray() const { return m_Array; }
    // Points in the save form's sense: the list's when it holds any, else the array's.
    const std::vector<CTurnBasedNationalBorders_MapPoint>& GetSavedPoints() const {
        return m_List.empty() ? m_Array : m_List;
    }
    // Appends a read point as it is (duplicates kept).
    void AppendToList(const CTurnBasedNationalBorders_MapPoint& point);
    void SetArray(std::vector<CTurnBasedNationalBorders_MapPoint> points) { m_Array = std::move(points); }

private:
    static uint32_t Key(int16_t x, int16_t y) {
        return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
    }

    int m_iPlayer = 0;                                      // player number 1-10
    std::vector<CTurnBasedNationalBorders_MapPoint> m_Array;  // packed (finished) points
    std::vector<CTurnBasedNationalBorders_MapPoint> m_List;   // points while building
    std::unordered_map<uint32_t, size_t> m_ListIndex;         // (x, y) -> first list position
};

class CTurnBasedNationalBorders {
public:
    static constexpr int kVersion = 2;
    // A turn read from outside bytes must be 0..kMaxTurn: worlds index their
    // border history by turn and grow it to turn + 10.
    static constexpr int kMaxTurn = 100000;

    // Mode 0 keeps the entries' points in the packed array (a finished
    // snapshot); any other mode in the list (borders being built).
    explicit CTurnBasedNationalBorders(uint8_t mode = 0, int turn = 0) : m_byMode(mode), m_iTurn(turn) {}
    CTurnBasedNationalBorders(const CTurnBasedNationalBorders&) = delete;
    CTurnBasedNationalBorders& operator=(const CTurnBasedNationalBorders&) = delete;

    // Saving: byte version 2, int32 turn, byte entry count, then per entry the
    // player byte, int32 n and n x (flag, x, y); version 1 has no flag byte
    // and reads flag 1, later versions read as 2. The reader appends the
    // entries; false, with nothing appended and the turn kept, on a short
    // stream, a turn outside 0..kMaxTurn or a player outside 1..10.
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);

    // Entries
    // The player's entry, created empty and appended when missing; null for a
    // number outside 1..10.
    CTurnBasedNationalBorders_Player* GetPlayer(int player);
    // The first entry of the player, or null.
    const CTurnBasedNationalBorders_Player* FindPlayer(int player) const;
    CTurnBasedNationalBorders_Player* FindPlayer(int player);
    void ClearPlayer(int player);
    void ClearPlayerFlags(int player);
    void RemoveAllPlayers();
    // Moves every entry of other to the end of this record's entries.
    void TakePlayersFrom(CTurnBasedNationalBorders& other);
    int GetPlayerCount() const { return static_cast<int>(m_Players.size()); }
    const CTurnBasedNationalBorders_Player& GetPlayerAt(int index) const { return *m_Players[index]; }

    // Drawing: every point in its player's colour, alpha when confirmed and
    // 0.35 when not; the local player's entry is skipped while alpha < 1.
    void Draw(IMapDrawing& drawing, int localPlayer, float alpha) const;

    uint8_t GetMode() const { return m_byMode; }
    int GetTurn() const { return m_iTurn; }
    void SetTurn(int turn) { m_iTurn = turn; }

    static bool IsValidPlayer(int player) { return player >= 1 && player <= 10; }
    static bool IsValidTurn(int turn) { return turn >= 0 && turn <= kMaxTurn; }

private:
    uint8_t m_byMode = 0;  // 0 array mode, else list mode
    int m_iTurn = 0;
    std::vector<std::unique_ptr<CTurnBasedNationalBorders_Player>> m_Players;
};

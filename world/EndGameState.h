// CEndGameState: how a game ended. The turn server fills it when the game ends;
// it travels in the end-of-game update, is copied into each player's world and
// saved with it. Class id 61 (class-id frame, version byte 2).
#pragma once

#include <cstdint>
#include <memory>

#include "core/IntList.h"
#include "core/StreamObject.h"
#include "platform/String.h"

class CByteStream;
class CWorldDesc;

class CEndGameState : public CStreamObject {
public:
    // Per-player arrays are indexed by player number 0-10.
    static constexpr int kPlayerSlots = 11;
    static constexpr int kVersion = 2;
    // Outcome turn of a player still in the game when the record was filled.
    static constexpr int kStillInGame = 1000000;

    enum EEndKind { enumNotEnded = 0, enumConquest = 1, enumPopulation = 2, enumEndTurn = 3 };
    enum EOutcome { enumNone = 0, enumResigned = 1, enumDefeated = 2 };

    CEndGameState();

    // Saving: the class-id header, version 2, the fields. The reader takes
    // versions 1 (no outcome bytes) and 2 (later ones as 2). False, with the
    // stream marked overrun and the record unchanged, on a short stream or a
    // winner or loser that is no player number 1-10.
    virtual void Serialize(CByteStream& stream) const;
    virtual bool Deserialize(CByteStream& stream);
    // Copies every field, lists and text included.
    void CopyFrom(const CEndGameState& other);

    // Per-player values; numbers outside 0-10 read 0 and are not stored.
    static bool IsPlayerSlot(int player) { return player >= 0 && player < kPlayerSlots; }
    int GetOutcome(int player) const { return IsPlayerSlot(player) ? m_Outcome[player] : 0; }
    float GetPopulation(int player) const { return IsPlayerSlot(player) ? m_fPopulation[player] : 0.0f; }
    float GetSecondValue(int player) const { return IsPlayerSlot(player) ? m_fSecondValue[player] : 0.0f; }
    int GetOutcomeTurn(int player) const { return IsPlayerSlot(player) ? m_iOutcomeTurn[player] : 0; }
    bool SetOutcome(int player, int outcome, int turn);
    bool SetPopulation(int player, float population, float secondValue);

    bool m_bGameOver = false;       // the turn server decided that the game has ended
    int m_iEndKind = enumNotEnded;  // EEndKind
    int m_iPopulationShare = 0;     // percent that wins (end kind 2): 90, 80 or 70
    int m_iEndTurn = 0;             // last turn (end kind 3)
    CIntList m_Winners;             // player numbers
    CIntList m_Losers;              // player numbers
    CString m_strTeamName;          // winning team, empty when none
    float m_fTotalPopulation = 0.0f;

    uint8_t m_Outcome[kPlayerSlots] = {};       // EOutcome by player
    float m_fPopulation[kPlayerSlots] = {};     // by player
    float m_fSecondValue[kPlayerSlots] = {};    // saved and copied only
    int32_t m_iOutcomeTurn[kPlayerSlots] = {};  // turn of resignation or defeat
};

// The object reader's creator for class id 61.
std::unique_ptr<CStreamObject> CreateEndGameState(CByteStream& stream, CWorldDesc* pWorld);

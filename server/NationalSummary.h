// The table of national results: per player his name and flag, whether he is
// still in the game, his production, the forces he lost and destroyed, the
// goods he collected and his production per turn. It travels as "Z1" in
// every turn update and the player's world keeps a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "world/WorldObjects.h"

class CByteStream;
class CPlayer;

class CNationalSummary_PlayerRecord {
public:
    virtual ~CNationalSummary_PlayerRecord() = default;
    virtual void Write(CByteStream& stream) const;
    // False, with the stream marked bad, on short data or a history count
    // the bytes left cannot hold.
    virtual bool Read(CByteStream& stream);
    // Made a copy of another through its stream form.
    void CopyFrom(const CNationalSummary_PlayerRecord& other);

    int32_t m_iPlayer = 0;
    CString m_strName;
    CString m_strFlagImage;
    bool m_bInGame = true;
    int32_t m_iProductionTotal = 0;
    int32_t m_iLossesValue = 0;
    int32_t m_iKillsValue = 0;
    int32_t m_iGoldCollected = 0;
    int32_t m_iIronCollected = 0;
    int32_t m_iOilCollected = 0;
    int32_t m_iFoodCollected = 0;
    std::vector<float> m_History;  // production per turn, oldest first
};

class CNationalSummary : public IWorldRecord {
public:
    virtual void Write(CByteStream& stream) const;
    // Replaces the held records. False, with the stream marked bad (and no
    // records held), on bad data.
    virtual bool Read(CByteStream& stream);
    void Serialize(CByteStream& stream) const override { Write(stream); }

    const CNationalSummary_PlayerRecord* Find(int player) const;

    std::vector<std::unique_ptr<CNationalSummary_PlayerRecord>> m_Records;
};

// What the server world knows of one player for the summary, in its proxy order.
struct SNationalResults {
    const CPlayer* m_pEntry = nullptr;  // the player's entry of the settings
    int m_iPlayer = 0;
    bool m_bEliminated = false;         // the proxy's flag
    double m_dLossesValue = 0.0;
    double m_dKillsValue = 0.0;
    double m_dGold = 0.0;
    double m_dIron = 0.0;
    double m_dOil = 0.0;
    double m_dFood = 0.0;
    std::vector<float> m_History;
};

// Appends the records that player A may see: his own and those of every
// player out of the game; every player's when A is 0 or less.
void CreateNationalSummary(int player, const std::vector<SNationalResults>& results, CNationalSummary& summary);

// The reader the player world's record factory installs; null on bad data.
std::unique_ptr<IWorldRecord> ReadNationalSummaryRecord(CByteStream& stream);

// CTradeDesires: what a computer player wants of Oil, Iron and Food from the
// player who asked; sent back to that player's trade window.
#pragma once

#include <cstdint>
#include <memory>

#include "net/MessageRecord.h"

class CTradeDesires : public CMessageRecord {
public:
    // Amount > 0: wants to buy that many; < 0: will sell minus that many.
    struct Good {
        int32_t m_nAmount = 0;
        float m_fFactor = 1.0f;  // value per unit
    };

    void Write(CByteStream& stream) const override;
    // False on a short or unknown record (the record is then left as it was).
    bool Read(CByteStream& stream) override;
    std::unique_ptr<CMessageRecord> Duplicate() const override;
    void CopyFrom(const CTradeDesires& other) { *this = other; }
    // Makes messages able to carry the record.
    static void InstallFactory();

    int32_t m_nAIPlayer = 0;
    int32_t m_nAskingPlayer = 0;
    bool m_bAtWar = false;  // then no desires are given
    Good m_Oil, m_Iron, m_Food;
    float m_fReserved = 0.0f;
};

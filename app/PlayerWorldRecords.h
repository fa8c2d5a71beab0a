// The records a player world keeps of the layers above it: the national
// summary its updates carry and the technologies known to each player, read
// and made by the turn server's own types. Computer players and their attack
// records stay with the server's game: a player world holds none.
#pragma once

#include "world/PlayerUpdates.h"

class CPlayerWorldRecords : public IPlayerWorldRecords {
public:
    std::unique_ptr<IWorldRecord> ReadNationalSummary(CByteStream& stream) override;
    std::unique_ptr<IPlayerTechnologyList> CreateTechnologyList() override;
    std::unique_ptr<IPlayerTechnologyList> ReadTechnologyList(CByteStream& stream) override;
    std::unique_ptr<IWorldRecord> ReadAIAttackRecord(CByteStream& stream) override;
    const IWorldRecord* FindComputerPlayer(int player) override;
    bool ReadComputerPlayer(CByteStream& stream, int player) override;
    std::unique_ptr<ITradeAgreement> CopyTradeAgreement(const ITradeAgreement& agreement) override;

    // Installs itself for the player worlds while it lives.
    void Install();
    void Uninstall();
};

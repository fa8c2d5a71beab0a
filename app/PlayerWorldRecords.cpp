/*
 * Answers a player world's requests for records by forwarding them to the readers and factories of
 * the server's own types, and refuses those a player world has no use for. Install registers the
 * object through SetPlayerWorldRecords, and Uninstall must run before the object goes away.
 */
#include "app/PlayerWorldRecords.h"

#include "server/NationalSummary.h"
#include "server/PlayerTechnologyList.h"
#include "server/TradeAgreement.h"

std::unique_ptr<IWorldRecord> CPlayerWorldRecords::ReadNationalSummary(CByteStream& stream) {
    return ReadNationalSummaryRecord(stream);
}

std::unique_ptr<IPlayerTechnologyList> CPlayerWorldRecords::CreateTechnologyList() {
    return CreatePlayerTechnologyList();
}

std::unique_ptr<IPlayerTechnologyList> CPlayerWorldRecords::ReadTechnologyList(CByteStream& stream) {
    return ReadPlayerTechnologyList(stream);
}

// No attack record is ever kept in a player world, so a stored one is bad data.
std::unique_ptr<IWorldRecord> CPlayerWorldRecords::ReadAIAttackRecord(CByteStream&) { return nullptr; }

const IWorldRecord* CPlayerWorldRecords::FindComputerPlayer(int) { return nullptr; }

bool CPlayerWorldRecords::ReadComputerPlayer(CByteStream&, int) { return false; }

std::unique_ptr<ITradeAgreement> CPlayerWorldRecords::CopyTradeAgreement(const ITradeAgreement& agreement) {
    const auto* trade = dynamic_cast<const CTradeAgreement*>(&agreement);
    // The cast fails for any other implementation of the interface; the caller then gets null
    // instead of a copy.
    if (!trade) return nullptr;
    auto copy = std::make_unique<CTradeAgreement>();
    copy->CopyFrom(*trade);
    return copy;
}

void CPlayerWorldRecords::Install() { SetPlayerWorldRecords(this); }

void CPlayerWorldRecords::Uninstall() {
    // Another object may have been installed since, and its registration must stay.
    if (GetPlayerWorldRecords() == this) SetPlayerWorldRecords(nullptr);
}

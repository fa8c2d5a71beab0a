// CPlayerToServerUpdate: one player's orders for one turn, carried to the
// turn server in the "X5" form. On the host the reader makes the field orders
// and the update owns them until the server hands them to the player's proxy;
// an update dropped unapplied frees them with itself.
#pragma once

#include <memory>

#include "net/MessageRecord.h"
#include "world/PlayerUpdates.h"

class CPlayerToServerUpdate : public CPlayerToServerUpdateContent, public CMessageRecord {
public:
    static constexpr int kVersion = 2;

    CPlayerToServerUpdate() = default;
    ~CPlayerToServerUpdate() override;

    void Write(CByteStream& stream) const override;
    // False on a short or corrupt stream: every count is checked against the
    // bytes left and every flat must be one of the update's record kinds.
    bool Read(CByteStream& stream) override;
    std::unique_ptr<CMessageRecord> Duplicate() const override;
    int GetTurn() const override { return m_iTurn; }

    // The field orders leave the update (to the proxy); they are the
    // caller's from now on.
    std::vector<std::unique_ptr<CCustomFieldOrder>> TakeFieldOrders();

    int32_t m_iSenderTarget = 0;  // set on receipt, never written

    // The six flat lists in stream order, with each one's tag.
    static const EObjectClass kFlatClasses[6];

private:
    bool m_bOwnsFieldOrders = false;
};

// Installs the update's reader for the messages that carry it.
void RegisterPlayerToServerUpdateRecord();

// CServerToPlayerUpdate: everything one human player may know after a turn, a
// trade agreement or the end of the game, carried to him in the "X4" form
// (version 8; versions 1 to 7 read). The player's world applies it through
// the content class it derives from.
//
// An update built on the server owns copies of what it shows (settings,
// discovered map, border snapshot, relations, terrain values), and each flat
// keeps the detail level chosen when it was built, so a stored update that is
// sent again or saved later carries the state of its own turn. National
// events the server raised are held by counted reference.
#pragma once

#include <memory>
#include <vector>

#include "net/MessageRecord.h"
#include "objects/GameEvent.h"
#include "world/PlayerUpdates.h"

class CServerToPlayerUpdate : public CServerToPlayerUpdateContent, public CMessageRecord {
public:
    static constexpr int kVersion = 8;
    // Item 23 (food multipliers) is present when the next int16 is below
    // this; the "Z1" of the national summary reads as 12634.
    static constexpr int kFoodMultiplierMark = 12000;

    explicit CServerToPlayerUpdate(int type = enumUpdateNone);
    ~CServerToPlayerUpdate() override;

    void Write(CByteStream& stream) const override;
    // False on a short or corrupt stream: every count is checked against the
    // bytes left and every record must read whole. A failed update must not
    // be applied.
    bool Read(CByteStream& stream) override;
    std::unique_ptr<CMessageRecord> Duplicate() const override;
    int GetTurn() const override { return m_iTurn; }
    int GetUpdateType() const override { return m_iType; }

    // The server's national events for this player (counted references);
    // written before the events of m_NationalEvents.
    std::vector<CGameEventRef> m_EventRefs;

    // The nine flat lists in stream order.
    static const EObjectClass kFlatClasses[9];
};

// "enum_TurnUpdate", "enum_TradeAgreement" or empty (for the log lines).
const wchar_t* GetUpdateTypeLogText(int type);

// Installs the update's reader for the messages that carry it and the
// readers of the object records its lists hold.
void RegisterServerToPlayerUpdateRecord();

// The turn server's outgoing calls carried by the program's message manager:
// players' updates, the turn-begun notice, the turn-start game-time text, the
// attitude matrix, trade results and answers. Without a manager nothing is sent. The rest of the upward
// interface (common state, computer players, game screen) stays with the
// host the program derives from this one.
#pragma once

#include "server/ServerHost.h"

class CMessageServerHost : public IServerHost {
public:
    void SendTurnBegun(int turn) override;
    void SendServerToPlayerUpdate(int target, const CServerToPlayerUpdate& update) override;
    void SendGenericXML(const CString& text) override;
    void SendForeignRelationsFeelings(const std::vector<float>& matrix, int n) override;
    void SendLegacyTradeAgreementResponse(int target, int requester, const CString& name, int code1,
                                          int code2) override;
    void SendTradeAgreementResult(CWorldDescServer& server, int party, int requesterTarget,
                                  const CString& name) override;
    void SendTradeAgreementResponseToPlayer(int target, int responder, int response, const CString& name) override;
    // The hosting seat's tracker follows the game's turn (the tray program shows it).
    void UpdatePBEMGameTurn(const CString& key, int turn) override;
};

// CMessageTurnServer: how the players' messages reach the turn server's
// world on the machine that holds it. It follows whichever server world the
// getter returns (none between games: every call then does nothing).
#pragma once

#include <functional>

#include "net/MessageServices.h"

class CWorldDescServer;

class CMessageTurnServer : public IMessageTurnServer {
public:
    using ServerGetter = std::function<CWorldDescServer*()>;
    explicit CMessageTurnServer(ServerGetter server) : m_Server(std::move(server)) {}

    int GetCurrentTurn() override;
    int GetRelation(int a, int b) override;
    void DeclareWar(int declarer, int target) override;
    void Unsubmit(int player, int turn) override;
    void RestartTurnTimer() override;
    void Resign(int player) override;
    // The update joins the server's incoming queue; the turn server takes it
    // only when it names the sender's own player and the current turn.
    void QueuePlayerUpdate(std::unique_ptr<CMessageRecord> update, int senderId, int player) override;
    // The responder must be the sender's own player.
    std::vector<int> ApplyTradeResponse(int fromPlayer, int responder, int response, const CString& agreementId,
                                        int responderTargetId) override;
    std::vector<int> ApplyLegacyTradeResponse(int fromPlayer, int responder, const CString& agreementId, int response,
                                              int& newState) override;
    EMailRoute RelayMail(int fromPlayer, CMessageRecord& mail, std::vector<int>& forwardTo) override;

private:
    CWorldDescServer* Server() const { return m_Server ? m_Server() : nullptr; }
    ServerGetter m_Server;
};

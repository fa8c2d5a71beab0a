/*
 * Passes what arrives in messages on to the world server and returns what the message side needs
 * to reply or forward. Server() may give null: queries then return 0, commands do nothing, party
 * lists are empty and mail is dropped. Trade answers and mail are handled in the name of
 * fromPlayer, not of a player number the message claims.
 */
#include "server/MessageTurnServer.h"

#include "server/InternalMail.h"
#include "server/PlayerToServerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

// Returns 0 when the settings or the player's record are missing.
int TargetOf(const CWorldDescServer& server, int player) {
    const CPlayer* record = server.GetSettings() ? server.GetSettings()->FindPlayer(player) : nullptr;
    return record ? record->m_iMessageTargetId : 0;
}

}  // namespace

int CMessageTurnServer::GetCurrentTurn() {
    CWorldDescServer* server = Server();
    return server ? server->GetCurrentTurn() : 0;
}

int CMessageTurnServer::GetRelation(int a, int b) {
    CWorldDescServer* server = Server();
    return server ? server->GetRelation(a, b) : 0;
}

void CMessageTurnServer::DeclareWar(int declarer, int target) {
    if (CWorldDescServer* server = Server()) server->DeclareWar(declarer, target);
}

void CMessageTurnServer::Unsubmit(int player, int turn) {
    if (CWorldDescServer* server = Server()) server->UnsubmitTurn(player, turn);
}

void CMessageTurnServer::RestartTurnTimer() {
    if (CWorldDescServer* server = Server()) server->RestartTurnTimer();
}

void CMessageTurnServer::Resign(int player) {
    if (CWorldDescServer* server = Server()) server->PlayerResigned(player);
}

void CMessageTurnServer::QueuePlayerUpdate(std::unique_ptr<CMessageRecord> update, int senderId, int player) {
    (void)player;  // the turn server checks the update against the sender itself
    CWorldDescServer* server = Server();
    auto* typed = dynamic_cast<CPlayerToServerUpdate*>(update.get());
    // Tested before the release below, so a rejected update is still owned by the parameter and is
    // deleted on return.
    if (!server || !typed) return;
    update.release();
    // Both pointers name the same object. It changes owner here because the server takes the
    // derived type.
    std::unique_ptr<CPlayerToServerUpdate> owned(typed);
    owned->m_iSenderTarget = senderId;
    server->IncomingPlayerUpdate(std::move(owned));
}

std::vector<int> CMessageTurnServer::ApplyTradeResponse(int fromPlayer, int responder, int response,
                                                        const CString& agreementId, int responderTargetId) {
    std::vector<int> parties;
    CWorldDescServer* server = Server();
    // If player 2 sends an answer for player 3, the list is empty and the server is not asked.
    if (!server || responder != fromPlayer) return parties;
    // Clearing on a refusal lets the caller read an empty list as nobody to tell, even if names
    // were added before.
    if (!server->AnswerTradeAgreement(fromPlayer, agreementId, response, responderTargetId, parties)) parties.clear();
    return parties;
}

std::vector<int> CMessageTurnServer::ApplyLegacyTradeResponse(int fromPlayer, int responder,
                                                              const CString& agreementId, int response,
                                                              int& newState) {
    (void)responder;  // the sender answers for himself
    std::vector<int> parties;
    CWorldDescServer* server = Server();
    // Without a server, newState keeps the value that the caller gave it.
    if (!server) return parties;
    if (!server->AnswerTradeAgreementLegacy(fromPlayer, agreementId, response, newState,
                                            TargetOf(*server, fromPlayer), parties))
        parties.clear();
    return parties;
}

EMailRoute CMessageTurnServer::RelayMail(int fromPlayer, CMessageRecord& mail, std::vector<int>& forwardTo) {
    CWorldDescServer* server = Server();
    auto* typed = dynamic_cast<CInternalMail*>(&mail);
    if (!server || !typed) return EMailRoute::Dropped;
    // Starts as false, so a refusal that does not set it counts as dropped and not as busy.
    bool busy = false;
    if (server->RelayMail(fromPlayer, TargetOf(*server, fromPlayer), *typed, forwardTo, &busy))
        return EMailRoute::Forward;
    return busy ? EMailRoute::Busy : EMailRoute::Dropped;
}

/*
 * Turns the turn server's outgoing calls into messages for the program's message manager. The
 * manager is fetched again on each call that needs it, and the caller is not told when there is
 * none. The two broadcasts build their message here, and a trade result first has the server fill
 * an update for the party. The turn tracker is the exception, since it does not use the manager.
 */
#include "server/MessageServerHost.h"

#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/PBEMGameState.h"
#include "platform/TextCodec.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

// Without a target directory the sender number is 0.
int ServerTarget() {
    CMessageTargetManager* directory = GetMessageTargetManager();
    return directory ? directory->GetServerId() : 0;
}

}  // namespace

void CMessageServerHost::SendTurnBegun(int turn) {
    if (CMessageManager* manager = GetMessageManager()) manager->SendTurnProcessed(turn);
}

void CMessageServerHost::SendServerToPlayerUpdate(int target, const CServerToPlayerUpdate& update) {
    if (CMessageManager* manager = GetMessageManager()) manager->SendServerToPlayerUpdate(target, update);
}

void CMessageServerHost::SendGenericXML(const CString& text) {
    CMessageManager* manager = GetMessageManager();
    if (!manager) return;
    CMessage2_GenericXML message;
    message.SetSender(ServerTarget());
    message.AddGamePlayerTargets();
    // The message holds narrow text, so the server's wide string is converted first.
    message.m_strXML = qel::WideToAnsi(text);
    manager->SendMessage2(message);
}

void CMessageServerHost::SendForeignRelationsFeelings(const std::vector<float>& matrix, int n) {
    CMessageManager* manager = GetMessageManager();
    if (!manager) return;
    CMessage2_ForeignRelationsFeelings message;
    message.SetSender(ServerTarget());
    message.AddGamePlayerTargets();
    // The size and the values go out as given, so the caller must pass an n that fits the matrix.
    message.m_iSize = n;
    message.m_Feelings = matrix;
    manager->SendMessage2(message);
}

void CMessageServerHost::SendLegacyTradeAgreementResponse(int target, int requester, const CString& name, int code1,
                                                          int code2) {
    if (CMessageManager* manager = GetMessageManager())
        manager->SendLegacyTradeAgreementResponse(ServerTarget(), target, requester, name, code1, code2);
}

void CMessageServerHost::SendTradeAgreementResult(CWorldDescServer& server, int party, int requesterTarget,
                                                  const CString& name) {
    CMessageManager* manager = GetMessageManager();
    const CPlayer* player = server.GetSettings() ? server.GetSettings()->FindPlayer(party) : nullptr;
    // A party without a record or without a positive target gets nothing, and no update is built
    // for it.
    if (!manager || !player || player->m_iMessageTargetId <= 0) return;
    CServerToPlayerUpdate update(enumTradeAgreementUpdate);
    // The update is made for the party and sent to the party's target. The requester's target only
    // travels along with it.
    server.CreateServerToPlayerUpdate(party, update);
    manager->SendTradeAgreementUpdate(player->m_iMessageTargetId, requesterTarget, name, update);
}

void CMessageServerHost::SendTradeAgreementResponseToPlayer(int target, int responder, int response,
                                                            const CString& name) {
    if (CMessageManager* manager = GetMessageManager())
        manager->SendTradeAgreementResponseToPlayer(target, responder, response, name);
}

// The leading :: selects the global function. Without it this method would call itself without
// end.
void CMessageServerHost::UpdatePBEMGameTurn(const CString& key, int turn) { ::UpdatePBEMGameTurn(key, turn); }

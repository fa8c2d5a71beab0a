/*
 * Holds the default host calls that need types the header only declares. Updates go back to the
 * server, events send themselves, and new-game uploads are moved into the process's queue.
 */
#include "server/ServerHost.h"

#include "server/NationalGameEvent.h"
#include "server/PBEMUpload.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"

float IServerHost::GetLevelTurnAdjustment(int playerKind) const {
    if (playerKind == enumNoviceAI) return -2.0f;
    if (playerKind == enumEliteAI) return 2.5f;
    return 0.0f;
}

void IServerHost::SendWorldUpdatesToPlayers(CWorldDescServer& server, int type) { server.SendWorldUpdatesToPlayers(type); }
void IServerHost::SendNationalEvent(CNationalGameEvent& event, int senderTarget) { event.Send(senderTarget); }
void IServerHost::SendPBEMNewGameUpload(CPBEMNewGameUpload upload) { GetPBEMNewGameUploader().Queue(std::move(upload)); }

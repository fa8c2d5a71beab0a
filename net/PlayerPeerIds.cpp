/*
 * Keeps a map from player number to network id that outlives the player's connection, filled while
 * targets are connected and later compared with a newcomer's id to give a dropped slot back.
 */
#include "net/PlayerPeerIds.h"

#include "net/MessageTarget.h"
#include "world/WorldBuildDesc.h"

void CPlayerPeerIds::Remember(const CWorldBuildDesc& settings, CMessageTargetManager& directory) {
    const std::string own = CMessageTarget_NetworkPeer::NetworkGUID();
    auto lock = directory.Lock();
    for (const auto& player : settings.m_Players) {
        MessageTargetPtr target = directory.FindMessageTarget(player->m_iMessageTargetId);
        // Skipping a missing or disconnected target leaves its earlier record in place, which
        // RebindNewcomer needs after a drop.
        if (!target || !target->IsConnected()) continue;
        const std::string& id = target->GetRakNetGUID(own);
        if (!id.empty()) m_PeerIds[player->m_iNumber] = id;
    }
}

int CPlayerPeerIds::RebindNewcomer(CWorldBuildDesc& settings, CMessageTargetManager& directory, const CString& name,
                                   int32_t newId) {
    auto lock = directory.Lock();
    MessageTargetPtr newcomer = directory.FindMessageTarget(newId);
    if (!newcomer) return 0;
    const std::string newcomerId = newcomer->m_strRakNetGUID;
    if (newcomerId.empty()) return 0;
    for (const auto& player : settings.m_Players) {
        // Tested before the connection check, which would otherwise pass over a slot the newcomer
        // already holds.
        if (player->m_iMessageTargetId == newId) return player->m_iNumber;
        const MessageTargetPtr old = directory.FindMessageTarget(player->m_iMessageTargetId);
        if (old && old->IsConnected()) continue;
        if (player->m_strMessageTargetName != name) continue;
        const auto recorded = m_PeerIds.find(player->m_iNumber);
        // If player 3 was recorded with id A, a newcomer of the same name with id B is passed
        // over, as is any player never recorded.
        if (recorded == m_PeerIds.end() || recorded->second != newcomerId) continue;
        player->m_iMessageTargetId = newId;
        return player->m_iNumber;
    }
    return 0;
}

std::string CPlayerPeerIds::GetPeerId(int player) const {
    const auto found = m_PeerIds.find(player);
    return found == m_PeerIds.end() ? std::string() : found->second;
}

// Which machine each player of the game was on, by its network id (the peer
// GUID), so that a dropped player's slot goes back only to that machine. A
// newcomer who merely takes a dropped player's name gets no slot.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/String.h"

class CMessageTargetManager;
class CWorldBuildDesc;

class CPlayerPeerIds {
public:
    // Records the network id of every player whose target is in the
    // directory with a known id (call it whenever targets connect).
    void Remember(const CWorldBuildDesc& settings, CMessageTargetManager& directory);
    // A target joined: a player whose target is gone from the directory (or
    // marked not connected),
    // whose target name is the newcomer's and whose recorded network id is
    // the newcomer's, takes the new target id. Returns that player's number,
    // or 0 when none did.
    int RebindNewcomer(CWorldBuildDesc& settings, CMessageTargetManager& directory, const CString& name,
                       int32_t newId);
    // The recorded network id of a player ("" when none).
    std::string GetPeerId(int player) const;
    void Clear() { m_PeerIds.clear(); }

private:
    std::map<int, std::string> m_PeerIds;  // player number -> network id
};

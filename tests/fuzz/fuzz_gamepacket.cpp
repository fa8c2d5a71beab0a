// Own packets as a peer might send them: peer details (first byte 1) and game
// blocks (any other first byte) through the network object's receive path.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/BCRakNetObject.h"
#include "net/Message.h"
#include "net/MessageTarget.h"
#include "platform/raknet/BitStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CMessageTargetManager directory;
    static CBCRakNetObject* network = [] {
        RegisterMessageClassIds();
        directory.SetLocalName(L"Host");
        directory.GetOwnTarget()->m_iId = 1;
        directory.GetOwnTarget()->m_strConnectedToGameServer = L"Host";
        return new CBCRakNetObject(BCRakNetSettings{}, &directory);
    }();
    const SystemAddress from("10.0.0.2", 60062);
    auto peer = std::make_shared<CMessageTarget_NetworkPeer>(L"Peer", enumTargetHuman, enumConnectionDirect);
    peer->m_iId = 2;
    peer->m_SystemAddress = from;
    directory.AddMessageTarget(peer);

    if (data[0] == NET_SUBKIND_PEER_DETAILS) {
        RakNet::BitStream in(data + 1, size - 1);
        CBCRakNetEvent2_LocalDetails details(from);
        if (details.Read(in)) network->DispatchEvent(details);
    } else {
        network->ProcessGamePacket(data + 1, size - 1, from);
    }
    directory.RemoveAllButOwn();
    return 0;
}

// CBCRakNetObject: the program's one link to other machines. It owns the RakNet
// peer, runs the receive thread that turns packets into notifications and
// incoming messages, keeps the link to the NAT punch-through facilitator,
// sends and relays the game blocks, and joins the voice chat to the game.
//
// Threads: every public call may come from any thread (the peer queues its
// sends); the receive thread handles packets and dispatches events; the audio
// device's thread runs OnAudio, which only copies into the voice rings.
// Results reach the user-interface thread through the message manager's
// locked queues.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/BCRakNetPackets.h"
#include "net/NetworkBaseObject.h"
#include "net/RakNetVoice/RakVoice.h"
#include "net/RakNetVoice/VoiceAudio.h"
#include "platform/raknet/ConnectionGraph2.h"
#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/UPnPClient.h"

class CMessage0;
class CMessageTargetManager;
class CNotification;
class RakPeerInterface;
struct Packet;

inline constexpr unsigned short GAME_PORT = 60062;
inline constexpr unsigned short FACILITATOR_PORT = 60481;
// The largest packet the game sends or takes. Its largest messages carry a
// whole world (the server world handed to another host, a rules set, a turn's
// update): a built world of the random map writes about 0.1 MB, one of a map
// sixteen times as large about 1.3 MB. Anything above this is refused on
// arrival before memory is taken for it, and not sent.
inline constexpr size_t kMaxGamePacketBytes = size_t(8) << 20;

// Where the network object listens and whom it asks; every value a setting.
struct BCRakNetSettings {
    unsigned short gamePort = GAME_PORT;        // bound, and what a port of 0xFFFF means (0: any free port)
    std::string bindAddress;                    // empty: every local address
    unsigned short facilitatorPort = FACILITATOR_PORT;
    std::string discoveryHost = "255.255.255.255";  // local-network discovery ping
    unsigned short discoveryPort = 0;           // 0: the game port
    UPnPSettings upnp;                          // the router's port mapping
    std::string appVersion;                     // sent in the peer details
};

class CBCRakNetObject : public CNetworkBaseObject {
public:
    // directory: the message-target directory to use (null: the program's);
    // audio: the sound device for voice (null: PortAudio's default devices).
    explicit CBCRakNetObject(BCRakNetSettings settings = {}, CMessageTargetManager* directory = nullptr,
                             std::unique_ptr<VoiceAudioDevice> audio = nullptr);
    ~CBCRakNetObject() override;
    CBCRakNetObject(const CBCRakNetObject&) = delete;
    CBCRakNetObject& operator=(const CBCRakNetObject&) = delete;

    // Life cycle
    void Startup() override;
    void DisconnectAll() override;
    void Shutdown() override;
    bool IsRunning() const { return m_bRunning.load(); }
    // The address the peer is bound to (its port once started).
    SystemAddress GetBoundAddress() const;

    // Own packets
    void SendMessageBlock(const CMessageTarget_NetworkPeer& target, const CMessage& message) override;
    void SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message,
                       const CByteStream& bytes) override;
    // 0x69, 0x00, then the block, to the address the directory gives the target.
    virtual void SendToTarget(const CMessageTarget_NetworkPeer& target, const unsigned char* block, size_t size);
    void SendLocalDetails(const SystemAddress& address) override;
    // A game block (the packet from its third byte) that arrived from a peer:
    // delivered here, relayed to the machine that carries its recipient, or dropped.
    void ProcessGamePacket(const unsigned char* block, size_t size, const SystemAddress& from);

    // Connections
    bool ConnectTo(const SystemAddress& address) override;
    bool IsConnected(const SystemAddress& address) const override;
    SystemAddress WithGamePort(const SystemAddress& address) const override;
    void CloseConnection(const SystemAddress& address, bool sendNotification) override;
    void CloseAllConnections() override;
    void SendTTL(const SystemAddress& address) override;
    void PingAddress(const SystemAddress& address) override;
    void PingLANBroadcast() override;
    void RequestVoiceChannel(const SystemAddress& address) override;

    // Facilitator
    void SetFacilitatorHost(const std::string& host) override;
    std::string GetFacilitatorHost() const;
    bool ConnectToFacilitator(const std::string& host) override;
    bool IsConnectedToFacilitator() const override;
    bool OpenNAT(const RakNetGUID& guid) override;
    // Maps this machine's port on the router (run when the facilitator link opens).
    bool OpenUPnP();
    bool IsLoopbackBinding() const;

    std::string GetOwnGUID() const override;

    // Voice
    void SetVoiceTransmit(bool on) override { m_bVoiceTransmit = on; }
    bool IsVoiceReceiveEnabled() const override { return m_bVoiceReceive.load(); }
    void SetVoiceReceive(bool on) override { m_bVoiceReceive = on; }
    void InitVoice();
    void CloseAudio();
    // The audio device's callback: captured input (null when none) to the
    // listeners, the mix of every speaker into the output.
    void OnAudio(const short* input, short* output, unsigned long frames);
    // Recomputes whom captured audio goes to (network thread; the audio
    // callback only reads the copy).
    void RefreshVoiceListeners();
    uint32_t GetLastVoiceTime() const { return m_dwLastVoiceTime.load(); }
    RakVoice& GetVoice() { return m_Voice; }

    // Events (receive thread): turns one into notifications or merges.
    void DispatchEvent(CBCRakNetEvent& event);

protected:
    // Where results go: the program's message manager (tests catch them).
    // The receive thread calls them, so an override's class calls Shutdown
    // in its own destructor.
    virtual void QueueIncoming(std::unique_ptr<CMessage0> message);
    virtual void QueueNotification(std::unique_ptr<CNotification> notification);

private:
    class VoiceDirectory;

    CMessageTargetManager* Directory() const;
    bool Connect(const SystemAddress& address);
    void BCRakNet_Loop();
    void HandlePacket(Packet& packet);
    void NotifyUsersGone(const CBCRakNetEvent& event, bool lost);
    // Whether the directory has the sender as carried by the peer at that address.
    bool PeerCarries(int32_t sender, const SystemAddress& from) const;

    BCRakNetSettings m_Settings;
    CMessageTargetManager* m_pDirectory;  // null: the program's
    std::unique_ptr<VoiceAudioDevice> m_pAudio;
    std::unique_ptr<VoiceDirectory> m_pVoiceDirectory;

    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bVoiceTransmit{false};
    std::atomic<bool> m_bVoiceReceive{true};
    std::atomic<bool> m_bInLoop{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_dwLastVoiceTime{0};

    // The peer: replaced only by Startup and Shutdown (exclusive); every user holds it shared.
    mutable std::shared_mutex m_PeerLock;
    RakPeerInterface* m_pPeer = nullptr;
    std::thread m_Thread;

    NatPunchthroughClient m_Nat;
    ConnectionGraph2 m_Graph;
    RakVoice m_Voice;

    mutable std::mutex m_Lock;  // guards the texts and addresses below
    std::string m_strOwnGUID;
    std::string m_strFacilitatorHost;
    SystemAddress m_FacilitatorSystemAddress;
    RakNetGUID m_LastNATGuid;
    std::vector<VoiceListener> m_VoiceListeners;
};

// The program's network object (the last one made; null when none).
extern std::atomic<CBCRakNetObject*> g_pBCRakNetObject;

// Voice chat as a plug-in of the RakNet peer: one channel per remote machine
// with Speex encoder and decoder, rings of captured and received audio, and a
// mix of every speaker for the speakers. Machines that are not connected to
// each other talk through the game's host, which relays their voice packets.
//
// Threads: the audio callback only copies into and out of rings
// (SendToListeners, SendFrame, ReceiveFrame); encoding, decoding and mixing run
// on the network thread inside the peer's Receive (Update, OnReceive). One
// lock guards the channels and the mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/raknet/DS_OrderedList.h"
#include "platform/raknet/GetTime.h"
#include "platform/raknet/PluginInterface2.h"

constexpr int VOICE_SAMPLE_RATE = 16000;
constexpr int VOICE_BUFFER_BYTES = 2048;  // one audio buffer: 1024 samples of 16 bits
constexpr int VOICE_RING_BUFFERS = 100;   // buffers per ring
constexpr size_t VOICE_HEADER_BYTES = 13;
constexpr size_t VOICE_MAX_FRAME_BYTES = 2035;

// What the voice needs to know of the message-target directory. Called on the
// network thread, never while the voice holds its lock.
class RakVoiceDirectory {
public:
    virtual ~RakVoiceDirectory() = default;
    // The own target's id, written into every voice packet.
    virtual int GetOwnTargetId() = 0;
    // Whether this machine hosts the game (and so relays voice).
    virtual bool IsOwnGameServer() = 0;
    // Whether a Human target's stored address is this one (a relay destination).
    virtual bool HasHumanAtAddress(SystemAddress address) = 0;
    // The speaking target by id: its stored address and voice-accepted flag.
    virtual bool FindSpeaker(int targetId, SystemAddress& address, bool& voiceAccepted) = 0;
    virtual bool IsVoiceReceiveEnabled() = 0;
    // A voice packet from the target arrived (for the screens).
    virtual void OnPlayerVoiceStart(int targetId, RakNetTime timeMs) = 0;
};

// One listener of captured audio: reached directly, or through the host at viaHost.
struct VoiceListener {
    SystemAddress address;
    SystemAddress viaHost;  // unassigned for a direct listener
};

struct VoiceChannel;

class RakVoice : public PluginInterface2 {
public:
    explicit RakVoice(RakVoiceDirectory* directory = nullptr);
    ~RakVoice() override;

    void SetDirectory(RakVoiceDirectory* directory) { m_directory = directory; }
    void Init(unsigned short sampleRate, unsigned bufferSizeBytes);
    bool IsInitialised() const { return m_bufferBytes != 0; }
    void SetVAD(bool enable);
    void SetNoiseFilter(bool enable);
    void SetVBR(bool enable);

    void RequestVoiceChannel(SystemAddress address);
    void CloseVoiceChannel(SystemAddress address);
    void CloseAllChannels();

    // Audio thread: one captured buffer to every listener; proxied listeners
    // get a channel whose packets go through the host.
    void SendToListeners(const std::vector<VoiceListener>& listeners, const short* buffer);
    // Audio thread: copies one captured buffer into the address's outgoing ring.
    bool SendFrame(SystemAddress address, const void* buffer);
    // Audio thread: the mix of all speakers, limited to 16 bits, into one buffer.
    void ReceiveFrame(short* output);

    // Appends decoded samples to a channel's incoming ring (full rings drop their oldest audio).
    void WriteOutputToChannel(SystemAddress address, const short* samples, size_t count);
    bool HasChannel(SystemAddress address) const;
    unsigned GetChannelCount() const;
    // Received audio waiting in the address's channel, in bytes.
    size_t GetIncomingBytes(SystemAddress address) const;

    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;
    void OnRakPeerShutdown() override;
    void OnClosedConnection(SystemAddress address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

    // Channels: made for an address at a remote rate (8000, 16000 or 32000);
    // nullptr for any other rate. Replaces the address's channel.
    VoiceChannel* CreateChannel(SystemAddress address, int remoteRate);

private:
    VoiceChannel* CreateChannelLocked(SystemAddress address, int encoderRate, int decoderRate, int preprocessRate);
    VoiceChannel* FindChannelLocked(SystemAddress address) const;
    void FreeChannelLocked(SystemAddress address);
    // Sets a preprocessor option of every channel.
    void SetPreprocessorParameterLocked(int request, bool enable);
    void SendControl(unsigned char id, SystemAddress address, bool withRate);
    void OnVoiceData(Packet* packet);
    void EncodeAndSend(VoiceChannel& channel, RakNetTime now);
    void MixChannel(VoiceChannel& channel);
    void WriteOutputLocked(VoiceChannel& channel, const short* samples, size_t count);

    static int CompareChannel(const SystemAddress& key, VoiceChannel* const& channel);

    RakVoiceDirectory* m_directory;
    mutable std::mutex m_lock;  // guards everything below
    unsigned short m_sampleRate = 0;
    unsigned m_bufferBytes = 0;
    std::vector<float> m_mix;
    bool m_mixConsumed = false;
    DataStructures::OrderedList<SystemAddress, VoiceChannel*, &RakVoice::CompareChannel> m_channels;
    int m_complexity = 2;
    bool m_vad = true;
    bool m_noiseFilter = false;
    bool m_vbr = false;
};

// An ID_VOICE_DATA packet: the 13-byte header (sequence, sender id and relay
// destination, little-endian) and the encoded frame.
std::vector<unsigned char> BuildVoiceDataPacket(uint16_t sequence, int32_t senderId, SystemAddress relayDestination,
                                                const unsigned char* bits, size_t bitBytes);

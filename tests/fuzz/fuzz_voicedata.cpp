// Voice packets as a peer might send them, through the voice plug-in.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/RakNetVoice/RakVoice.h"
#include "platform/raknet/RakPeerInterface.h"

namespace {

// Answers from the bits of the input's first byte, so the input decides what the plug-in is told.
// With 0x1C (4 + 8 + 16) a speaker is found and accepted, and receiving is on.
struct Directory : RakVoiceDirectory {
    uint8_t flags = 0;
    int GetOwnTargetId() override { return 1; }
    bool IsOwnGameServer() override { return flags & 1; }
    bool HasHumanAtAddress(SystemAddress) override { return flags & 2; }
    bool FindSpeaker(int id, SystemAddress& address, bool& accepted) override {
        if (!(flags & 4)) return false;
        address = SystemAddress("10.0.0.2", uint16_t(id));
        accepted = flags & 8;
        return true;
    }
    bool IsVoiceReceiveEnabled() override { return flags & 16; }
    void OnPlayerVoiceStart(int, RakNetTime) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The directory and the plug-in live on between inputs, so a packet can meet channels that
    // earlier ones opened. Only the flags are set anew each time.
    static Directory directory;
    static RakVoice voice(&directory);
    static bool initialised = false;
    if (!initialised) {
        voice.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
        voice.SetVAD(false);
        initialised = true;
    }
    directory.flags = data[0];
    // A writable copy of exactly the packet's size, without the flag byte.
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (bytes.empty()) return 0;
    Packet packet;
    packet.systemAddress = SystemAddress("10.0.0.2", 60062);
    packet.length = unsigned(bytes.size());
    packet.data = bytes.data();
    voice.OnReceive(&packet);
    if (data[0] & 32) {
        short out[1024];
        voice.Update();
        voice.ReceiveFrame(out);
    }
    // Keeps channels from piling up over a long run, while still letting several exist at once.
    if (voice.GetChannelCount() > 8) voice.CloseAllChannels();
    return 0;
}

/*
 * Carries voice between machines: captured audio is cut into frames, encoded with Speex and sent,
 * while received frames are decoded, queued per speaker and summed into one playback buffer.
 * SendFrame fills a channel's out ring, which Update encodes and sends; OnReceive decodes into the
 * in ring, which Update adds to the mix that ReceiveFrame copies out. Init must have set a
 * non-zero buffer size before audio flows. The lock is not recursive, so methods ending in Locked,
 * and also EncodeAndSend and MixChannel, expect the caller to hold it already.
 */
#include "net/RakNetVoice/RakVoice.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstring>

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/RakPeerInterface.h"

namespace {

constexpr size_t kRingBytes = size_t(VOICE_BUFFER_BYTES) * VOICE_RING_BUFFERS;
constexpr RakNetTime kSendIntervalMs = 50;
// A channel that ran dry must collect more than two buffers, 4096 bytes, before it plays again, so
// uneven arrival does not chop up the speech.
constexpr size_t kUnstarveBytes = 2 * VOICE_BUFFER_BYTES;

// The null result is what makes CreateChannelLocked refuse a rate, which matters because rates
// also arrive from remote machines.
const SpeexMode* ModeFor(int rate) {
    switch (rate) {
    case 8000: return &speex_nb_mode;
    case 16000: return &speex_wb_mode;
    case 32000: return &speex_uwb_mode;
    default: return nullptr;
    }
}

// Preprocessor switches: 1 turns an option on, 0 off.
spx_int32_t Switch(bool on) { return on ? 1 : 0; }

// Adding the ring size first keeps the unsigned result right after the writer has wrapped: read
// 204000 and write 1000 give 1800 bytes. Equal positions mean empty, so a writer must leave at
// least one byte free or a full ring would look empty.
size_t Used(size_t read, size_t write) { return (write + kRingBytes - read) % kRingBytes; }

void PutLE16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLE32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t GetLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Owns its Speex states, which the destructor frees, so a channel is held by pointer and deleted
// once, never copied. Ring positions are byte offsets, not sample indexes.
struct VoiceChannel {
    SystemAddress remote;
    SystemAddress relay;  // the host this channel's packets go through, or unassigned
    void* encoder = nullptr;
    void* decoder = nullptr;
    SpeexPreprocessState* preprocessor = nullptr;
    int remoteRate = 0;
    std::vector<unsigned char> out;  // captured audio waiting to be encoded
    size_t outRead = 0, outWrite = 0;
    int encoderFrameSize = 0;  // samples
    bool sending = false;
    bool starved = true;
    // Stops a channel from being added twice to the same output buffer, since Update can run
    // several times between two ReceiveFrame calls.
    bool copiedToMix = false;
    uint16_t outSequence = 0;
    std::vector<unsigned char> in;  // decoded audio waiting to be played
    size_t inRead = 0, inWrite = 0;
    int decoderFrameSize = 0;
    uint16_t expectedSequence = 0;
    bool heard = false;  // a packet has been played on this channel
    RakNetTime lastSend = 0;

    ~VoiceChannel() {
        if (encoder) speex_encoder_destroy(encoder);
        if (decoder) speex_decoder_destroy(decoder);
        if (preprocessor) speex_preprocess_state_destroy(preprocessor);
    }
};

// Layout: id at byte 0, sequence at 1, sender at 3, relay address at 7, relay port at 11, frame
// from 13. A frame is cut at 2035 bytes, so a packet never exceeds 2048. OnVoiceData reads the
// same offsets, so both must change together.
std::vector<unsigned char> BuildVoiceDataPacket(uint16_t sequence, int32_t senderId, SystemAddress relayDestination,
                                                const unsigned char* bits, size_t bitBytes) {
    bitBytes = std::min(bitBytes, VOICE_MAX_FRAME_BYTES);
    std::vector<unsigned char> packet(VOICE_HEADER_BYTES + bitBytes);
    packet[0] = ID_VOICE_DATA;
    PutLE16(&packet[1], sequence);
    PutLE32(&packet[3], uint32_t(senderId));
    std::memcpy(&packet[7], &relayDestination.binaryAddress, 4);  // network order as stored
    PutLE16(&packet[11], relayDestination.port);
    if (bitBytes) std::memcpy(&packet[VOICE_HEADER_BYTES], bits, bitBytes);
    return packet;
}

// Sorts the channel list by remote address; lookups by key depend on this order, so a channel's
// remote must not change while it is in the list.
int RakVoice::CompareChannel(const SystemAddress& key, VoiceChannel* const& channel) {
    if (key < channel->remote) return -1;
    if (key == channel->remote) return 0;
    return 1;
}

RakVoice::RakVoice(RakVoiceDirectory* directory) : m_directory(directory) {}

RakVoice::~RakVoice() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (unsigned i = 0; i < m_channels.Size(); ++i) delete m_channels[i];
    m_channels.Clear();
}

// The mix holds one float per 16-bit sample, so 2048 bytes give 1024 entries. Channels that
// already exist keep the encoder and preprocessor they were made with.
void RakVoice::Init(unsigned short sampleRate, unsigned bufferSizeBytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sampleRate = sampleRate;
    m_bufferBytes = bufferSizeBytes;
    m_mix.assign(bufferSizeBytes / 2, 0.0f);
    m_mixConsumed = false;
}

// Reaches the channels that exist now; the setters also store the flag so that CreateChannelLocked
// applies it to later ones.
void RakVoice::SetPreprocessorParameterLocked(int request, bool enable) {
    spx_int32_t v = Switch(enable);
    for (unsigned i = 0; i < m_channels.Size(); ++i) speex_preprocess_ctl(m_channels[i]->preprocessor, request, &v);
}

void RakVoice::SetVAD(bool enable) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_vad = enable;
    SetPreprocessorParameterLocked(SPEEX_PREPROCESS_SET_VAD, enable);
}

void RakVoice::SetNoiseFilter(bool enable) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_noiseFilter = enable;
    SetPreprocessorParameterLocked(SPEEX_PREPROCESS_SET_DENOISE, enable);
}

void RakVoice::SetVBR(bool enable) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_vbr = enable;
    spx_int32_t v = enable ? 1 : 0;
    for (unsigned i = 0; i < m_channels.Size(); ++i) speex_encoder_ctl(m_channels[i]->encoder, SPEEX_SET_VBR, &v);
}

VoiceChannel* RakVoice::FindChannelLocked(SystemAddress address) const {
    bool exists = false;
    const unsigned index = m_channels.GetIndexFromKey(address, &exists);
    return exists ? m_channels[index] : nullptr;
}

void RakVoice::FreeChannelLocked(SystemAddress address) {
    bool exists = false;
    const unsigned index = m_channels.GetIndexFromKey(address, &exists);
    if (!exists) return;
    delete m_channels[index];
    m_channels.RemoveAtIndex(index);
}

// The old channel is freed before the rates are checked, so a refused rate leaves the address with
// no channel at all. Pointers to the old channel are dead after this call.
VoiceChannel* RakVoice::CreateChannelLocked(SystemAddress address, int encoderRate, int decoderRate,
                                            int preprocessRate) {
    FreeChannelLocked(address);
    const SpeexMode* encoderMode = ModeFor(encoderRate);
    const SpeexMode* decoderMode = ModeFor(decoderRate);
    if (!encoderMode || !decoderMode) return nullptr;
    auto* c = new VoiceChannel;
    c->remote = address;
    c->remoteRate = decoderRate;
    c->encoder = speex_encoder_init(encoderMode);
    c->decoder = speex_decoder_init(decoderMode);
    // Speex decides the frame length from the mode: at 16000 it is 320 samples, or 640 bytes.
    speex_encoder_ctl(c->encoder, SPEEX_GET_FRAME_SIZE, &c->encoderFrameSize);
    speex_decoder_ctl(c->decoder, SPEEX_GET_FRAME_SIZE, &c->decoderFrameSize);
    c->out.assign(kRingBytes, 0);
    c->in.assign(kRingBytes, 0);
    // The preprocessor must work on the encoder's frame length, because EncodeAndSend runs both on
    // the same frame.
    c->preprocessor = speex_preprocess_state_init(c->encoderFrameSize, preprocessRate);
    spx_int32_t vbr = m_vbr ? 1 : 0, complexity = m_complexity;
    speex_encoder_ctl(c->encoder, SPEEX_SET_VBR, &vbr);
    speex_encoder_ctl(c->encoder, SPEEX_SET_COMPLEXITY, &complexity);
    spx_int32_t denoise = Switch(m_noiseFilter), vad = Switch(m_vad);
    speex_preprocess_ctl(c->preprocessor, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
    speex_preprocess_ctl(c->preprocessor, SPEEX_PREPROCESS_SET_VAD, &vad);
    m_channels.Insert(address, c);
    return c;
}

VoiceChannel* RakVoice::CreateChannel(SystemAddress address, int remoteRate) {
    std::lock_guard<std::mutex> lock(m_lock);
    return CreateChannelLocked(address, m_sampleRate, remoteRate, m_sampleRate);
}

bool RakVoice::HasChannel(SystemAddress address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return FindChannelLocked(address) != nullptr;
}

unsigned RakVoice::GetChannelCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels.Size();
}

size_t RakVoice::GetIncomingBytes(SystemAddress address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const VoiceChannel* c = FindChannelLocked(address);
    return c ? Used(c->inRead, c->inWrite) : 0;
}

// Sends the id byte and, for the two open messages, a 32-bit rate that OnReceive reads back.
// Reliable ordered delivery keeps an open and a following close in sequence.
void RakVoice::SendControl(unsigned char id, SystemAddress address, bool withRate) {
    if (!rakPeerInterface) return;
    RakNet::BitStream bs;
    bs.Write(id);
    if (withRate) bs.Write(int32_t(m_sampleRate));
    rakPeerInterface->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, address, false);
}

// Makes no channel here: the other side creates one on the request, and this side creates its own
// when the reply brings the remote rate.
void RakVoice::RequestVoiceChannel(SystemAddress address) { SendControl(ID_VOICE_OPEN_REQUEST, address, true); }

void RakVoice::CloseVoiceChannel(SystemAddress address) {
    {
        // The inner block ends the lock before the message is sent. The close goes out even if
        // there was no channel.
        std::lock_guard<std::mutex> lock(m_lock);
        FreeChannelLocked(address);
    }
    SendControl(ID_VOICE_CLOSE, address, false);
}

void RakVoice::CloseAllChannels() {
    std::vector<SystemAddress> closed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (unsigned i = 0; i < m_channels.Size(); ++i) {
            // The address has to be saved before the delete, as the close messages are sent after
            // the channels are gone.
            closed.push_back(m_channels[i]->remote);
            delete m_channels[i];
        }
        m_channels.Clear();
    }
    for (const SystemAddress& a : closed) SendControl(ID_VOICE_CLOSE, a, false);
}

void RakVoice::SendToListeners(const std::vector<VoiceListener>& listeners, const short* buffer) {
    for (const VoiceListener& l : listeners) {
        if (!l.viaHost.IsUnassigned()) {
            std::lock_guard<std::mutex> lock(m_lock);
            // The relay has to be set here, because SendFrame would create a missing channel
            // without one and send directly. An existing channel keeps the relay it has. The lock
            // ends with this block since SendFrame takes it again.
            if (!FindChannelLocked(l.address)) {
                VoiceChannel* c = CreateChannelLocked(l.address, m_sampleRate, VOICE_SAMPLE_RATE, m_sampleRate);
                if (c) c->relay = l.viaHost;
            }
        }
        SendFrame(l.address, buffer);
    }
}

// The buffer must hold the byte count given to Init. False means that nothing was queued, either
// before Init or because the channel's rate was refused.
bool RakVoice::SendFrame(SystemAddress address, const void* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!IsInitialised()) return false;
    VoiceChannel* c = FindChannelLocked(address);
    if (!c) c = CreateChannelLocked(address, m_sampleRate, VOICE_SAMPLE_RATE, m_sampleRate);
    if (!c) return false;
    const size_t bytes = std::min<size_t>(m_bufferBytes, kRingBytes / 2);
    // Room is made in whole frames so that the encoder stays on frame boundaries. With 203520
    // bytes used, 1280 are free; dropping two frames of 640 leaves 2560, enough for 2048 with
    // space to spare.
    const size_t frameBytes = size_t(c->encoderFrameSize) * 2;
    // Full ring: drop the oldest frames so the new buffer does not overrun unread audio.
    while (kRingBytes - Used(c->outRead, c->outWrite) <= bytes && Used(c->outRead, c->outWrite) > 0)
        c->outRead = (c->outRead + std::min(frameBytes, Used(c->outRead, c->outWrite))) % kRingBytes;
    const auto* src = static_cast<const unsigned char*>(buffer);
    const size_t first = std::min(bytes, kRingBytes - c->outWrite);
    std::memcpy(&c->out[c->outWrite], src, first);
    std::memcpy(&c->out[0], src + first, bytes - first);
    c->outWrite = (c->outWrite + bytes) % kRingBytes;
    return true;
}

// Writes as many samples as the mix holds, so output needs room for one buffer. The mix is not
// cleared here but by the next Update; until then another call returns the same samples.
void RakVoice::ReceiveFrame(short* output) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < m_mix.size(); ++i) {
        // Summed speakers can exceed 16 bits: 25000 plus 15000 is played as 32767 instead of
        // wrapping to a negative value.
        const float v = std::clamp(m_mix[i], -32768.0f, 32767.0f);
        output[i] = static_cast<short>(v);
    }
    m_mixConsumed = true;
}

void RakVoice::WriteOutputLocked(VoiceChannel& c, const short* samples, size_t count) {
    const size_t bytes = std::min(count * 2, kRingBytes / 2);
    // Skipping one buffer when 2048 bytes or fewer are free keeps the writer from catching the
    // reader for writes of up to 1024 samples.
    if (kRingBytes - Used(c.inRead, c.inWrite) <= size_t(VOICE_BUFFER_BYTES))
        c.inRead = (c.inRead + VOICE_BUFFER_BYTES) % kRingBytes;
    const auto* src = reinterpret_cast<const unsigned char*>(samples);
    // The copy is split where the ring ends: 1000 bytes at position 204000 put 800 at the end and
    // 200 at the start. Without a wrap the second copy is empty.
    const size_t first = std::min(bytes, kRingBytes - c.inWrite);
    std::memcpy(&c.in[c.inWrite], src, first);
    std::memcpy(&c.in[0], src + first, bytes - first);
    c.inWrite = (c.inWrite + bytes) % kRingBytes;
}

void RakVoice::WriteOutputToChannel(SystemAddress address, const short* samples, size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (VoiceChannel* c = FindChannelLocked(address)) WriteOutputLocked(*c, samples, count);
}

void RakVoice::EncodeAndSend(VoiceChannel& c, RakNetTime now) {
    const size_t frameBytes = size_t(c.encoderFrameSize) * 2;
    if (frameBytes == 0) return;
    c.sending = false;
    // Only whole frames are taken; the rest waits for more audio. One 2048-byte buffer gives three
    // frames of 640 bytes and leaves 128.
    const size_t frames = Used(c.outRead, c.outWrite) / frameBytes;
    const int ownId = m_directory ? m_directory->GetOwnTargetId() : 0;
    std::vector<short> frame(size_t(c.encoderFrameSize));
    SpeexBits bits;
    speex_bits_init(&bits);
    for (size_t f = 0; f < frames; ++f) {
        auto* dst = reinterpret_cast<unsigned char*>(frame.data());
        const size_t first = std::min(frameBytes, kRingBytes - c.outRead);
        std::memcpy(dst, &c.out[c.outRead], first);
        std::memcpy(dst + first, &c.out[0], frameBytes - first);
        bool speech = true;
        // The preprocessor cleans the frame in place and reports whether it heard speech. That
        // verdict counts only with voice detection on; with just the noise filter, every frame is
        // sent.
        if (m_vad || m_noiseFilter) speech = speex_preprocess_run(c.preprocessor, frame.data()) != 0 || !m_vad;
        speex_bits_reset(&bits);
        if (speech) speex_encode_int(c.encoder, frame.data(), &bits);
        c.outRead = (c.outRead + frameBytes) % kRingBytes;
        // A silent frame is consumed but takes no sequence number, so the receiver sees no gap.
        if (!speech) continue;
        unsigned char encoded[VOICE_MAX_FRAME_BYTES];
        const int n = speex_bits_write(&bits, reinterpret_cast<char*>(encoded), int(sizeof(encoded)));
        // A relayed packet names the listener in its header and is sent to the host. A direct
        // packet carries the unassigned address, which tells the receiver to play it.
        const SystemAddress destination = c.relay.IsUnassigned() ? UNASSIGNED_SYSTEM_ADDRESS : c.remote;
        const std::vector<unsigned char> packet =
            BuildVoiceDataPacket(c.outSequence++, ownId, destination, encoded, size_t(std::max(n, 0)));
        if (rakPeerInterface)
            rakPeerInterface->Send(reinterpret_cast<const char*>(packet.data()), int(packet.size()), HIGH_PRIORITY,
                                   UNRELIABLE, 0, c.relay.IsUnassigned() ? c.remote : c.relay, false);
        c.sending = true;
    }
    speex_bits_destroy(&bits);
    // With less than a frame waiting the time stays as it was, so the next Update tries again at
    // once.
    if (frames > 0) c.lastSend = now;
}

void RakVoice::MixChannel(VoiceChannel& c) {
    if (c.copiedToMix) return;
    const size_t waiting = Used(c.inRead, c.inWrite);
    if (waiting == 0) {
        c.starved = true;
        return;
    }
    // With frames of 640 bytes, six (3840) are still too few and the seventh (4480) starts
    // playback.
    if (c.starved && waiting <= kUnstarveBytes) return;
    c.copiedToMix = true;
    c.starved = false;
    const size_t bytes = std::min({waiting, size_t(m_bufferBytes), m_mix.size() * 2});
    for (size_t i = 0; i < bytes / 2; ++i) {
        const size_t at = (c.inRead + 2 * i) % kRingBytes;
        int16_t sample;
        std::memcpy(&sample, &c.in[at], 2);
        m_mix[i] += float(sample);
    }
    // A short remainder is played whole and the rest of the buffer gets nothing from this speaker:
    // 1300 waiting bytes fill 650 of 1024 samples.
    if (waiting < size_t(m_bufferBytes)) c.inRead = c.inWrite;
    else c.inRead = (c.inRead + m_bufferBytes) % kRingBytes;
}

void RakVoice::Update() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!IsInitialised()) return;
    // Clearing waits until the callback has taken the mix, so audio already added is not lost. The
    // flags must be reset together with it, or no channel could join the new mix.
    if (m_mixConsumed) {
        std::fill(m_mix.begin(), m_mix.end(), 0.0f);
        for (unsigned i = 0; i < m_channels.Size(); ++i) m_channels[i]->copiedToMix = false;
        m_mixConsumed = false;
    }
    const RakNetTime now = RakNet::GetTime();
    for (unsigned i = 0; i < m_channels.Size(); ++i) {
        VoiceChannel& c = *m_channels[i];
        if (now - c.lastSend > kSendIntervalMs) EncodeAndSend(c, now);
        MixChannel(c);
    }
}

// Control messages are passed on to other receivers after handling; voice data ends here and the
// peer frees the packet.
PluginReceiveResult RakVoice::OnReceive(Packet* packet) {
    if (!packet || packet->length == 0) return RR_CONTINUE_PROCESSING;
    const SystemAddress from = packet->systemAddress;
    auto readRate = [&](int32_t& rate) {
        RakNet::BitStream bs(packet->data + 1, packet->length - 1);
        return bs.Read(rate);
    };
    int32_t rate = 0;
    switch (packet->data[0]) {
    case ID_VOICE_OPEN_REQUEST: {
        bool answer = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // A request is answered only if no channel existed, and a reply is never answered, so
            // two machines cannot keep answering each other.
            if (!FindChannelLocked(from) && IsInitialised()) {
                answer = true;
                if (readRate(rate)) CreateChannelLocked(from, rate, rate, rate);
            }
        }
        if (answer) SendControl(ID_VOICE_OPEN_REPLY, from, true);
        return RR_CONTINUE_PROCESSING;
    }
    case ID_VOICE_OPEN_REPLY: {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!FindChannelLocked(from) && IsInitialised() && readRate(rate)) CreateChannelLocked(from, rate, rate, rate);
        return RR_CONTINUE_PROCESSING;
    }
    case ID_VOICE_CLOSE: {
        std::lock_guard<std::mutex> lock(m_lock);
        FreeChannelLocked(from);
        return RR_CONTINUE_PROCESSING;
    }
    case ID_VOICE_DATA:
        OnVoiceData(packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    default:
        return RR_CONTINUE_PROCESSING;
    }
}

void RakVoice::OnVoiceData(Packet* packet) {
    if (packet->length < VOICE_HEADER_BYTES || !m_directory) return;
    const unsigned char* d = packet->data;
    const uint16_t sequence = uint16_t(d[1] | d[2] << 8);
    const int senderId = int(GetLE32(d + 3));
    SystemAddress relay;
    std::memcpy(&relay.binaryAddress, d + 7, 4);
    relay.port = uint16_t(d[11] | d[12] << 8);

    // A relay destination is acted on by the host alone, which then never plays the packet itself,
    // even when no player has that address.
    if (m_directory->IsOwnGameServer() && !relay.IsUnassigned()) {
        // The host hands the packet on to the listener, marked as arrived.
        if (m_directory->HasHumanAtAddress(relay) && rakPeerInterface) {
            std::vector<unsigned char> copy(d, d + packet->length);
            // Six 0xFF bytes make address and port unassigned, so the listener treats the packet
            // as its own. The sender id stays, and identifies the speaker there.
            std::memset(&copy[7], 0xFF, 6);
            rakPeerInterface->Send(reinterpret_cast<const char*>(copy.data()), int(copy.size()), HIGH_PRIORITY,
                                   UNRELIABLE, 0, relay, false);
        }
        return;
    }
    if (!m_directory->IsVoiceReceiveEnabled()) return;
    SystemAddress stored;
    bool accepted = false;
    if (!m_directory->FindSpeaker(senderId, stored, accepted)) return;
    // The channel belongs to the speaker's stored address, not to the machine that delivered the
    // packet, so speakers relayed by one host stay apart.
    const SystemAddress address = stored != packet->systemAddress ? stored : packet->systemAddress;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!IsInitialised()) return;
        if (!FindChannelLocked(address)) {
            VoiceChannel* c = CreateChannelLocked(address, m_sampleRate, VOICE_SAMPLE_RATE, m_sampleRate);
            if (!c) return;
            // Only a packet that came through another machine makes that machine the relay.
            if (address != packet->systemAddress) c->relay = packet->systemAddress;
        }
    }
    // The channel and its relay are set up even for a speaker who is not accepted; only the notice
    // and the playback are withheld.
    if (!accepted) return;
    m_directory->OnPlayerVoiceStart(senderId, RakNet::GetTime());

    std::lock_guard<std::mutex> lock(m_lock);
    // The lock was released for the directory call, so the channel may be gone and has to be
    // looked up again.
    VoiceChannel* c = FindChannelLocked(address);
    if (!c) return;
    // The 16-bit difference survives wrapping: expecting 65535, packet 2 differs by 3 and is
    // taken; expecting 5, packet 3 differs by 65534 and is dropped. A repeat of the last packet is
    // dropped too.
    if (c->heard && uint16_t(sequence - c->expectedSequence) >= 0x8000) return;  // older than what was played
    c->heard = true;
    c->expectedSequence = uint16_t(sequence + 1);
    SpeexBits bits;
    speex_bits_init(&bits);
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(d + VOICE_HEADER_BYTES),
                         int(packet->length - VOICE_HEADER_BYTES));
    std::vector<short> samples(size_t(c->decoderFrameSize));
    const int result = speex_decode_int(c->decoder, &bits, samples.data());
    speex_bits_destroy(&bits);
    // Speex returns 0 for a decoded frame; on an end or error code nothing is queued.
    if (result == 0) WriteOutputLocked(*c, samples.data(), samples.size());
}

void RakVoice::OnRakPeerShutdown() { CloseAllChannels(); }

void RakVoice::OnClosedConnection(SystemAddress address, RakNetGUID, PI2_LostConnectionReason reason) {
    // When this side closed the connection the remote is still told; for other reasons the channel
    // is just freed.
    if (reason == LCR_CLOSED_BY_USER) {
        CloseVoiceChannel(address);
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    FreeChannelLocked(address);
}

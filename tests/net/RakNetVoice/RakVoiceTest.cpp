/*
 * Tests RakVoice at two levels: real peers that connect and exchange voice packets, and single
 * voice objects that get hand-made packets or raw samples. Sound goes in through SendToListeners,
 * crosses the network as Speex frames, waits in a channel per speaker and comes out mixed through
 * ReceiveFrame. FakeDirectory answers the questions RakVoice asks about players, so each test
 * decides who is known, accepted or hosting. Nothing moves by itself: the tests pump the peers and
 * ask for each output buffer.
 */
#include "net/RakNetVoice/RakVoice.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>
#include <map>
#include <set>

#include "net/RakNetVoice/FakeAudioDevice.h"
#include "net/RakNetVoice/VoiceAudio.h"
#include "platform/raknet/PeerHarness.h"

using qel::test::ConnectPair;
using qel::test::FakeAudioDevice;
using qel::test::LoopPeer;
using qel::test::PumpUntil;

namespace {

// The defaults describe a client that receives voice but knows no speaker, so a test must add an
// entry before a packet can be played. The tests change the fields directly, even after the voice
// object has been built.
struct FakeDirectory : RakVoiceDirectory {
    int ownId = 1;
    bool hosting = false;
    bool receive = true;
    std::map<int, std::pair<SystemAddress, bool>> speakers;  // id -> stored address, voice accepted
    std::set<SystemAddress> humans;
    std::atomic<int> voiceStarts{0};

    int GetOwnTargetId() override { return ownId; }
    bool IsOwnGameServer() override { return hosting; }
    bool HasHumanAtAddress(SystemAddress a) override { return humans.count(a) > 0; }
    // For an unknown id both outputs stay untouched, so the caller may read them only after true.
    bool FindSpeaker(int id, SystemAddress& address, bool& accepted) override {
        auto it = speakers.find(id);
        if (it == speakers.end()) return false;
        address = it->second.first;
        accepted = it->second.second;
        return true;
    }
    bool IsVoiceReceiveEnabled() override { return receive; }
    void OnPlayerVoiceStart(int, RakNetTime) override { ++voiceStarts; }
};

// The buffer number carries the phase on: buffer 1 starts at sample 1024, so successive buffers
// join into one unbroken tone.
std::vector<short> Sine(int buffer, double amplitude = 8000) {
    std::vector<short> s(1024);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = short(amplitude * std::sin(2 * M_PI * 440.0 * double(buffer * 1024 + int(i)) / VOICE_SAMPLE_RATE));
    return s;
}

// Measures from index from to the end and gives 0 when nothing is left. The squares are summed as
// double because many of them would overflow an int.
double Rms(const std::vector<short>& s, size_t from) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return s.size() > from ? std::sqrt(sum / double(s.size() - from)) : 0;
}

// One wideband Speex frame of a sine.
std::vector<unsigned char> EncodedFrame() {
    void* encoder = speex_encoder_init(&speex_wb_mode);
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    std::vector<short> samples = Sine(0);
    SpeexBits bits;
    speex_bits_init(&bits);
    // The encoder takes one frame, the first 320 of the 1024 samples.
    speex_encode_int(encoder, samples.data(), &bits);
    // 200 bytes is only room to write in; the resize below cuts the vector to the length Speex
    // reports.
    std::vector<unsigned char> out(200);
    out.resize(size_t(speex_bits_write(&bits, reinterpret_cast<char*>(out.data()), int(out.size()))));
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return out;
}

// Hands the packet straight to the plug-in, with no network between. It lives on the stack and
// points into the caller's bytes, so it is valid only during the call.
void Deliver(RakVoice& voice, SystemAddress from, const std::vector<unsigned char>& bytes) {
    Packet p;
    p.systemAddress = from;
    p.length = unsigned(bytes.size());
    p.data = const_cast<unsigned char*>(bytes.data());
    voice.OnReceive(&p);
}

// Sees voice packets before the voice plug-in takes them.
struct VoiceSpy : PluginInterface2 {
    std::vector<std::vector<unsigned char>> packets;
    PluginReceiveResult OnReceive(Packet* p) override {
        if (p->data[0] == ID_VOICE_DATA) packets.emplace_back(p->data, p->data + p->length);
        // Lets the packet go on, so the voice plug-in attached after the spy still gets it.
        return RR_CONTINUE_PROCESSING;
    }
};

const SystemAddress kSpeaker("10.0.0.2", 60062);
constexpr size_t kFrameBytes = 640;  // one wideband frame of 320 samples

}  // namespace

TEST(RakVoiceTest, VoiceFromOneClientReachesAnotherThroughTheHost) {
    FakeDirectory dirA, dirB, dirC;
    RakVoice voiceA(&dirA), voiceB(&dirB), voiceC(&dirC);
    VoiceSpy spyC;
    LoopPeer a, b, c;
    for (RakVoice* v : {&voiceA, &voiceB, &voiceC}) {
        v->Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
        v->SetVAD(false);
    }
    a.peer.AttachPlugin(&voiceA);
    b.peer.AttachPlugin(&voiceB);
    // The spy must be attached before voiceC, since plug-ins see a packet in the order they were
    // attached.
    c.peer.AttachPlugin(&spyC);
    c.peer.AttachPlugin(&voiceC);
    // B and C each connect only to A, so any sound from B that C hears has passed through the
    // host.
    ASSERT_TRUE(ConnectPair(b, a));
    ASSERT_TRUE(ConnectPair(c, a));

    dirA.ownId = 1;
    dirA.hosting = true;
    dirA.humans = {b.Address(), c.Address()};
    dirB.ownId = 2;
    dirC.ownId = 3;
    // C files B's voice under B's own address although the packets arrive from A. The HasChannel
    // check at the end relies on this.
    dirC.speakers[2] = {b.Address(), true};

    FakeAudioDevice micB, speakerC;
    const std::vector<VoiceListener> listeners{{c.Address(), a.Address()}};
    micB.Open(VOICE_SAMPLE_RATE, 1024, [&](const short* in, short* out, unsigned long) {
        if (in) voiceB.SendToListeners(listeners, in);
        voiceB.ReceiveFrame(out);
    });
    speakerC.Open(VOICE_SAMPLE_RATE, 1024, [&](const short*, short* out, unsigned long) { voiceC.ReceiveFrame(out); });

    int heard = 0;  // buffers at C that carry the sine
    // Each round records one buffer at B, pumps the peers and plays one buffer at C. It stops
    // after 8 audible buffers and gives up after 300, because the first ones are silent while
    // packets travel and C's channel fills.
    for (int i = 0; i < 300 && heard < 8; ++i) {
        const std::vector<short> sine = Sine(i);
        micB.Drive(sine.data());
        for (int pass = 0; pass < 3; ++pass) {
            // The order follows the packet's way from B through A to C, so one pass can carry it
            // far along.
            for (LoopPeer* p : {&b, &a, &c}) p->Drain();
            RakSleep(8);
        }
        speakerC.Drive(nullptr);
        // Only the newest 1024 samples are measured. The sine's amplitude of 8000 gives an RMS
        // near 5657, so 1000 separates it clearly from silence.
        heard += Rms(speakerC.played, speakerC.played.size() - 1024) > 1000.0;
    }
    EXPECT_GE(heard, 8) << "the sine is heard at C";
    ASSERT_FALSE(spyC.packets.empty());
    for (const auto& packet : spyC.packets) {
        // The size is asserted first because the checks below read fixed header bytes.
        ASSERT_GE(packet.size(), VOICE_HEADER_BYTES);
        EXPECT_EQ(std::vector<unsigned char>(packet.begin() + 7, packet.begin() + 13), std::vector<unsigned char>(6, 0xFF))
            << "the host marks relayed packets as arrived";
        EXPECT_EQ(packet[3], 2) << "sender id";
    }
    EXPECT_GT(dirC.voiceStarts.load(), 0);
    EXPECT_EQ(voiceA.GetChannelCount(), 0u) << "the host only relays";
    EXPECT_TRUE(voiceC.HasChannel(b.Address()));
    EXPECT_EQ(Rms(micB.played, 0), 0.0) << "nobody talks to B";
}

TEST(RakVoiceTest, SequenceNumbersDropOlderPacketsAcrossTheWrap) {
    struct Case {
        std::vector<uint16_t> sequence;
        size_t playedFrames;
    };
    const std::vector<unsigned char> frame = EncodedFrame();
    // Numbers are compared modulo 65536. From 65535 to 0 is one step forward, so both play. From
    // 40000 to 20000 is 45536 steps forward, more than half the range, so it counts as older. A
    // repeated number is dropped too.
    for (const Case& c : {Case{{7, 5}, 1}, Case{{65535, 0}, 2}, Case{{1, 2, 3}, 3}, Case{{4, 4}, 1},
                          Case{{40000, 20000}, 1}}) {
        FakeDirectory dir;
        dir.speakers[9] = {kSpeaker, true};
        RakVoice voice(&dir);
        voice.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
        for (uint16_t s : c.sequence)
            Deliver(voice, kSpeaker, BuildVoiceDataPacket(s, 9, UNASSIGNED_SYSTEM_ADDRESS, frame.data(), frame.size()));
        // Nothing is played out in this test, so the channel holds every accepted frame: three
        // frames make 1920 bytes.
        EXPECT_EQ(voice.GetIncomingBytes(kSpeaker), c.playedFrames * kFrameBytes) << "first " << c.sequence[0];
        // A voice start is reported for each packet, including those dropped as old.
        EXPECT_EQ(dir.voiceStarts.load(), int(c.sequence.size()));
    }
}

TEST(RakVoiceTest, PacketsFromUnknownOrRefusedSpeakersAreNotPlayed) {
    const std::vector<unsigned char> frame = EncodedFrame();
    const auto packet = BuildVoiceDataPacket(0, 9, UNASSIGNED_SYSTEM_ADDRESS, frame.data(), frame.size());
    struct Case {
        const char* what;
        bool known, accepted, receive;
        std::vector<unsigned char> bytes;
        bool channelMade;
    };
    // Two cases make a channel yet store no sound: a speaker whose voice is not accepted, and a
    // 13-byte packet that is all header with no frame behind it. One byte less fails the header
    // check, and then no channel is made.
    const Case cases[] = {
        {"unknown sender", false, true, true, packet, false},
        {"voice not accepted", true, false, true, packet, true},
        {"receiving switched off", true, true, false, packet, false},
        {"header cut short", true, true, true, std::vector<unsigned char>(packet.begin(), packet.begin() + 12), false},
        {"no Speex bits", true, true, true, std::vector<unsigned char>(packet.begin(), packet.begin() + 13), true},
    };
    for (const Case& c : cases) {
        FakeDirectory dir;
        dir.receive = c.receive;
        if (c.known) dir.speakers[9] = {kSpeaker, c.accepted};
        RakVoice voice(&dir);
        voice.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
        Deliver(voice, kSpeaker, c.bytes);
        EXPECT_EQ(voice.GetIncomingBytes(kSpeaker), 0u) << c.what;
        EXPECT_EQ(voice.HasChannel(kSpeaker), c.channelMade) << c.what;
    }
}

TEST(RakVoiceTest, AStarvedSpeakerReturnsOnlyAfterMoreThanTwoBuffers) {
    RakVoice voice;
    voice.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
    ASSERT_TRUE(voice.CreateChannel(kSpeaker, VOICE_SAMPLE_RATE));
    const std::vector<short> loud(1024, 1000);
    std::vector<short> out(1024);
    // Runs one playback round and returns the first output sample: 0 for silence, 1000 when the
    // speaker plays.
    auto cycle = [&] {
        voice.Update();
        voice.ReceiveFrame(out.data());
        return out[0];
    };
    // One buffer is 1024 samples, or 2048 bytes, so two make exactly 4096, and a starved speaker
    // needs more than that. The 320 samples added next give 4736. Playback then leaves 2688, then
    // 640, and the third buffer ends after 320 samples.
    voice.WriteOutputToChannel(kSpeaker, loud.data(), 1024);
    voice.WriteOutputToChannel(kSpeaker, loud.data(), 1024);
    EXPECT_EQ(cycle(), 0) << "4096 bytes are not enough";
    voice.WriteOutputToChannel(kSpeaker, loud.data(), 320);
    EXPECT_EQ(cycle(), 1000) << "4736 bytes are";
    EXPECT_EQ(cycle(), 1000) << "no longer starved: plays on below the mark";
    EXPECT_EQ(cycle(), 1000) << "the last 640 bytes";
    EXPECT_EQ(out[320], 0);
    // This empty round is what marks the speaker as starved again, so the two new buffers alone
    // stay silent.
    EXPECT_EQ(cycle(), 0) << "dry";
    voice.WriteOutputToChannel(kSpeaker, loud.data(), 1024);
    voice.WriteOutputToChannel(kSpeaker, loud.data(), 1024);
    EXPECT_EQ(cycle(), 0) << "starved again";
    // A single sample makes 4098 bytes, just over the mark.
    voice.WriteOutputToChannel(kSpeaker, loud.data(), 1);
    EXPECT_EQ(cycle(), 1000);
}

TEST(RakVoiceTest, TwoSpeakersAreSummedAndLimitedTo16Bits) {
    const std::pair<short, short> pairs[] = {{20000, 20000}, {-20000, -20000}, {20000, -20000}, {10000, 15000}, {-1, -2}};
    // 20000 + 20000 is 40000 and stops at 32767, and the negative pair stops at -32768. The other
    // sums fit and must come through exactly.
    const short expected[] = {32767, -32768, 0, 25000, -3};
    const SystemAddress other("10.0.0.3", 60062);
    RakVoice voice;
    voice.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
    ASSERT_TRUE(voice.CreateChannel(kSpeaker, VOICE_SAMPLE_RATE));
    ASSERT_TRUE(voice.CreateChannel(other, VOICE_SAMPLE_RATE));
    std::vector<short> first(1024), second(1024);
    for (size_t i = 0; i < 1024; ++i) {
        first[i] = pairs[i % 5].first;
        second[i] = pairs[i % 5].second;
    }
    // Three buffers each make 6144 bytes, over the 4096 a starved speaker needs; with two, both
    // would stay silent.
    for (int i = 0; i < 3; ++i) {
        voice.WriteOutputToChannel(kSpeaker, first.data(), 1024);
        voice.WriteOutputToChannel(other, second.data(), 1024);
    }
    std::vector<short> out(1024);
    voice.Update();
    voice.ReceiveFrame(out.data());
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(out[i], expected[i % 5]) << i;
}

TEST(RakVoiceTest, ChannelRequestsAreAnsweredAndUnsupportedRatesMakeNoChannel) {
    FakeDirectory dirA, dirC;
    RakVoice voiceA(&dirA), voiceC(&dirC);
    LoopPeer a, b, c;
    voiceA.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
    voiceC.Init(VOICE_SAMPLE_RATE, VOICE_BUFFER_BYTES);
    a.peer.AttachPlugin(&voiceA);
    c.peer.AttachPlugin(&voiceC);
    ASSERT_TRUE(ConnectPair(b, a));
    ASSERT_TRUE(ConnectPair(c, a));

    // B has no voice plug-in, so its request is written by hand and the replies reach its own
    // receive loop, where they can be counted.
    auto request = [&](int32_t rate) {
        RakNet::BitStream bs;
        bs.Write(static_cast<unsigned char>(ID_VOICE_OPEN_REQUEST));
        bs.Write(rate);
        b.peer.Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Address(), false);
    };
    request(44100);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Count(ID_VOICE_OPEN_REPLY) == 1; }));
    const auto* reply = b.WaitFor(ID_VOICE_OPEN_REPLY);
    // The rate is sent high byte first: 0x3E80 is 16000. The explicit length of 5 is needed
    // because the literal contains zero bytes.
    EXPECT_EQ(reply->bytes, std::string("\x33\x00\x00\x3e\x80", 5)) << "our own rate, 16000";
    EXPECT_FALSE(voiceA.HasChannel(b.Address()));
    EXPECT_EQ(a.Count(ID_VOICE_OPEN_REQUEST), 1) << "the request goes on to the receive loop";

    // The rate need not match our own: 8000 is accepted by a voice object running at 16000.
    request(8000);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Count(ID_VOICE_OPEN_REPLY) == 2; }));
    EXPECT_TRUE(voiceA.HasChannel(b.Address()));

    voiceC.RequestVoiceChannel(a.Address());
    // An accepted request makes a channel at both ends, so both sides are waited for.
    ASSERT_TRUE(PumpUntil({&a, &c}, [&] { return voiceC.HasChannel(a.Address()) && voiceA.HasChannel(c.Address()); }));

    const char close = char(ID_VOICE_CLOSE);
    b.peer.Send(&close, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Address(), false);
    // Only B's channel goes. The one to C must stay for the last step, where losing the connection
    // has to clear it at both ends.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !voiceA.HasChannel(b.Address()); }));

    c.peer.CloseConnection(a.Address(), true);
    ASSERT_TRUE(PumpUntil({&a, &c}, [&] { return voiceA.GetChannelCount() == 0 && voiceC.GetChannelCount() == 0; }));
}

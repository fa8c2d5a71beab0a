// The bytes of game blocks and peer-details packets, and how their readers
// refuse packets whose counts do not fit.
#include <gtest/gtest.h>

#include <cstring>

#include "net/BCRakNetPackets.h"
#include "net/Message.h"
#include "net/MessageKinds.h"
#include "platform/raknet/BitStream.h"

namespace {

uint32_t LE(const std::vector<unsigned char>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void PutLE(std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

CMessage LegacyMessage(std::initializer_list<int32_t> targets, size_t payload) {
    CMessage m(12);
    m.m_iSender = 101;
    m.m_iRecipient = 102;
    m.m_iCurrentTarget = 103;
    for (int32_t id : targets) m.m_Targets.AddTail(id);
    for (size_t i = 0; i < payload; ++i) m.m_Payload.WriteByte(uint8_t(i + 1));
    return m;
}

}  // namespace

TEST(GameBlockTest, MessageBlockLayout) {
    EXPECT_EQ(BuildMessageBlock(LegacyMessage({}, 0)).size(), 60u);

    const std::vector<unsigned char> b = BuildMessageBlock(LegacyMessage({4, 5, 6}, 10));
    ASSERT_EQ(b.size(), 82u);
    EXPECT_EQ(b[0], 0x69);
    EXPECT_EQ(LE(b, 4), NET_BLOCK_MESSAGE);
    EXPECT_EQ(LE(b, 8), 101u);
    EXPECT_EQ(LE(b, 12), 102u);
    EXPECT_EQ(LE(b, 16), 3u);
    EXPECT_EQ(LE(b, 48), 103u);
    EXPECT_EQ(LE(b, 52), 12u);
    EXPECT_EQ(LE(b, 56), 10u);
    EXPECT_EQ(LE(b, 60), 4u);
    EXPECT_EQ(LE(b, 68), 6u);
    EXPECT_EQ(b[72], 1);
    EXPECT_EQ(b[81], 10);
}

TEST(GameBlockTest, MessageBlockReadsBackWithSortedUniqueTargets) {
    const std::vector<unsigned char> b = BuildMessageBlock(LegacyMessage({7, 3, 7, 5}, 3));
    std::unique_ptr<CMessage> m = ReadMessageBlock(b.data(), b.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(std::vector<int32_t>(m->m_Targets.begin(), m->m_Targets.end()), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(m->m_iType, 12);
    EXPECT_EQ(m->m_iSender, 101);
    EXPECT_EQ(m->m_iRecipient, 102);
    EXPECT_EQ(m->m_iCurrentTarget, 103);
    EXPECT_EQ(m->m_Payload.GetLength(), 3);
    EXPECT_EQ(m->m_Payload.GetPosition(), 0);
    EXPECT_EQ(m->m_Payload.GetByte(), 1);
}

TEST(GameBlockTest, DataBlockCarriesAMessageKind) {
    RegisterMessageClassIds();
    CMessage_TextMessage text;
    text.m_strText = L"hello";
    text.SetSender(44);
    CByteStream bytes;
    text.Write(bytes);
    const std::vector<unsigned char> b = BuildDataBlock(55, bytes.GetData(), size_t(bytes.GetLength()));
    ASSERT_EQ(b.size(), 16u + size_t(bytes.GetLength()));
    EXPECT_EQ(LE(b, 4), NET_BLOCK_DATA);
    EXPECT_EQ(LE(b, 8), 55u);
    std::unique_ptr<CMessage2> m = ReadDataBlock(b.data(), b.size());
    ASSERT_TRUE(m);
    auto* read = dynamic_cast<CMessage_TextMessage*>(m.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m_strText, CString(L"hello"));
    EXPECT_EQ(read->GetSender(), 44);
    EXPECT_EQ(read->GetRecipient(), 55);

    // Bytes that are no message are dropped.
    std::vector<unsigned char> junk = BuildDataBlock(55, reinterpret_cast<const unsigned char*>("\x01\x02\x03\x04"), 4);
    EXPECT_FALSE(ReadDataBlock(junk.data(), junk.size()));
}

TEST(GameBlockTest, CountsThatDoNotFitTheBlockAreRefused) {
    const std::vector<unsigned char> good = BuildMessageBlock(LegacyMessage({1, 2}, 4));
    struct Case {
        const char* what;
        size_t offset;  // SIZE_MAX: cut the block to 'value' bytes
        uint32_t value;
    } cases[] = {
        {"header cut short", SIZE_MAX, 40},
        {"payload cut short", SIZE_MAX, uint32_t(good.size() - 1)},
        {"n too big", 16, 3},
        {"n wraps the length", 16, 0x40000000u},
        {"m too big", 56, 5},
        {"m near 2^32", 56, 0xFFFFFFF0u},
        {"unknown kind", 4, 0x12012},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = good;
        if (c.offset == SIZE_MAX)
            b.resize(c.value);
        else
            PutLE(b, c.offset, c.value);
        GameBlockHeader h;
        EXPECT_FALSE(ReadGameBlockHeader(b.data(), b.size(), h)) << c.what;
        EXPECT_FALSE(ReadMessageBlock(b.data(), b.size())) << c.what;
    }
    std::vector<unsigned char> data = BuildDataBlock(1, good.data(), 8);
    PutLE(data, 12, 9);
    GameBlockHeader h;
    EXPECT_FALSE(ReadGameBlockHeader(data.data(), data.size(), h));
}

TEST(PeerDetailsTest, CountedTexts) {
    struct Case {
        std::string text;
        std::string sent;  // what travels, when not the text itself
    } cases[] = {
        {"", ""},
        {std::string(254, 'x'), ""},
        {std::string(300, 'y'), std::string(254, 'y')},
    };
    for (const Case& c : cases) {
        RakNet::BitStream bs;
        WriteCountedText(bs, c.text);
        const std::string expected = c.sent.empty() ? c.text : c.sent;
        ASSERT_EQ(bs.GetNumberOfBytesUsed(), expected.size() + 2);
        EXPECT_EQ(bs.GetData()[0], expected.size() + 1);
        EXPECT_EQ(bs.GetData()[expected.size() + 1], 0);
        std::string read;
        ASSERT_TRUE(ReadCountedText(bs, read));
        EXPECT_EQ(read, expected);
    }
    RakNet::BitStream cut(reinterpret_cast<const unsigned char*>("\x05" "ab"), 3);
    std::string read;
    EXPECT_FALSE(ReadCountedText(cut, read));
}

TEST(PeerDetailsTest, RecordsRoundTripAndFillGapsFromThePacket) {
    std::vector<CMessageTarget_NetworkPeer> records(2);
    records[0].m_iId = 71;
    records[0].m_strName = L"Anna";
    records[0].m_iType = enumTargetHuman;
    records[0].m_iSkill = 3;
    records[0].m_bInTheLANChat = true;
    records[0].m_strConnectedToGameServer = L"Anna";
    records[0].m_strApplicationVersion = L"1.2";
    records[0].m_strRakNetGUID = "";  // written as the sender's own
    records[0].m_SystemAddress = SystemAddress("10.1.2.3", 60062);
    records[0].m_iConnectionType = enumConnectionLocal;
    records[1].m_iId = 72;
    records[1].m_strName = L"<Server>";
    records[1].m_iType = enumTargetServer;
    records[1].m_strRakNetGUID = "999";
    records[1].m_iConnectionType = enumConnectionLocal;  // address unassigned

    RakNet::BitStream bs;
    CBCRakNetEvent2_LocalDetails::Write(bs, "1.2", "12345", records);
    EXPECT_EQ(bs.GetData()[0], 0x69);
    EXPECT_EQ(bs.GetData()[1], 1);

    RakNet::BitStream in(bs.GetData() + 2, bs.GetNumberOfBytesUsed() - 2);
    const SystemAddress from("127.0.0.1", 4000);
    CBCRakNetEvent2_LocalDetails details(from);
    ASSERT_TRUE(details.Read(in));
    EXPECT_EQ(details.m_strAppVersion, "1.2");
    EXPECT_EQ(details.m_strRakNetGUID, "12345");
    ASSERT_EQ(details.m_Records.size(), 2u);
    const CMessageTarget_NetworkPeer& a = details.m_Records[0];
    EXPECT_EQ(a.m_iId, 71);
    EXPECT_EQ(a.m_strName, CString(L"Anna"));
    EXPECT_EQ(a.m_iType, enumTargetHuman);
    EXPECT_EQ(a.m_iSkill, 3);
    EXPECT_TRUE(a.m_bInTheLANChat);
    EXPECT_EQ(a.m_strConnectedToGameServer, CString(L"Anna"));
    EXPECT_EQ(a.m_strRakNetGUID, "12345");
    EXPECT_EQ(a.m_SystemAddress, SystemAddress("10.1.2.3", 60062));
    EXPECT_EQ(a.m_iConnectionType, enumConnectionLocal);
    EXPECT_EQ(details.m_Records[1].m_strRakNetGUID, "999");
    EXPECT_EQ(details.m_Records[1].m_SystemAddress, from);

    // A record that arrives with an empty GUID takes the packet's.
    RakNet::BitStream raw;
    WriteCountedText(raw, "v");
    WriteCountedText(raw, "777");
    raw.Write(int32_t(1));
    raw.Write(int32_t(5));
    WriteCountedText(raw, "Bo");
    raw.Write("\x03\x01\x00", 3);
    for (int i = 0; i < 3; ++i) WriteCountedText(raw, "");
    raw.Write("\xF5\xFE\xFD\xFC\x10\x00", 6);
    raw.Write(int32_t(1));
    CBCRakNetEvent2_LocalDetails gap(from);
    ASSERT_TRUE(gap.Read(raw));
    EXPECT_EQ(gap.m_Records.at(0).m_strRakNetGUID, "777");
    EXPECT_EQ(gap.m_Records.at(0).m_SystemAddress, SystemAddress("10.1.2.3", 0x1000));
}

TEST(PeerDetailsTest, BadPacketsAreRefusedWhole) {
    std::vector<CMessageTarget_NetworkPeer> records(2);
    records[0].m_strName = L"A";
    records[1].m_strName = L"B";
    RakNet::BitStream bs;
    CBCRakNetEvent2_LocalDetails::Write(bs, "1", "2", records);
    const std::vector<unsigned char> good(bs.GetData() + 2, bs.GetData() + bs.GetNumberOfBytesUsed());
    const size_t countAt = 3 + 3;  // after "1" and "2" as counted texts

    auto read = [](std::vector<unsigned char> bytes) {
        RakNet::BitStream in(bytes.data(), bytes.size());
        CBCRakNetEvent2_LocalDetails details;
        const bool ok = details.Read(in);
        if (!ok) {
            EXPECT_TRUE(details.m_Records.empty());
        }
        return ok;
    };
    EXPECT_TRUE(read(good));
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(read(std::vector<unsigned char>(good.begin(), good.begin() + long(cut)))) << cut;
    std::vector<unsigned char> huge = good;
    huge[countAt] = 0x7F;  // count far beyond the bytes
    EXPECT_FALSE(read(huge));
    std::vector<unsigned char> negative = good;
    negative[countAt] = 0xFF;
    EXPECT_FALSE(read(negative));
}

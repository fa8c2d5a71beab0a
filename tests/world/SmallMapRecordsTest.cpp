/*
 * Checks the byte layout and the failure behaviour of two small saved records, a scenario popup
 * text and a road chunk. Records are filled, serialized into a byte stream, compared as hex and
 * read back, and damaged byte strings go through the same readers. A failed read must return false
 * and leave the target object as it was, which the tests show by planting a marker value first.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"

using qel::test::Bytes;
using qel::test::ForEachCutShort;
using qel::test::Hex;
using qel::test::StreamBytes;
using qel::test::StreamOf;

TEST(ScenarioPopupText, RoundTripsAndIgnoresTheVersion) {
    CScenarioPopupText text;
    text.m_iPlayer = 3;
    text.m_iTurn = 12;
    text.m_strTitle = L"Reinforcements";
    text.m_strText = L"The fleet arrives at dawn.";
    CByteStream s;
    text.Serialize(s);
    // One version byte, then player 3 and turn 12 as little-endian 32-bit integers.
    EXPECT_EQ(Hex(StreamBytes(s).substr(0, 9)), "01 03 00 00 00 0C 00 00 00");

    std::string bytes = StreamBytes(s);
    bytes[0] = 9;  // an unknown version reads the same
    CByteStream in = StreamOf(bytes);
    CScenarioPopupText read;
    ASSERT_TRUE(read.Deserialize(in));
    EXPECT_EQ(in.GetRemaining(), 0);
    EXPECT_EQ(read.m_iPlayer, 3);
    EXPECT_EQ(read.m_iTurn, 12);
    EXPECT_EQ(read.m_strTitle, text.m_strTitle);
    EXPECT_EQ(read.m_strText, text.m_strText);

    ForEachCutShort(bytes, [](CByteStream& cut, size_t n) {
        CScenarioPopupText kept;
        // Planted before the read, so a reader that stored fields as they arrived, instead of
        // after the whole record, would be caught.
        kept.m_iTurn = 99;
        EXPECT_FALSE(kept.Deserialize(cut)) << n;
        EXPECT_EQ(kept.m_iTurn, 99);
    });
}

TEST(RoadChunk, SavesIdPositionAndLinksOnly) {
    CRoadChunk chunk;
    chunk.m_iId = 5;
    chunk.m_bFlag = true;
    chunk.m_Location.SetFromInts(0, 1, 2);
    chunk.m_iRoadGeoId = 44;
    chunk.AddLink(2);
    chunk.AddLink(9);
    chunk.AddLink(2);
    CByteStream s;
    chunk.Serialize(s);
    // Id 5, the position as the floats 6.0 and 10.0 (1 x 4 + 2 and 2 x 4 + 2), the count 2, then
    // the links 2 and 9. The repeated AddLink(2) adds nothing, and m_bFlag and m_iRoadGeoId take
    // no bytes, so they come back as false and 0.
    EXPECT_EQ(Hex(StreamBytes(s)), "05 00 00 00 00 00 C0 40 00 00 20 41 02 00 00 00 02 00 00 00 09 00 00 00");

    s.SetPosition(0);
    CRoadChunk read;
    ASSERT_TRUE(read.Deserialize(s));
    EXPECT_EQ(read.m_iId, 5);
    EXPECT_EQ(read.m_Location, chunk.m_Location);
    EXPECT_EQ(read.m_Links, chunk.m_Links);
    EXPECT_FALSE(read.m_bFlag);
    EXPECT_EQ(read.m_iRoadGeoId, 0);
}

TEST(RoadChunk, ReadKeepsEachLinkOnce) {
    // id 3, (0, 0), four links 7, 8, 7, 8.
    CByteStream s = StreamOf(Bytes("03 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 07 00 00 00 08 00 00 00 07 00 00 00 08 00 00 00"));
    CRoadChunk chunk;
    ASSERT_TRUE(chunk.Deserialize(s));
    EXPECT_EQ(chunk.m_Links.ToText(), CString(L"7,8"));
}

TEST(RoadChunk, BadIdsCountsAndShortStreamsFail) {
    auto record = [](int id, int count) {
        CByteStream s;
        s.WriteInt32(id);
        s.WriteFloat(0.0f);
        s.WriteFloat(0.0f);
        s.WriteInt32(count);
        // Two links follow whatever count is given, so count 3 asks for four bytes more than the
        // record holds.
        for (int i = 0; i < 2; ++i) s.WriteInt32(i + 1);
        return StreamBytes(s);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"id 1", record(1, 2), true},
        {"largest id", record(CRoadChunk::kMaxId, 2), true},
        {"id 0", record(0, 2), false},
        {"negative id", record(-4, 2), false},
        {"id past the cap", record(CRoadChunk::kMaxId + 1, 2), false},
        {"negative count", record(1, -1), false},
        {"count past the bytes", record(1, 3), false},
        {"cut short", record(1, 2).substr(0, 10), false},
    };
    for (const Case& c : cases) {
        CRoadChunk chunk;
        chunk.m_iId = 77;
        CByteStream s = StreamOf(c.bytes);
        EXPECT_EQ(chunk.Deserialize(s), c.ok) << c.name;
        if (!c.ok) {
            // A bad id must also put the stream into its overrun state, although bytes are left to
            // read.
            EXPECT_TRUE(s.HasOverrun()) << c.name;
            EXPECT_EQ(chunk.m_iId, 77) << c.name;
            EXPECT_TRUE(chunk.m_Links.IsEmpty()) << c.name;
        }
    }
}

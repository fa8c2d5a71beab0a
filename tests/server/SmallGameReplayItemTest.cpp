// The owner history of cities and sites: records kept only on a change, the
// owner at a turn, and the stored form read back or refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ByteStream.h"
#include "server/SmallGameReplayItem.h"

namespace {

// Save leaves the position at the end of what it wrote, so the stream is rewound first;
// GetRemaining then gives the whole stored length.
std::vector<uint8_t> SavedBytes(const CSmallGameReplayItemList& list) {
    CByteStream s;
    list.Save(s);
    s.SetPosition(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(s.GetRemaining()));
    for (uint8_t& b : bytes) b = s.GetByte();
    return bytes;
}

// Returns what Load returns and does not clear the list first, so a caller can check what a
// refused load does to existing items.
bool LoadBytes(CSmallGameReplayItemList& list, const std::vector<uint8_t>& bytes) {
    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    s.SetPosition(0);
    return list.Load(s);
}

TEST(SmallGameReplayItem, OwnerRecordsOnlyOnAChange) {
    CSmallGameReplayItemList list;
    // Owner 2 is reported three times, but only turn 3 makes a record.
    for (int turn : {3, 4, 5}) list.UpdateRegion(7, 10.0f, 20.0f, 2, turn);
    list.UpdateRegion(7, 12.0f, 20.0f, 3, 6);
    ASSERT_EQ(list.m_Items.size(), 1u);
    const CSmallGameReplayItem& item = list.m_Items[0];
    EXPECT_EQ(item.m_Owners, (std::vector<CSmallGameReplayItemOwner>{{2, 3}, {3, 6}}));
    EXPECT_EQ(item.m_Position, CLocation(12.0f, 20.0f));  // the last update's
    struct Case {
        int turn, owner;
    };
    // A turn before the first record gives -1. Turn 5 lies between the records of turns 3 and 6
    // and so still gives owner 2; turn 9 is past the last record and gives 3.
    for (Case c : {Case{1, -1}, {2, -1}, {3, 2}, {5, 2}, {6, 3}, {9, 3}}) EXPECT_EQ(item.GetOwnerAtTurn(c.turn), c.owner) << c.turn;
    // A new site goes after the first; owner 0 (nobody) is a change like any other.
    list.UpdateRegion(8, 1.0f, 1.0f, 0, 5);
    // Region 7 is already listed, so this extends item 0 and the size stays 2.
    list.UpdateRegion(7, 12.0f, 20.0f, 0, 7);
    ASSERT_EQ(list.m_Items.size(), 2u);
    EXPECT_EQ(list.m_Items[1].m_iRegionId, 8);
    EXPECT_EQ(list.m_Items[0].GetOwnerAtTurn(7), 0);
}

TEST(SmallGameReplayItem, StoredFormIsExactAndReadsBack) {
    CSmallGameReplayItemList empty;
    EXPECT_EQ(SavedBytes(empty), (std::vector<uint8_t>{0, 0, 0, 0}));

    CSmallGameReplayItemList list;
    list.UpdateRegion(0x01020304, 1.5f, -2.0f, 2, 3);
    list.UpdateRegion(0x01020304, 1.5f, -2.0f, -1, 0x1234);
    const std::vector<uint8_t> bytes = SavedBytes(list);
    // 28 is 4 for the item count, 4 for the id, 8 for the position, 4 for the record count and two
    // records of 4. The position, bytes 8 to 15, is checked only by the read back below.
    ASSERT_EQ(bytes.size(), 28u);
    const std::vector<uint8_t> head = {1, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    const std::vector<uint8_t> records = {2, 0, 0, 0, 2, 0, 3, 0, 0xff, 0xff, 0x34, 0x12};
    EXPECT_TRUE(std::equal(records.begin(), records.end(), bytes.begin() + 16));

    CSmallGameReplayItemList read;
    ASSERT_TRUE(LoadBytes(read, bytes));
    EXPECT_EQ(read.m_Items, list.m_Items);
    EXPECT_EQ(SavedBytes(read), bytes);

    CSmallGameReplayItemList copy;
    // Gives the target an item of its own, so the comparison fails if CopyFrom appends instead of
    // replacing.
    copy.UpdateRegion(99, 0, 0, 1, 1);
    copy.CopyFrom(list);
    EXPECT_EQ(copy.m_Items, list.m_Items);
}

// Counts are checked against the bytes left (16 per item, 4 per record);
// a failed load leaves the list as it was.
TEST(SmallGameReplayItem, BadCountsAndShortStreamsFailAndChangeNothing) {
    CSmallGameReplayItemList source;
    source.UpdateRegion(5, 1.0f, 1.0f, 1, 1);
    source.UpdateRegion(5, 1.0f, 1.0f, 2, 2);
    const std::vector<uint8_t> good = SavedBytes(source);
    struct Patch {
        size_t offset;
        int32_t value;
    };
    // Offset 0 holds the item count and offset 16 the record count. Two items need 32 bytes where
    // 24 follow; three records need 12 where 8 follow. 0x40000000 records of 4 bytes make 2^32,
    // which wraps to 0 in 32 bits, so the size check must not multiply in that width.
    for (Patch p : {Patch{0, -1}, {0, 2}, {0, 0x7fffffff}, {16, -3}, {16, 3}, {16, 0x40000000}}) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + p.offset, &p.value, 4);
        CSmallGameReplayItemList list;
        list.UpdateRegion(1, 0, 0, 1, 1);
        const auto before = list.m_Items;
        EXPECT_FALSE(LoadBytes(list, bytes)) << p.offset << " " << p.value;
        EXPECT_EQ(list.m_Items, before);
    }
    // Tries each proper prefix, from no bytes to 27; the full length is left out because it would
    // load.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        CSmallGameReplayItemList list;
        EXPECT_FALSE(LoadBytes(list, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
        EXPECT_TRUE(list.m_Items.empty());
    }
}

}  // namespace

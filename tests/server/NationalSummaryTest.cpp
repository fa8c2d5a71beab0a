/*
 * Checks the end-of-game figures and the technology lists: how a summary is built for one viewer,
 * and how both kinds of list survive being written, read and copied. Summaries are built from
 * result rows that point at players, then passed through a byte stream and compared. Damaged
 * counts are fed in as well, and a failed read must leave no records behind.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "server/NationalSummary.h"
#include "server/PlayerTechnologyList.h"
#include "world/Player.h"

namespace {

// Returns the stream already rewound, so the caller can read from the start or move to a position
// to overwrite bytes.
CByteStream Written(const CNationalSummary& summary) {
    CByteStream s;
    summary.Write(s);
    s.SetPosition(0);
    return s;
}

}  // namespace

TEST(NationalSummaryTest, PlayerSeesHimselfAndThoseOutOfTheGame) {
    CPlayer p1(1, L"Ann", 0, 0, L"A.bmp", CString()), p2(2, L"Bea", 0, 0, L"B.bmp", CString());
    CPlayer p3(3, L"Cid", 0, 0, L"C.bmp", CString()), p4(4, L"Dot", 0, 0, L"D.bmp", CString());
    p2.m_bDefeated = true;
    std::vector<SNationalResults> results(4);
    // The result rows only point at these players, which therefore have to outlive the calls that
    // build summaries.
    const CPlayer* entries[] = {&p1, &p2, &p3, &p4};
    for (int i = 0; i < 4; ++i) {
        results[i].m_pEntry = entries[i];
        results[i].m_iPlayer = i + 1;
    }
    results[1].m_bEliminated = true;
    results[2].m_History = {100.0f, 10.5f, 20.75f};
    results[2].m_dKillsValue = 99.9;
    // The fractions show which way totals are cut: toward zero, so 99.9 becomes 99 and -3.7
    // becomes -3, where rounding down would give -4.
    results[2].m_dFood = -3.7;

    CNationalSummary summary;
    // The first argument is the viewer. Player 3 gets his own record and that of player 2, who is
    // out; players 1 and 4 are still playing and stay hidden.
    CreateNationalSummary(3, results, summary);
    ASSERT_EQ(summary.m_Records.size(), 2u);
    EXPECT_EQ(summary.m_Records[0]->m_iPlayer, 2);
    EXPECT_FALSE(summary.m_Records[0]->m_bInGame);
    EXPECT_TRUE(summary.m_Records[0]->m_History.empty());
    const CNationalSummary_PlayerRecord& own = *summary.m_Records[1];
    EXPECT_EQ(own.m_strName, CString(L"Cid"));
    EXPECT_EQ(own.m_strFlagImage, CString(L"Data\\Images\\Flags\\C.bmp"));
    EXPECT_TRUE(own.m_bInGame);
    // 10.5 + 20.75 = 31.25, cut to 31; with the first entry of 100 it would have been 131.
    EXPECT_EQ(own.m_iProductionTotal, 31);  // the first turn's entry is left out
    EXPECT_EQ(own.m_iKillsValue, 99);
    EXPECT_EQ(own.m_iFoodCollected, -3);

    CNationalSummary all;
    // Viewer 0 gets the records of all four players.
    CreateNationalSummary(0, results, all);
    EXPECT_EQ(all.m_Records.size(), 4u);

    // Reading replaces what the summary held; the copy keeps every field.
    CByteStream s = Written(summary);
    CNationalSummary back;
    // Filled with four records first, so that the count of two after Read proves they were
    // replaced and not added to.
    CreateNationalSummary(0, results, back);
    ASSERT_TRUE(back.Read(s));
    ASSERT_EQ(back.m_Records.size(), 2u);
    const CNationalSummary_PlayerRecord* read = back.Find(3);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_History, own.m_History);
    EXPECT_EQ(read->m_strFlagImage, own.m_strFlagImage);
    CNationalSummary_PlayerRecord copy;
    copy.CopyFrom(*read);
    EXPECT_EQ(copy.m_iProductionTotal, 31);
    EXPECT_EQ(copy.m_History, own.m_History);
}

TEST(NationalSummaryTest, EmptyHistoryAndBadCounts) {
    CNationalSummary summary;
    summary.m_Records.push_back(std::make_unique<CNationalSummary_PlayerRecord>());
    CByteStream s = Written(summary);
    // Tag, count, player, two empty texts, flag, seven totals, then a history count of 0.
    ASSERT_EQ(s.GetLength(), 3 + 4 + 4 + 1 + 1 + 1 + 7 * 4 + 4);
    const uint8_t* end = s.GetData() + s.GetLength() - 4;
    EXPECT_EQ(end[0] | end[1] | end[2] | end[3], 0);

    // A history count beyond the bytes left, and a negative one, fail without records.
    for (int32_t count : {1000000, -1}) {
        CByteStream bad = Written(summary);
        bad.SetPosition(bad.GetLength() - 4);
        bad.WriteInt32(count);
        bad.SetPosition(0);
        CNationalSummary back;
        EXPECT_FALSE(back.Read(bad)) << count;
        EXPECT_TRUE(back.m_Records.empty());
        // The stream is marked as overrun for the negative count too, although no bytes were
        // missing there.
        EXPECT_TRUE(bad.HasOverrun());
    }
}

TEST(PlayerTechnologyListTest, FindsExactNamesAndReadingReplaces) {
    CPlayerTechnologyObjectList list;
    list.SetTechnologies(2, {L"Radar", L"Jet Engine"});
    // Creates a record without technologies; it must survive writing and reading, as checked
    // below.
    list.FindOrCreate(5);
    EXPECT_TRUE(list.HasTechnology(2, L"Radar"));
    EXPECT_FALSE(list.HasTechnology(2, L"radar"));
    EXPECT_FALSE(list.HasTechnology(3, L"Radar"));  // no record
    // Asking again for a known player returns the existing record, so the list stays at two.
    EXPECT_EQ(&list.FindOrCreate(2), list.Find(2));
    EXPECT_EQ(list.m_Records.size(), 2u);

    CByteStream s;
    list.Write(s);
    s.SetPosition(0);
    CPlayerTechnologyObjectList other;
    other.SetTechnologies(7, {L"Steel"});
    ASSERT_TRUE(other.Read(s));
    EXPECT_EQ(other.Find(7), nullptr);
    ASSERT_NE(other.Find(2), nullptr);
    EXPECT_EQ(other.Find(2)->m_Technologies, (std::vector<CString>{L"Radar", L"Jet Engine"}));
    EXPECT_NE(other.Find(5), nullptr);

    CPlayerTechnologyObjectList copy;
    copy.CopyFrom(other);
    // Emptying the source shows that the copy holds records of its own.
    other.m_Records.clear();
    EXPECT_TRUE(copy.HasTechnology(2, L"Jet Engine"));

    // A name count beyond the bytes left fails the read and keeps no records.
    CByteStream bad;
    bad.WriteInt32(1);
    bad.WriteInt32(2);
    // One record for player 2 claims 50000 names, but only one follows.
    bad.WriteInt32(50000);
    bad.WriteAnsiString(L"Radar");
    bad.SetPosition(0);
    EXPECT_EQ(ReadPlayerTechnologyList(bad), nullptr);
    EXPECT_TRUE(bad.HasOverrun());
}

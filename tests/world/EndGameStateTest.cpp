/*
 * Writes end-of-game records to a stream and reads them back, directly and through the general
 * object reader. MakeFilled gives a record with telling values and ExpectSame compares two of them
 * field by field; the helpers that write bytes by hand build older or damaged streams that
 * Serialize would not produce. A read must take exactly its own bytes, and a read that fails must
 * leave the record as it was.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "core/ObjectReader.h"
#include "core/StreamObject.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "world/EndGameState.h"
#include "world/WorldClassIds.h"

using qel::test::ForEachCutShort;
using qel::test::Hex;
using qel::test::StreamBytes;
using qel::test::StreamOf;

namespace {

// Fills every field so that one forgotten in saving or copying shows up in ExpectSame. A field
// added to the record belongs in both helpers. The team name has a letter outside ASCII to test
// its encoding.
CEndGameState MakeFilled() {
    CEndGameState state;
    state.m_bGameOver = true;
    state.m_iEndKind = CEndGameState::enumPopulation;
    state.m_iPopulationShare = 80;
    state.m_iEndTurn = 120;
    state.m_Winners.AddTail(2);
    state.m_Winners.AddTail(5);
    state.m_Losers.AddTail(1);
    state.m_strTeamName = L"Nord\u00e9";
    state.m_fTotalPopulation = 1000.0f;
    // Gives the slots different values: slot 4 gets outcome 4 % 3 = 1 and populations 40 and 2.
    // Only slot 1 has an end turn, 77; the others are still in the game.
    for (int p = 0; p < CEndGameState::kPlayerSlots; ++p) {
        state.SetOutcome(p, p % 3, p == 1 ? 77 : CEndGameState::kStillInGame);
        state.SetPopulation(p, 10.0f * p, 0.5f * p);
    }
    return state;
}

void ExpectSame(const CEndGameState& a, const CEndGameState& b) {
    EXPECT_EQ(a.m_bGameOver, b.m_bGameOver);
    EXPECT_EQ(a.m_iEndKind, b.m_iEndKind);
    EXPECT_EQ(a.m_iPopulationShare, b.m_iPopulationShare);
    EXPECT_EQ(a.m_iEndTurn, b.m_iEndTurn);
    EXPECT_EQ(a.m_Winners, b.m_Winners);
    EXPECT_EQ(a.m_Losers, b.m_Losers);
    EXPECT_EQ(a.m_strTeamName, b.m_strTeamName);
    EXPECT_EQ(a.m_fTotalPopulation, b.m_fTotalPopulation);
    // The slot number goes into the message, since a failure in the loop would not tell which
    // player differs.
    for (int p = 0; p < CEndGameState::kPlayerSlots; ++p) {
        EXPECT_EQ(a.GetOutcome(p), b.GetOutcome(p)) << p;
        EXPECT_EQ(a.GetPopulation(p), b.GetPopulation(p)) << p;
        EXPECT_EQ(a.GetSecondValue(p), b.GetSecondValue(p)) << p;
        EXPECT_EQ(a.GetOutcomeTurn(p), b.GetOutcomeTurn(p)) << p;
    }
}

// Header, version, game over, kind, share, end turn, empty winners and losers,
// team "", population: the part before the outcome bytes.
std::string Prefix(uint8_t version) {
    CByteStream s;
    // The class id 61 sits in the second byte: 61 * 256 is 0x3D00, stored low byte first as 00 3D
    // 00 00.
    s.WriteInt32(61 * 256);
    s.WriteByte(version);
    s.WriteBool(true);
    // Kind 3 and, two lines on, end turn 40 are not zero so that the version 1 test can see they
    // were read.
    s.WriteInt32(3);
    s.WriteInt32(0);
    s.WriteInt32(40);
    s.WriteInt32(0);
    s.WriteInt32(0);
    s.WriteAnsiString(CString());
    s.WriteFloat(0.0f);
    return StreamBytes(s);
}

}  // namespace

TEST(EndGameState, RoundTripsThroughItsClassIdFrame) {
    const CEndGameState state = MakeFilled();
    CByteStream s;
    state.Serialize(s);
    const std::string bytes = StreamBytes(s);
    // Four header bytes with the class id, then version 2, then the game-over flag.
    EXPECT_EQ(Hex(bytes.substr(0, 6)), "00 3D 00 00 02 01");
    // header 4, version 1, bool 1, three ints 12, lists 4+8 and 4+4, team 6,
    // population 4, outcomes 11, 33 x 4.
    EXPECT_EQ(bytes.size(), 4u + 1 + 1 + 12 + 12 + 8 + 6 + 4 + 11 + 132);

    s.SetPosition(0);
    CEndGameState read;
    ASSERT_TRUE(read.Deserialize(s));
    // Nothing may be left over, or whatever follows the record in a save would be read from the
    // wrong place.
    EXPECT_EQ(s.GetRemaining(), 0);
    ExpectSame(read, state);
}

TEST(EndGameState, ObjectReaderRebuildsClassSixtyOne) {
    // The ids have to be registered before ReadObject, which finds the class to create by the id
    // in the header.
    RegisterWorldClassIds();
    const CEndGameState state = MakeFilled();
    CByteStream s;
    state.Serialize(s);
    s.WriteInt32(12345);  // what follows must stay unread
    s.SetPosition(0);
    EObjectRead status = EObjectRead::Unknown;
    std::unique_ptr<CStreamObject> object = ReadObject(s, nullptr, &status);
    ASSERT_EQ(status, EObjectRead::Object);
    // Only a view of the object; the unique_ptr keeps owning it.
    auto* read = dynamic_cast<CEndGameState*>(object.get());
    ASSERT_NE(read, nullptr);
    ExpectSame(*read, state);
    EXPECT_EQ(s.GetInt32(), 12345);
    EXPECT_FALSE(s.HasOverrun());
}

TEST(EndGameState, VersionOneKeepsTheOutcomeBytes) {
    CEndGameState state;
    // Set beforehand to tell kept values from read ones: the outcome has to survive, while turn 9
    // has to be overwritten.
    state.SetOutcome(4, CEndGameState::enumDefeated, 9);
    // A version 1 stream has no outcome bytes: after the prefix come only the 33 four-byte values,
    // three for each of the 11 slots, here all 0.
    CByteStream s = StreamOf(Prefix(1) + std::string(33 * 4, '\0'));
    ASSERT_TRUE(state.Deserialize(s));
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(state.GetOutcome(4), CEndGameState::enumDefeated);
    EXPECT_EQ(state.GetOutcomeTurn(4), 0);  // the turns are in version 1
    EXPECT_EQ(state.m_iEndKind, 3);
    EXPECT_EQ(state.m_iEndTurn, 40);
}

TEST(EndGameState, CopyFromTakesEveryField) {
    CEndGameState copy;
    // An old winner shows that the lists are replaced: the result must be 2, 5 and not 9, 2, 5.
    copy.m_Winners.AddTail(9);
    copy.CopyFrom(MakeFilled());
    ExpectSame(copy, MakeFilled());
}

TEST(EndGameState, PlayerIndexesOutsideTheArraysAreRefused) {
    CEndGameState state;
    // Slots run from 0 to 10, so 11 is the first one refused and 10, below, the last one taken.
    // Setters answer false; getters give 0 for a slot that does not exist.
    EXPECT_FALSE(state.SetOutcome(11, 2, 5));
    EXPECT_FALSE(state.SetOutcome(-1, 2, 5));
    EXPECT_FALSE(state.SetPopulation(11, 1.0f, 1.0f));
    EXPECT_EQ(state.GetOutcome(11), 0);
    EXPECT_EQ(state.GetPopulation(-3), 0.0f);
    EXPECT_TRUE(state.SetOutcome(10, 1, 5));
    EXPECT_EQ(state.GetOutcome(10), 1);
}

TEST(EndGameState, HostileOrShortStreamsFailAndLeaveTheRecord) {
    // Builds a whole version 2 stream. The count is given apart from the winners so that it can
    // disagree with the number of values that follow.
    auto withWinners = [](std::initializer_list<int> winners, int count) {
        CByteStream s;
        s.WriteInt32(61 * 256);
        s.WriteByte(2);
        s.WriteBool(true);
        s.WriteInt32(1);
        s.WriteInt32(0);
        s.WriteInt32(0);
        s.WriteInt32(count);
        for (int w : winners) s.WriteInt32(w);
        s.WriteInt32(0);
        s.WriteAnsiString(CString());
        s.WriteFloat(1.0f);
        for (int i = 0; i < 11; ++i) s.WriteByte(0);
        for (int i = 0; i < 33; ++i) s.WriteInt32(0);
        return StreamBytes(s);
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Winners must be 1 to 10. In the second case a good winner precedes the bad one, so each
    // entry has to be checked; in the last, the count must be refused against the bytes that are
    // left.
    const Case cases[] = {
        {"winner 0", withWinners({0}, 1)},
        {"winner 11", withWinners({3, 11}, 2)},
        {"winner 255", withWinners({255}, 1)},
        {"negative count", withWinners({}, -1)},
        {"count beyond the bytes", withWinners({1}, 100000000)},
    };
    const CEndGameState original = MakeFilled();
    for (const Case& c : cases) {
        // Starts from a filled record, so a field changed before the failure was noticed would
        // show in ExpectSame.
        CEndGameState state = original;
        CByteStream s = StreamOf(c.bytes);
        EXPECT_FALSE(state.Deserialize(s)) << c.name;
        // A refused value marks the stream as overrun too, even where, as with winner 0, no bytes
        // are missing.
        EXPECT_TRUE(s.HasOverrun()) << c.name;
        ExpectSame(state, original);
    }
    CEndGameState good;
    // The lowest and highest allowed winners pass, which shows that the cases above fail for their
    // values and not for the way the helper builds the stream.
    CByteStream s = StreamOf(withWinners({1, 10}, 2));
    EXPECT_TRUE(good.Deserialize(s));

    CByteStream full;
    original.Serialize(full);
    ForEachCutShort(StreamBytes(full), [&original](CByteStream& cut, size_t n) {
        CEndGameState state = original;
        // The stream holds the same values as the copy, so a partly applied read would go
        // unnoticed; -7 differs from the saved 120 and reveals it.
        state.m_iEndTurn = -7;
        EXPECT_FALSE(state.Deserialize(cut)) << n;
        EXPECT_EQ(state.m_iEndTurn, -7) << n;
    });
}

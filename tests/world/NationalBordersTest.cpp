/*
 * Checks the border points kept for each player: how they are gathered, saved, read back, handed
 * over and drawn. New points go into a player's list, and Pack moves them into the array. The mode
 * given to the constructor decides which of the two Deserialize fills. A point's flag is 1 once it
 * is added and 0 after ClearPlayerFlags, so adding points again after a clear shows which ones
 * still hold; Draw dims the rest.
 */
#include <gtest/gtest.h>

#include "FakeMapDrawing.h"
#include "core/ByteStream.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "world/TurnBasedNationalBorders.h"

using qel::test::Bytes;
using qel::test::FakeMapDrawing;
using qel::test::Hex;
using qel::test::StreamBytes;
using qel::test::StreamOf;

namespace {

using Points = std::vector<CTurnBasedNationalBorders_MapPoint>;

// Writes each point as flag:x,y in stored order, so one string comparison checks flags, places and
// order together.
std::string Text(const Points& points) {
    std::string out;
    for (const auto& p : points) {
        out += std::to_string(p.m_byFlag) + ":" + std::to_string(p.m_iX) + "," + std::to_string(p.m_iY) + " ";
    }
    return out;
}

}  // namespace

TEST(NationalBorders, BuildingMarksRepeatsAndPacksInListOrder) {
    CTurnBasedNationalBorders borders(1, 4);
    // The first request for a player creates the entry, and later ones return the same one. This
    // works for players 1 to 10; the numbers on either side give null, as checked at the end.
    auto* entry = borders.GetPlayer(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(borders.GetPlayer(2), entry);
    entry->AddPoint(3, 11);
    entry->AddPoint(19, 11);
    borders.ClearPlayerFlags(2);
    entry->AddPoint(19, 11);  // already there: only its flag is set
    EXPECT_EQ(Text(entry->GetList()), "0:3,11 1:19,11 ");

    entry->Pack();
    EXPECT_TRUE(entry->GetList().empty());
    EXPECT_EQ(Text(entry->GetArray()), "0:3,11 1:19,11 ");
    entry->Pack();  // an empty list leaves the array
    EXPECT_EQ(entry->GetArray().size(), 2u);

    // After packing, the same point is new to the list again.
    entry->AddPoint(3, 11);
    EXPECT_EQ(Text(entry->GetList()), "1:3,11 ");
    borders.ClearPlayerFlags(2);
    EXPECT_EQ(Text(entry->GetArray()), "0:3,11 0:19,11 ");
    // Empties the player's points but keeps the entry, so the count stays 1 until
    // RemoveAllPlayers.
    borders.ClearPlayer(2);
    EXPECT_TRUE(entry->GetArray().empty());
    EXPECT_TRUE(entry->GetList().empty());
    EXPECT_EQ(borders.GetPlayerCount(), 1);
    borders.RemoveAllPlayers();
    EXPECT_EQ(borders.GetPlayerCount(), 0);

    EXPECT_EQ(borders.GetPlayer(0), nullptr);
    EXPECT_EQ(borders.GetPlayer(11), nullptr);
}

TEST(NationalBorders, SaveFormRoundTripsIntoEitherMode) {
    CTurnBasedNationalBorders built(1, 7);
    built.GetPlayer(3)->AddPoint(3, 3);
    built.GetPlayer(3)->AddPoint(11, -5);
    built.GetPlayer(1)->AddPoint(27, 35);
    // Player 1 is saved from its array and player 3 from its list, so both stores must reach the
    // stream.
    built.GetPlayer(1)->Pack();
    built.ClearPlayerFlags(1);
    CByteStream s;
    built.Serialize(s);
    // Version 2, turn 7 and two entries, in the order they were created rather than by number.
    // Each entry is a player byte, a 32-bit count and five bytes a point: the flag, then x and y
    // as 16-bit little-endian values, so -5 is FB FF.
    EXPECT_EQ(Hex(StreamBytes(s)),
              "02 07 00 00 00 02 "
              "03 02 00 00 00 01 03 00 03 00 01 0B 00 FB FF "
              "01 01 00 00 00 00 1B 00 23 00");

    for (uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        CTurnBasedNationalBorders read(mode);
        // Both modes read the same bytes, so the stream is rewound first.
        s.SetPosition(0);
        ASSERT_TRUE(read.Deserialize(s));
        EXPECT_EQ(s.GetRemaining(), 0);
        EXPECT_EQ(read.GetTurn(), 7);
        ASSERT_EQ(read.GetPlayerCount(), 2);
        const auto& first = read.GetPlayerAt(0);
        EXPECT_EQ(first.GetPlayer(), 3);
        EXPECT_EQ(Text(mode == 0 ? first.GetArray() : first.GetList()), "1:3,3 1:11,-5 ");
        EXPECT_TRUE((mode == 0 ? first.GetList() : first.GetArray()).empty());
        // GetSavedPoints finds the points in whichever store the mode filled.
        EXPECT_EQ(Text(read.GetPlayerAt(1).GetSavedPoints()), "0:27,35 ");
    }
}

TEST(NationalBorders, VersionOnePointsReadConfirmedAndReadsAppend) {
    // Version 1, turn 2, one entry: player 5, two points without flags.
    CByteStream s = StreamOf(Bytes("01 02 00 00 00 01 05 02 00 00 00 03 00 0B 00 13 00 0B 00"));
    CTurnBasedNationalBorders borders;
    // Player 5 already has an entry. The one read from the stream is appended behind it, not
    // merged, which makes two entries for the same player.
    borders.GetPlayer(5)->AddPoint(99, 99);
    ASSERT_TRUE(borders.Deserialize(s));
    ASSERT_EQ(borders.GetPlayerCount(), 2);
    EXPECT_EQ(Text(borders.GetPlayerAt(1).GetArray()), "1:3,11 1:19,11 ");

    // A later version reads as version 2.
    CByteStream v9 = StreamOf(Bytes("09 02 00 00 00 01 05 01 00 00 00 00 03 00 0B 00"));
    CTurnBasedNationalBorders later;
    ASSERT_TRUE(later.Deserialize(v9));
    EXPECT_EQ(Text(later.GetPlayerAt(0).GetArray()), "0:3,11 ");
}

TEST(NationalBorders, HostileOrShortStreamsFailAndAppendNothing) {
    // Two points are written whatever count claims, so a count of 3 asks for more than the stream
    // holds.
    auto record = [](int turn, int player, int count) {
        CByteStream s;
        s.WriteByte(2);
        s.WriteInt32(turn);
        s.WriteByte(1);
        s.WriteByte(static_cast<uint8_t>(player));
        s.WriteInt32(count);
        for (int i = 0; i < 2; ++i) {
            s.WriteByte(1);
            s.WriteInt16(3);
            s.WriteInt16(static_cast<int16_t>(8 * i + 3));
        }
        return StreamBytes(s);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    };
    // The header takes 11 bytes, so cutting at 15 stops inside the first five-byte point, and
    // cutting at 3 inside the turn. The huge count times five bytes does not fit in 32 bits. The
    // last case needs its explicit length because the string contains zero bytes.
    const Case cases[] = {
        {"good", record(12, 4, 2), true},
        {"turn 0", record(0, 10, 2), true},
        {"largest turn", record(CTurnBasedNationalBorders::kMaxTurn, 1, 2), true},
        {"negative turn", record(-1, 4, 2), false},
        {"turn past the cap", record(CTurnBasedNationalBorders::kMaxTurn + 1, 4, 2), false},
        {"huge turn", record(0x7FFFFFF0, 4, 2), false},
        {"player 0", record(12, 0, 2), false},
        {"player 11", record(12, 11, 2), false},
        {"negative count", record(12, 4, -2), false},
        {"count past the bytes", record(12, 4, 3), false},
        {"huge count", record(12, 4, 0x40000000), false},
        {"cut in the points", record(12, 4, 2).substr(0, 15), false},
        {"cut in the header", record(12, 4, 2).substr(0, 3), false},
        {"more entries than bytes", std::string("\x02\x0C\x00\x00\x00\x05", 6), false},
    };
    for (const Case& c : cases) {
        // Turn 33 appears in none of the records, so a failed read that had already stored its
        // turn would show.
        CTurnBasedNationalBorders borders(0, 33);
        CByteStream s = StreamOf(c.bytes);
        EXPECT_EQ(borders.Deserialize(s), c.ok) << c.name;
        if (!c.ok) {
            // A refused value marks the stream as overrun too, even where the bytes sufficed, as
            // with turn -1.
            EXPECT_TRUE(s.HasOverrun()) << c.name;
            EXPECT_EQ(borders.GetPlayerCount(), 0) << c.name;
            EXPECT_EQ(borders.GetTurn(), 33) << c.name;
        }
    }
}

TEST(NationalBorders, TakingEntriesMovesThemOut) {
    CTurnBasedNationalBorders update, world;
    update.GetPlayer(2)->AddPoint(3, 3);
    // Asking for player 9 creates an empty entry, so the entry taken over lands behind it at index
    // 1.
    world.GetPlayer(9);
    world.TakePlayersFrom(update);
    EXPECT_EQ(update.GetPlayerCount(), 0);
    ASSERT_EQ(world.GetPlayerCount(), 2);
    EXPECT_EQ(world.GetPlayerAt(1).GetList().size(), 1u);
}

TEST(NationalBorders, DrawTintsByPlayerAndDimsUnconfirmedPoints) {
    CTurnBasedNationalBorders borders(1, 1);
    borders.GetPlayer(3)->AddPoint(11, 19);
    borders.GetPlayer(3)->Pack();
    // The packed point loses its flag here, while the point added next to the list has one. Player
    // 3 thus draws one point at full strength and one dimmed.
    borders.ClearPlayerFlags(3);
    borders.GetPlayer(3)->AddPoint(3, 3);  // list points come before the array's
    borders.GetPlayer(8)->AddPoint(35, 43);
    borders.GetPlayer(1)->AddPoint(51, 51);

    FakeMapDrawing drawing;
    borders.Draw(drawing, 1, 0.5f);  // alpha below 1: the local player's own borders are hidden
    ASSERT_EQ(drawing.marks.size(), 3u);
    const auto& listPoint = drawing.marks[0];
    EXPECT_EQ(listPoint.x, 3.0f);
    EXPECT_FLOAT_EQ(listPoint.alpha, 0.5f);
    EXPECT_FLOAT_EQ(listPoint.colour.m_fRed, 0.0f);
    EXPECT_FLOAT_EQ(listPoint.colour.m_fBlue, 0.5f);
    const auto& kept = drawing.marks[1];
    EXPECT_EQ(kept.x, 11.0f);
    // The unflagged point gets 0.35 where the flagged one gets the full 0.5 passed to Draw.
    EXPECT_FLOAT_EQ(kept.alpha, 0.35f);
    const auto& eight = drawing.marks[2];
    EXPECT_FLOAT_EQ(eight.colour.m_fRed, 1.0f);
    EXPECT_FLOAT_EQ(eight.colour.m_fGreen, 1.0f);
    EXPECT_FLOAT_EQ(eight.colour.m_fBlue, 0.5f);

    drawing.marks.clear();
    borders.Draw(drawing, 1, 1.0f);
    // At alpha 1 player 1's own point is drawn too. It comes last because its entry was created
    // last.
    ASSERT_EQ(drawing.marks.size(), 4u);
    EXPECT_FLOAT_EQ(drawing.marks[3].colour.m_fGreen, 1.0f);  // player 1 is white
    EXPECT_FLOAT_EQ(drawing.marks[3].colour.m_fBlue, 1.0f);
}

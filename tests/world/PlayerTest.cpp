/*
 * Checks that a CPlayer survives being written to a byte stream and read back, that older record
 * versions still load, and that its kind, message target, flag name and food multipliers give the
 * right answers. Record tests take one of two paths: SaveOf writes a live player and a second
 * player reads the result, or the test writes an old layout field by field, so the order of its
 * Write calls is the format being tested. Tests that touch pictures, targets or technologies
 * create a FakeWorldServices before the player, because it supplies the lookups and records the
 * loads that the player triggers.
 */
#include <gtest/gtest.h>

#include "FakeWorldServices.h"
#include "core/ByteStream.h"
#include "support/StreamTestSupport.h"
#include "world/Player.h"

using qel::test::FakeWorldServices;
using qel::test::ForEachCutShort;
using qel::test::StreamBytes;

namespace {

// Returns the record rewound to its start, so a caller can pass it straight to Deserialize;
// without the rewind, reading would begin where writing stopped.
CByteStream SaveOf(const CPlayer& player) {
    CByteStream stream;
    player.Serialize(stream);
    stream.SetPosition(0);
    return stream;
}

}  // namespace

// Neighbouring fields get different values so that a swapped read order shows: the four starting
// resources are 100, 200, -1 and 400, and in each pair of flags one is true and the other stays
// false.
TEST(PlayerRecord, RoundTripsEveryField) {
    FakeWorldServices services;
    // The name joins a Latin letter with a diaeresis and a Chinese character, a mix that an 8-bit
    // Western code page cannot hold.
    CPlayer player(4, L"Zo\u00eb \u4e2d", 0, enumEliteAI, L"Canada.bmp", L"Modern");
    player.m_iMessageTargetId = 7;
    player.m_strMessageTargetName = L"host";
    player.m_strText1 = L"one";
    player.m_strText2 = L"two";
    player.m_fProductionMultiplier = 1.25f;
    player.m_iStartingCities = 3;
    player.m_pFoodMultipliers->m_fLandFood = 1.5f;
    player.m_pFoodMultipliers->m_fSeaFood = 0.75f;
    player.m_iStartingMoney = 100;
    player.m_iStartingIron = 200;
    player.m_iStartingOil = -1;
    player.m_iStartingFood = 400;
    player.m_iLastSubmittedTurn = 12;
    player.m_bDefeated = true;
    player.m_iTurnLeft = 11;
    player.m_bCannotDeclareWar = true;

    CByteStream stream = SaveOf(player);
    // Peeking leaves the position alone, so Deserialize below still finds the tag it starts with.
    EXPECT_EQ(stream.PeekStringA(), "Xf");
    CPlayer copy;
    ASSERT_TRUE(copy.Deserialize(stream));
    // The reader has to use up exactly what the writer produced, or whatever follows a player in a
    // larger stream would be read from the wrong place.
    EXPECT_EQ(stream.GetRemaining(), 0);
    EXPECT_EQ(copy.m_iNumber, 4);
    EXPECT_EQ(copy.m_iKind, enumEliteAI);
    EXPECT_EQ(copy.m_iMessageTargetId, 7);
    EXPECT_EQ(copy.m_strMessageTargetName, CString(L"host"));
    EXPECT_EQ(copy.m_strText1, CString(L"one"));
    EXPECT_EQ(copy.m_strText2, CString(L"two"));
    EXPECT_FLOAT_EQ(copy.m_fProductionMultiplier, 1.25f);
    EXPECT_EQ(copy.m_iStartingCities, 3);
    EXPECT_FLOAT_EQ(copy.m_pFoodMultipliers->m_fLandFood, 1.5f);
    EXPECT_FLOAT_EQ(copy.m_pFoodMultipliers->m_fSeaFood, 0.75f);
    EXPECT_EQ(copy.m_iStartingMoney, 100);
    EXPECT_EQ(copy.m_iStartingIron, 200);
    EXPECT_EQ(copy.m_iStartingOil, -1);
    EXPECT_EQ(copy.m_iStartingFood, 400);
    EXPECT_EQ(copy.m_strName, player.m_strName);  // wide text survives
    EXPECT_EQ(copy.m_strFlagFile, CString(L"Canada.bmp"));
    EXPECT_EQ(copy.m_strUnitsubset, CString(L"Modern"));
    EXPECT_EQ(copy.m_iLastSubmittedTurn, 12);
    EXPECT_FALSE(copy.m_bResigned);
    EXPECT_TRUE(copy.m_bDefeated);
    EXPECT_EQ(copy.m_iTurnLeft, 11);
    EXPECT_FALSE(copy.m_bCannotMakePeace);
    EXPECT_TRUE(copy.m_bCannotDeclareWar);
    // Reading loads the flag picture again.
    ASSERT_EQ(services.bitmapLoads.size(), 2u);
    // Entry 0 is the load made when the player was constructed with a flag name, entry 1 the one
    // made by Deserialize. The record holds the bare file name, and the folder is put in front on
    // loading.
    EXPECT_EQ(services.bitmapLoads[1].path, CString(L"Data\\Images\\Flags\\Canada.bmp"));
    EXPECT_FALSE(services.bitmapLoads[1].keyed);
}

TEST(PlayerRecord, StoredTargetZeroReadsAsNone) {
    CPlayer player;
    // A number outside 1 to 10 makes Deserialize fail, so a valid one is needed before the target
    // can be examined.
    player.m_iNumber = 1;
    player.m_iMessageTargetId = 0;
    CByteStream stream = SaveOf(player);
    CPlayer copy;
    ASSERT_TRUE(copy.Deserialize(stream));
    // Zero is turned into -1 while reading, so code that uses a loaded player has a single value
    // for "no target" to test.
    EXPECT_EQ(copy.m_iMessageTargetId, -1);
}

// Version 8: starting resources as floats, names already wide, no starting cities.
TEST(PlayerRecord, ReadsVersion8WithFloatResourcesAndFlagFolder) {
    CByteStream s;
    s.WriteTag("Xf");
    s.WriteInt32(8);
    s.WriteInt32(2);          // number
    s.WriteInt32(enumRemotePlayer);
    s.WriteInt32(5);          // target
    s.WriteAnsiString(L"peer");
    s.WriteAnsiString(L"a");  // texts (version 7 and later)
    s.WriteAnsiString(L"b");
    s.WriteFloat(0.5f);
    s.WriteInt16(1);
    s.WriteFloat(2.0f);
    s.WriteFloat(3.0f);
    // Money, iron, oil and food in that order. The fractions show how they become integers: 99.9
    // gives 99 and -7.9 gives -7, so the reader cuts towards zero, where rounding down would give
    // -8.
    s.WriteFloat(99.9f);
    s.WriteFloat(-1.0f);
    s.WriteFloat(-7.9f);
    s.WriteFloat(0.0f);
    s.WriteUnicodeString(L"Ann");
    // Mixes both kinds of slash, so the reader has to accept either as a separator; what remains
    // is the part after the last one, Cuba.bmp.
    s.WriteUnicodeString(L"C:\\flags/old\\Cuba.bmp");
    s.WriteUnicodeString(L"Sub");
    s.WriteInt32(3);          // last submitted turn
    s.WriteBool(true);
    s.WriteBool(false);
    s.WriteInt32(4);          // turn left
    s.WriteBool(true);
    s.WriteBool(false);
    s.SetPosition(0);

    CPlayer p;
    ASSERT_TRUE(p.Deserialize(s));
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(p.m_iStartingMoney, 99);
    EXPECT_EQ(p.m_iStartingIron, -1);
    EXPECT_EQ(p.m_iStartingOil, -7);
    EXPECT_EQ(p.m_iStartingFood, 0);
    EXPECT_EQ(p.m_iStartingCities, -1);  // not in version 8
    EXPECT_EQ(p.m_strFlagFile, CString(L"Cuba.bmp"));
    EXPECT_EQ(p.m_strName, CString(L"Ann"));
    EXPECT_FLOAT_EQ(p.m_pFoodMultipliers->m_fSeaFood, 3.0f);
    EXPECT_TRUE(p.m_bResigned);
    EXPECT_EQ(p.m_iTurnLeft, 4);
    EXPECT_TRUE(p.m_bCannotMakePeace);
}

// Version 1: narrow texts, no food multipliers, an extra text after the name,
// nothing after the out-of-game flags.
TEST(PlayerRecord, ReadsVersion1) {
    CByteStream s;
    s.WriteTag("Xf");
    s.WriteInt32(1);
    s.WriteInt32(10);
    s.WriteInt32(enumLocalPlayer);
    s.WriteInt32(-1);
    s.WriteAnsiString(L"");
    s.WriteFloat(1.5f);
    for (int i = 0; i < 4; ++i) s.WriteFloat(50.0f);
    s.WriteAnsiString(L"Caf\u00e9");  // name in the 8-bit code page
    // The extra text has to be read and thrown away, otherwise it would land in the flag name and
    // shift the fields after it.
    s.WriteAnsiString(L"dropped");
    s.WriteAnsiString(L"Spain.bmp");
    s.WriteAnsiString(L"");
    s.WriteInt32(9);
    s.WriteBool(false);
    s.WriteBool(false);
    s.WriteInt32(0x11223344);  // what follows belongs to the next record
    s.SetPosition(0);

    CPlayer p;
    ASSERT_TRUE(p.Deserialize(s));
    // The four bytes left are the integer written last. A reader that looked here for the turn
    // left or the peace and war flags of later versions would eat into them.
    EXPECT_EQ(s.GetRemaining(), 4);
    EXPECT_EQ(p.m_iNumber, 10);
    EXPECT_EQ(p.m_strName, CString(L"Caf\u00e9"));
    EXPECT_EQ(p.m_strFlagFile, CString(L"Spain.bmp"));
    EXPECT_EQ(p.m_iStartingFood, 50);
    EXPECT_EQ(p.m_iLastSubmittedTurn, 9);
    // With no multipliers in the record, the neutral factor 1.0 stands.
    EXPECT_FLOAT_EQ(p.m_pFoodMultipliers->m_fLandFood, 1.0f);
    EXPECT_EQ(p.m_iTurnLeft, 0);
    EXPECT_FALSE(p.m_bCannotMakePeace);
}

TEST(PlayerRecord, RejectsPlayerNumbersOutsideTheMatrices) {
    // 0 and 11 lie just outside the valid range of 1 to 10; the other two cover negative and very
    // large numbers.
    for (int number : {0, -1, 11, 0x7FFFFFFF}) {
        CPlayer player;
        player.m_iNumber = number;
        CByteStream stream = SaveOf(player);
        CPlayer copy;
        EXPECT_FALSE(copy.Deserialize(stream)) << number;
        // The record itself is complete, so the overrun mark comes from the refusal. A caller that
        // checks the stream after reading several records therefore notices a bad number too.
        EXPECT_TRUE(stream.HasOverrun());
    }
}

TEST(PlayerRecord, ShortRecordFails) {
    CPlayer player(3, L"Bob", 0, enumLocalPlayer, L"", L"");
    CByteStream full = SaveOf(player);
    ForEachCutShort(
        StreamBytes(full),
        [](CByteStream& cut, size_t n) {
            // A new player for each cut, so no field from an earlier attempt can influence the
            // result.
            CPlayer copy;
            EXPECT_FALSE(copy.Deserialize(cut)) << n;
        },
        3);
}

TEST(PlayerKinds, LevelsHumansAndDescriptions) {
    FakeWorldServices services;
    services.targets = {{3, 1}, {4, 2}};
    struct Case {
        int kind;
        int target;
        bool human;
        int level;
        const wchar_t* description;
    };
    // The kind alone decides the outcome: the remote player reads the same with target 4 as with
    // the unlisted 99. An enumComputerPlayer is neither human nor has a level, and its description
    // is empty, while the three AI kinds count up from 1 to 3.
    const Case cases[] = {
        {enumLocalPlayer, 3, true, 0, L"Local Player - P"},
        {enumRemotePlayer, 4, true, 0, L"Remote Player - P"},
        {enumRemotePlayer, 99, true, 0, L"Remote Player - P"},  // unknown target
        {enumComputerPlayer, -1, false, 0, L""},
        {enumNoviceAI, -1, false, 1, L"Novice AI - P"},
        {enumVeteranAI, -1, false, 2, L"Veteran AI - P"},
        {enumEliteAI, -1, false, 3, L"Elite AI - P"},
        {enumPBEMPlayer, -1, true, 0, L"PBEM Player - P"},
    };
    for (const Case& c : cases) {
        CPlayer p(1, L"P", 0, c.kind, L"", L"");
        p.m_iMessageTargetId = c.target;
        EXPECT_EQ(p.IsHuman(), c.human) << c.kind;
        EXPECT_EQ(p.GetAILevel(), c.level) << c.kind;
        EXPECT_EQ(p.GetDescription(), CString(c.description)) << c.kind;
    }
}

TEST(PlayerKinds, LocalPlayerByMessageTarget) {
    FakeWorldServices services;
    services.targets = {{3, 1}, {4, 2}};
    // Target 0 is local and -1 is not. Listed targets follow their second number, so 3 with 1 is
    // local and 4 with 2 is not; 99, which the services do not list, counts as local.
    const std::pair<int, bool> cases[] = {{0, true}, {-1, false}, {3, true}, {4, false}, {99, true}};
    for (auto [target, local] : cases) {
        CPlayer p;
        p.m_iMessageTargetId = target;
        EXPECT_EQ(p.IsLocalPlayer(), local) << target;
    }
}

TEST(PlayerFlag, LoadsPicturesFromTheFlagsFolderOnly) {
    FakeWorldServices services;
    // The key has no extension although the player's flag file ends in .bmp, so the name is looked
    // up with the extension removed.
    services.flagNames[L"Japan (War Flag)"] = L"Japan";
    CPlayer p(1, L"P", 0, enumLocalPlayer, L"Japan (War Flag).bmp", L"");
    EXPECT_EQ(p.GetFlagDisplayName(), CString(L"Japan"));
    p.LoadFlagSprite();
    p.LoadFlagSprite();  // already holds pixels
    ASSERT_EQ(services.spriteLoads.size(), 1u);
    EXPECT_EQ(services.spriteLoads[0].path, CString(L"Data\\Images\\Flags\\Japan (War Flag).bmp"));
    EXPECT_TRUE(services.spriteLoads[0].keyed);
    EXPECT_EQ(services.spriteLoads[0].keyColour, 0x00FF00FFu);

    // Clears the load made by the constructor, so that an entry found after the loop can come from
    // SetFlagFile alone.
    services.bitmapLoads.clear();
    // A parent folder, either slash, a drive letter or an empty name is refused before a load is
    // tried, which keeps flag loading inside the flags folder.
    for (const wchar_t* bad : {L"..", L"a/../b.bmp", L"x\\y.bmp", L"c:evil.bmp", L""}) p.SetFlagFile(bad);
    EXPECT_TRUE(services.bitmapLoads.empty());
    EXPECT_FALSE(p.GetFlagBitmap()->HasPixels());
}

TEST(PlayerFoodMultipliers, RecalculateAddsKnownTechnologiesOnTheHost) {
    FakeWorldServices services;
    CPlayer p(2, L"P", 0, enumLocalPlayer, L"", L"");
    p.m_pFoodMultipliers->m_fLandFood = 5.0f;
    p.m_pFoodMultipliers->Recalculate();  // no server world: unchanged
    EXPECT_FLOAT_EQ(p.m_pFoodMultipliers->m_fLandFood, 5.0f);

    services.serverWorld = true;
    // Recalculate starts again from 1.0 and adds the bonuses of what player 2 knows: land is 1 +
    // 0.25 = 1.25 and sea 1 + 0.5 = 1.5. The earlier 5.0 plays no part, and the entry known to
    // player 3 alone must not raise either sum.
    services.technologies = {{L"Irrigation", 0.25f, 0.0f}, {L"Nets", 0.0f, 0.5f}, {L"Unknown", 1.0f, 1.0f}};
    services.known = {{2, L"Irrigation"}, {2, L"Nets"}, {3, L"Unknown"}};
    p.m_pFoodMultipliers->Recalculate();
    EXPECT_FLOAT_EQ(p.m_pFoodMultipliers->m_fLandFood, 1.25f);
    EXPECT_FLOAT_EQ(p.m_pFoodMultipliers->m_fSeaFood, 1.5f);
}

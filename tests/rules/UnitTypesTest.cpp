/*
 * Checks that a combat or movement unit type loads with the same values from XML text and from the
 * binary stream. The shared helpers turn one setup record into both forms, ReadXML and Deserialize
 * read them back, and the getters are compared. The other tests feed in hand-written XML or bytes
 * to pin down flags, exact names, defaults and older record versions. The binary cases share an
 * order of calls: write, rewind with SetPosition(0), read, then check that nothing remains.
 */
#include <gtest/gtest.h>

#include "RulesTestData.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"

namespace {

using namespace qel::test;

// Eleven different values, so that a value read into the wrong slot shows up. The types also hold
// a twelfth entry, index 11, which is not listed here and which the tests below expect to be 1.
const std::vector<float> kDefense = {1, 0.5f, 0.75f, 1.25f, 1.5f, 2, 2.5f, 3, 3.5f, 4, 0.25f};

TEST(UnitTypesTest, CombatTypeReadsTheSameFromTextAndBinary) {
    const CombatTypeSetup desc{"Infantry", "LightBlue", "", true, 3, 2.5f, 1.5f, 0, kDefense};
    CBCXMLDocument doc;
    CCombatUnitType text;
    text.ReadXML(ParseElement(doc, CombatTypeXml(desc)));
    CByteStream stream;
    WriteCombatType(stream, desc);
    stream.SetPosition(0);
    CCombatUnitType binary;
    binary.Deserialize(stream);
    // Together these two checks show that the reader takes exactly the bytes written, neither
    // running past the end nor stopping short.
    EXPECT_FALSE(stream.HasOverrun());
    EXPECT_EQ(stream.GetRemaining(), 0);

    for (const CCombatUnitType* t : {&text, &binary}) {
        EXPECT_EQ(t->GetName(), CString(L"Infantry"));
        EXPECT_TRUE(t->IsBlock());
        EXPECT_EQ(t->GetDrawOrder(), 3);
        EXPECT_FLOAT_EQ(t->GetFort(), 2.5f);
        EXPECT_FLOAT_EQ(t->GetEntrenched(), 1.5f);
        EXPECT_EQ(t->GetColor(), 0xFFA0A0FFu);
        for (int i = 0; i <= 10; ++i) EXPECT_FLOAT_EQ(t->GetDefenseMult()[i], kDefense[i]) << i;
        EXPECT_FLOAT_EQ(t->GetDefenseMult()[11], 1.0f);
    }
}

TEST(UnitTypesTest, CombatTypeTextConventions) {
    CBCXMLDocument doc;
    CCombatUnitType t;
    // Only i0..i5: entries 6-10 read 0, entry 11 keeps 1; a missing Fort reads 0.
    t.ReadXML(ParseElement(doc, "<C><Name>A</Name><Block>true</Block><DefenseMult><i0>2</i0><i1>2</i1><i2>2</i2>"
                                "<i3>2</i3><i4>2</i4><i5>2</i5></DefenseMult></C>"));
    // The word true does not set the flag, and neither does a 1 with a space before it, as checked
    // at the end of this test.
    EXPECT_FALSE(t.IsBlock());
    EXPECT_FLOAT_EQ(t.GetFort(), 0.0f);
    EXPECT_FLOAT_EQ(t.GetDefenseMult()[5], 2.0f);
    for (int i = 6; i <= 10; ++i) EXPECT_FLOAT_EQ(t.GetDefenseMult()[i], 0.0f);
    EXPECT_FLOAT_EQ(t.GetDefenseMult()[11], 1.0f);
    CCombatUnitType spaced;
    spaced.ReadXML(ParseElement(doc, "<C><Block> 1</Block></C>"));
    EXPECT_FALSE(spaced.IsBlock());
}

TEST(UnitTypesTest, ColourNamesAreExact) {
    struct Case { const char* name; uint32_t argb; };
    // An unknown name, an empty one or one in the wrong case gives opaque black.
    const Case cases[] = {{"Red", 0xFFFF0000}, {"Blue", 0xFF0000FF}, {"LightBlue", 0xFFA0A0FF},
                          {"Green", 0xFF00C800}, {"LightGreen", 0xFF00FF00}, {"Yellow", 0xFFC8C800},
                          {"red", 0xFF000000}, {"", 0xFF000000}};
    for (const Case& c : cases) {
        CBCXMLDocument doc;
        CCombatUnitType t;
        t.ReadXML(ParseElement(doc, std::string("<C><Color>") + c.name + "</Color></C>"));
        EXPECT_EQ(t.GetColor(), c.argb) << c.name;
        // HasColor tells whether a name was given, not whether it was recognised: "red" has a
        // colour, yet that colour is the black fallback.
        EXPECT_EQ(t.HasColor(), *c.name != 0);
    }
}

TEST(UnitTypesTest, MovementTypeReadsTheSameFromTextAndBinary) {
    const MovementTypeSetup desc{1, "Jet", "Air", kDefense, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};
    CBCXMLDocument doc;
    CMovementUnitType text;
    text.ReadXML(ParseElement(doc, MovementTypeXml(desc)));
    CByteStream stream;
    WriteMovementType(stream, desc);
    stream.SetPosition(0);
    CMovementUnitType binary;
    binary.Deserialize(stream);
    EXPECT_EQ(stream.GetRemaining(), 0);
    EXPECT_EQ(text.GetId(), 0);  // the unit set numbers text types
    EXPECT_EQ(binary.GetId(), 1);
    for (const CMovementUnitType* t : {&text, &binary}) {
        EXPECT_EQ(t->GetName(), CString(L"Jet"));
        EXPECT_EQ(t->GetMovementType(), CMovementUnitType::kAir);
        for (int i = 0; i < 12; ++i) {
            EXPECT_FLOAT_EQ(t->GetTerrainMultiplier(false, i), i < 11 ? kDefense[i] : 1.0f) << i;
            EXPECT_FLOAT_EQ(t->GetMaintenenceCostMult()[i], i < 11 ? 2.0f : 1.0f) << i;
        }
        // With true as the first argument, index 3 gives entry 7, which is 3, instead of entry 3,
        // which is 1.25.
        EXPECT_FLOAT_EQ(t->GetTerrainMultiplier(true, 3), kDefense[7]);
    }
}

TEST(UnitTypesTest, MovementKindTextIsExact) {
    // Text that is not exactly Air or Water ends up as Land, 2, so lower-case "water" is land too.
    const std::pair<const char*, int> cases[] = {{"Air", 1}, {"Land", 2}, {"Water", 3}, {"land", 2}, {"water", 2}, {"", 2}};
    for (const auto& [text, kind] : cases) {
        CBCXMLDocument doc;
        CMovementUnitType t;
        t.ReadXML(ParseElement(doc, std::string("<M><MovementType>") + text + "</MovementType></M>"));
        EXPECT_EQ(t.GetMovementType(), kind) << text;
    }
}

TEST(UnitTypesTest, OldBinaryMovementRecordsSlowLandUnitsInSwamps) {
    // Version 3: UTF-16 name, no id; version-1 blocks of 11 values.
    for (int kind : {0, 1, 2}) {
        CByteStream s;
        s.WriteByte(3);
        s.WriteUnicodeString(L"Old");
        s.WriteByte(static_cast<uint8_t>(kind));
        for (int block = 0; block < 2; ++block) {
            s.WriteByte(1);
            for (int i = 0; i < 11; ++i) s.WriteFloat(1.0f);
        }
        s.SetPosition(0);
        CMovementUnitType t;
        t.Deserialize(s);
        EXPECT_EQ(s.GetRemaining(), 0);
        EXPECT_EQ(t.GetId(), 0);
        EXPECT_EQ(t.GetMovementType(), kind == 1 ? 1 : 2);  // 0 reads as Land
        // The old blocks stop at index 10, so the reader has to supply entry 11 itself: 0.2 for
        // land movement, 1 for air and 1 in the cost block.
        EXPECT_FLOAT_EQ(t.GetTerrainMultiplier(false, 11), kind == 1 ? 1.0f : 0.2f);
        EXPECT_FLOAT_EQ(t.GetMaintenenceCostMult()[11], 1.0f);
    }
}

TEST(UnitTypesTest, OldCombatRecordsCarryTheLandedTypeByName) {
    CByteStream s;
    s.WriteByte(1);
    s.WriteSz("Bomber");
    s.WriteSz("Red");
    s.WriteBool(false);
    s.WriteInt32(1);
    s.WriteFloat(1.0f);
    s.WriteSz("Parked");
    s.WriteFloat(0.5f);
    s.WriteByte(7);  // unknown block version: nothing more
    s.SetPosition(0);
    CCombatUnitType t;
    t.Deserialize(s);
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(t.GetLandedOrDockedType(), CString(L"Parked"));
    // This record has no id for the landed type, so the id stays 0 and the name is the only link.
    EXPECT_EQ(t.GetLandedOrDockedId(), 0);
    // No multipliers were read after the unknown block version, so the entries keep their default
    // of 1.
    EXPECT_FLOAT_EQ(t.GetDefenseMult()[4], 1.0f);
}

}  // namespace

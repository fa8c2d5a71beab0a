/*
 * Checks the table of twelve movement rates: the presets that fill it, the minimum and maximum
 * taken from it, and filling it from a unit type read from a stream. Presets overwrite the table
 * in place, and some leave entry 11 as it was, so the order in which they are applied matters.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "rules/MovementRates.h"
#include "rules/MovementUnitType.h"
#include "world/MovementRatePresets.h"

namespace {

// Also expects a factor of 1 and no unit type, which holds after each preset used here.
void ExpectRates(const CMovementRates& rates, int kind, const float (&expected)[12]) {
    EXPECT_EQ(rates.GetMovementKind(), kind);
    EXPECT_EQ(rates.GetRateFactor(), 1.0f);
    EXPECT_EQ(rates.GetType(), nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rates.GetRate(i), expected[i]) << i;
}

}  // namespace

TEST(MovementRates, PresetsSetTheirTablesAndKeepSwampWhereTheySay) {
    CMovementRates land;
    land.SetPresetLand();
    ExpectRates(land, 2, {1, 0, 0, 1, 1, 1, 1, 2, 1, 0.5f, 0, 0.5f});

    CMovementRates landAndWater;
    landAndWater.SetPresetLandAndWater();
    ExpectRates(landAndWater, 2, {1, 0.5f, 0.5f, 1, 1, 1, 1, 2, 1, 0.5f, 0, 0.5f});

    // Over a land preset, the keep-swamp and water presets leave entry 11.
    CMovementRates keep;
    // On a new object entry 11 is still 0 and stays so. After the land preset it is 0.5, and the
    // water preset then leaves that value.
    keep.SetPresetLandKeepSwamp();
    ExpectRates(keep, 2, {1, 0, 0, 1, 1, 1, 1, 2, 1, 0.5f, 0, 0});
    keep.SetPresetLand();
    keep.SetPresetWater();
    ExpectRates(keep, 3, {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f});
}

TEST(MovementRates, MinAndMaxRates) {
    CMovementRates rates;
    // Zero rates are skipped in the minimum, so with no other rate this large value is the answer.
    EXPECT_EQ(rates.GetMinRate(), 1000000.0f);  // a land mover with every rate 0
    EXPECT_EQ(rates.GetMaxRate(), 0.0f);

    rates.SetPresetLand();
    rates.SetRateFactor(2.0f);
    // The smallest rate above zero is 0.5 and the largest is 2; both are multiplied by the factor
    // of 2.
    EXPECT_EQ(rates.GetMinRate(), 1.0f);
    EXPECT_EQ(rates.GetMaxRate(), 4.0f);

    rates.Clear();
    EXPECT_EQ(rates.GetMovementKind(), 0);
    EXPECT_EQ(rates.GetRateFactor(), 0.0f);
    EXPECT_EQ(rates.GetMinRate(), 1000000.0f);
}

TEST(MovementRates, StartUpPresetsAreLandAndLandAndWater) {
    // Has to run before the two shared presets are read.
    InitMovementRatePresets();
    EXPECT_EQ(GetLandMovementRates().GetRate(1), 0.0f);
    EXPECT_EQ(GetLandMovementRates().GetRate(7), 2.0f);
    EXPECT_EQ(GetLandAndWaterMovementRates().GetRate(1), 0.5f);
    EXPECT_EQ(GetLandAndWaterMovementRates().GetMovementKind(), 2);
}

TEST(MovementRates, TypeGivesKindAndRatesOffRoadAndAirUsesItsAirRate) {
    // Binary type record: version 4, id, name, kind 1 (air), speed and upkeep blocks of 12.
    CByteStream s;
    s.WriteByte(4);
    s.WriteInt32(7);
    s.WriteUnicodeString(L"Air");
    s.WriteByte(1);
    s.WriteByte(2);
    // Entry 10 alone differs, so an answer of 3 can have come from nowhere else.
    for (int i = 0; i < 12; ++i) s.WriteFloat(i == 10 ? 3.0f : 9.0f);
    s.WriteByte(2);
    for (int i = 0; i < 12; ++i) s.WriteFloat(1.0f);
    s.SetPosition(0);
    CMovementUnitType air;
    air.Deserialize(s);
    ASSERT_FALSE(s.HasOverrun());

    CMovementRates rates;
    rates.SetRateFactor(0.5f);
    // Keeps a pointer to the type, so air has to outlive rates.
    rates.SetType(&air);
    EXPECT_EQ(rates.GetType(), &air);
    EXPECT_EQ(rates.GetMovementKind(), 1);
    EXPECT_EQ(rates.GetRateFactor(), 0.5f);  // kept
    EXPECT_EQ(rates.GetRate(7), 9.0f);        // the road entry is its own, not the on-road answer
    // The factor of 0.5 is not applied for air, or this would be 1.5.
    EXPECT_EQ(rates.GetMinRate(), 3.0f);      // rates[10] whatever the others are
    EXPECT_EQ(rates.GetMaxRate(), 3.0f);
}

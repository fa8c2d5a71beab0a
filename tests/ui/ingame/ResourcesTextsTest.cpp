// The resources report's texts and balances: effect lines by factor, the
// growth words at the edges of normal growth, the excess threshold's whole
// units, and how refineries and farm buildings share what the land gives.
#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "ui/ingame/ResourcesTexts.h"

namespace resourcestexts {

std::string Narrow(const CString& s) { return qel::WideToUtf8(s); }

// The result runs from the heading to the end of the text, so an equality check on it also fails
// if anything follows the last effect line. A description without the heading gives an empty
// string.
std::string EffectsOf(const CString& description) {
    const std::string text = Narrow(description);
    const size_t at = text.find("Effects:");
    return at == std::string::npos ? std::string() : text.substr(at);
}

TEST(ResourcesTextsTest, MoneyEffectsAndTheExcessLine) {
    SResourceFigures f;
    // The fraction is high so that cutting to 57 can be told from rounding to 58.
    f.excessThreshold = 57.9f;
    f.status = L"Good";
    EXPECT_EQ(EffectsOf(ResourceDescription(L"Money", f)), "Effects: None");
    const std::string text = Narrow(ResourceDescription(L"Money", f));
    EXPECT_NE(text.find("57+ = Excess."), std::string::npos) << text;
    EXPECT_NE(text.find("Availability: Good\n"), std::string::npos);
    // A factor is shown as its distance from 1: 1.1 gives +10.0%, and 0.9 in the oil test gives
    // -10.0%.
    f.moneyProduction = 1.1f;
    EXPECT_EQ(EffectsOf(ResourceDescription(L"Money", f)), "Effects:\n    +10.0% Production Rate");
}

TEST(ResourcesTextsTest, OilEffectLinesInOrderAndIronHasNone) {
    SResourceFigures f;
    EXPECT_EQ(EffectsOf(ResourceDescription(L"Oil", f)), "Effects: None");
    f.oilProduction = 0.9f;
    f.oilMovement = 0.5f;
    // This factor is the part that still launches, so the line reports the rest: 1 - 0.75 = 25%.
    f.airLaunch = 0.75f;
    EXPECT_EQ(EffectsOf(ResourceDescription(L"Oil", f)),
              "Effects:\n    -10.0% Production Rate\n    -50.0% Ground/Sea Unit Movement Rate\n"
              "    25% of Air Units won't Launch");
    // The lowered oil factors are still set here, so this also shows that iron ignores them. Only
    // the effects part is empty for iron, while for gold the whole description is.
    EXPECT_EQ(EffectsOf(ResourceDescription(L"Iron", f)), "");
    EXPECT_EQ(Narrow(ResourceDescription(L"Gold", f)), "");
}

TEST(ResourcesTextsTest, FoodGrowthWordsAroundNormalGrowth) {
    const struct {
        float growth;
        const char* word;
    } cases[] = {{1.002f, " (Normal Growth)"},
                 {1.0f, " (Slow Growth)"},
                 {0.999f, " (Population Decline)"},
                 {1.01f, " (Faster Than Normal Growth)"}};
    for (const auto& c : cases) {
        SResourceFigures f;
        f.foodGrowth = c.growth;
        const std::string effects = EffectsOf(ResourceDescription(L"Food", f));
        EXPECT_NE(effects.find(std::string("Population Growth") + c.word), std::string::npos) << c.growth << effects;
        // Only the growth factor was changed, so no production line may appear.
        EXPECT_EQ(effects.find("Production Rate"), std::string::npos);
    }
    SResourceFigures f;
    f.foodProduction = 1.2f;
    // Food's percentage has no decimal, unlike money's and oil's. The search is for a part of the
    // text because the growth line is there too.
    EXPECT_NE(EffectsOf(ResourceDescription(L"Food", f)).find("\n    +20% Production Rate"), std::string::npos);
}

TEST(ResourcesTextsTest, RefineriesShareTheFieldsOilUpToTheirCapacity) {
    const struct {
        double fields, capacity, refined, share;
    } cases[] = {{30, 40, 30, 0.75}, {60, 40, 40, 1.0}, {0, 40, 0, 0}, {30, 0, 0, 0}};
    // The refined amount is the smaller of fields and capacity, and the share is refined over
    // capacity: 30 / 40 = 0.75. Zero capacity must give a share of 0, not a division by zero.
    for (const auto& c : cases) {
        const SRefineryBalance b = ComputeRefineryBalance(c.fields, c.capacity);
        EXPECT_DOUBLE_EQ(b.refined, c.refined) << c.fields << " / " << c.capacity;
        EXPECT_DOUBLE_EQ(b.share, c.share) << c.fields << " / " << c.capacity;
    }
    // The rows of refineries of 10 and 30 with fields of 30.
    EXPECT_DOUBLE_EQ(ComputeRefineryBalance(30, 40).share * 10, 7.5);
    // The two rows add up to the 30 the fields give.
    EXPECT_DOUBLE_EQ(ComputeRefineryBalance(30, 40).share * 30, 22.5);
    EXPECT_DOUBLE_EQ(LandFoodShare(5, 20), 0.25);
    // 50 / 20 would be 2.5, but the share stops at 1.
    EXPECT_DOUBLE_EQ(LandFoodShare(50, 20), 1.0);
    EXPECT_DOUBLE_EQ(LandFoodShare(0, 20), 0.0);
    EXPECT_DOUBLE_EQ(LandFoodShare(5, 0), 0.0);
}

}  // namespace resourcestexts

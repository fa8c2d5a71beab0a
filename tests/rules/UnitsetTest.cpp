/*
 * Checks how a unit set numbers its types, looks up its members, clears itself and answers
 * questions about view ranges, costs, experience levels and markup. The tests fill a CUnitset
 * through its add and set calls, or from a stream that unitsettest::WriteUnitsetBinary has written
 * and that is rewound before ReadBinaryStream. Each test builds its own sets, so no state passes
 * from one to the next. Within a test the order of the additions matters, because it decides both
 * the assigned ids and the list positions that are compared.
 */
#include <gtest/gtest.h>

#include <limits>

#include "UnitsetFiles.h"
#include "rules/AirfieldImprovement.h"
#include "rules/AnimationLibrary.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

// An id of 0 leaves the choice to the set, which assigns one when the type is added. Other values,
// negative ones included, are kept as they are.
std::unique_ptr<CCombatUnitType> CombatType(int id) {
    auto t = std::make_unique<CCombatUnitType>();
    t->SetId(id);
    return t;
}

TEST(UnitsetTest, TypeIdsFollowTheLargestPresentId) {
    struct Case { std::vector<int> ids; std::vector<int> expected; };
    // An assigned id is one above the largest id present at that moment, so gaps are not filled:
    // in the last case the first type gets 1, the second keeps 5 and the third gets 6, not 2.
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}},
        {{7, 0}, {7, 8}},
        {{-4, 0}, {-4, 1}},   // negative ids count as 0
        {{0, 5, 0}, {1, 5, 6}},
    };
    for (const Case& c : cases) {
        CUnitset set;
        for (int id : c.ids) EXPECT_TRUE(set.AddCombatUnitType(CombatType(id)));
        std::vector<int> got;
        for (const auto& t : set.GetCombatUnitTypes()) got.push_back(t->GetId());
        EXPECT_EQ(got, c.expected);
    }
}

// The next id is the largest one plus 1, which does not exist once the largest int is in use. The
// add must then return false and leave the list as it was, for combat and movement types alike.
TEST(UnitsetTest, TypeNeedingAnIdAfterTheLargestIntIsRefused) {
    struct Case { std::vector<int> ids; bool lastAdded; std::vector<int> kept; };
    const int top = std::numeric_limits<int>::max();
    // The first case is the last one that still fits: after top - 1 the next id is exactly top.
    const Case cases[] = {
        {{top - 1, 0}, true, {top - 1, top}},
        {{top, 0}, false, {top}},
        {{top, 5}, true, {top, 5}},  // a type with its own id needs none
    };
    for (const Case& c : cases) {
        CUnitset set;
        // Each add overwrites this, so after the loop it holds only the answer for the last id,
        // which is the one the case is about.
        bool added = true;
        for (int id : c.ids) added = set.AddCombatUnitType(CombatType(id));
        EXPECT_EQ(added, c.lastAdded);
        std::vector<int> got;
        for (const auto& t : set.GetCombatUnitTypes()) got.push_back(t->GetId());
        EXPECT_EQ(got, c.kept);

        CUnitset moves;
        for (int id : c.ids) {
            auto m = std::make_unique<CMovementUnitType>();
            m->SetId(id);
            added = moves.AddMovementUnitType(std::move(m));
        }
        // The loop has overwritten the earlier answer, so this now speaks for the movement types.
        EXPECT_EQ(added, c.lastAdded);
        EXPECT_EQ(moves.GetMovementUnitTypes().size(), c.kept.size());
    }
}

TEST(UnitsetTest, LookupsAreExactAndTakeTheFirstMatch) {
    CUnitset set;
    auto a = std::make_unique<CMovementUnitType>();
    auto b = std::make_unique<CMovementUnitType>();
    // Neither type has an id of its own, so they become 1 and 2 in the order they are added. The
    // id lookups below rely on that.
    set.AddMovementUnitType(std::move(a));
    set.AddMovementUnitType(std::move(b));
    auto t = std::make_unique<CUnitTemplate>(&set);
    set.AddUnitTemplate(std::move(t));
    set.AddUnitsubsetName(L"Standard");
    set.AddUnitsubsetName(L"Naval");

    EXPECT_EQ(set.FindMovementUnitTypeById(2), set.GetMovementUnitTypes()[1].get());
    EXPECT_EQ(set.FindMovementUnitTypeById(3), nullptr);
    EXPECT_EQ(set.FindMovementUnitType(L""), set.GetMovementUnitTypes()[0].get());
    EXPECT_EQ(set.FindUnitTemplate(L"tank"), nullptr);
    // Subset indexes count from 1, so the second name gives 2. That leaves 0 free to mean not
    // found, as for the same name in another case.
    EXPECT_EQ(set.GetUnitsubsetIndex(L"Naval"), 2);
    EXPECT_EQ(set.GetUnitsubsetIndex(L"naval"), 0);
    EXPECT_EQ(set.GetUnitTemplateExternalName(L"Tank"), CString());
}

// Clearing is tried twice: first on a set filled by hand, then on one loaded from a stream, which
// also carries the title, experience tables and image names that the add calls do not reach.
TEST(UnitsetTest, ClearEmptiesEveryList) {
    CUnitset set;
    set.AddCombatUnitType(CombatType(0));
    set.AddMovementUnitType(std::make_unique<CMovementUnitType>());
    set.AddUnitTemplate(std::make_unique<CUnitTemplate>(&set));
    set.AddUnitsubsetName(L"Standard");
    set.SetUnitDefaultViewRange(L"Sub", 10.0f);
    set.GetMilitia().push_back(L"Militia");
    set.GetStartingResources().push_back({L"Standard", L"Oil", 5});
    set.GetFreeTechnologies().push_back({L"", L"Radar"});
    set.GetInitiallyBuildableAirfieldImprovements().push_back({L"", L"Hangar"});
    set.AddAirfieldImprovement(std::make_unique<CAirfieldImprovement>(&set));
    set.Clear();
    EXPECT_TRUE(set.GetCombatUnitTypes().empty());
    EXPECT_TRUE(set.GetMovementUnitTypes().empty());
    EXPECT_TRUE(set.GetUnitTemplates().empty());
    EXPECT_TRUE(set.GetUnitsubsetNames().empty());
    EXPECT_TRUE(set.GetUnitDefaultViewRanges().empty());
    EXPECT_TRUE(set.GetMilitia().empty());
    EXPECT_TRUE(set.GetStartingResources().empty());
    EXPECT_TRUE(set.GetFreeTechnologies().empty());
    EXPECT_TRUE(set.GetInitiallyBuildableAirfieldImprovements().empty());
    EXPECT_TRUE(set.GetAirfieldImprovements().empty());
    EXPECT_EQ(set.GetNextBuildOptionId(), 1);

    // A loaded set clears to the state of a new one.
    CByteStream stream;
    // These fields get values that differ from those of a new set, so that Clear has something to
    // undo. The multiplier 0.5, for example, has to come back as 1.0 and not as 0.
    unitsettest::BinaryExtras extras;
    extras.thresholds[2] = 5.0f;
    extras.multipliers[0] = 0.5f;
    extras.levelNames[0] = "Green";
    extras.repair[0] = 2.0f;
    extras.airfieldPerTurn = {{"Oil", 1.0f}};
    extras.imageNames = {"TankImage"};
    unitsettest::WriteUnitsetBinary(stream, unitsettest::SmallUnitset(), extras);
    // Writing leaves the position at the end of the data, and reading starts from the current
    // position, so the stream has to be rewound.
    stream.SetPosition(0);
    ASSERT_TRUE(set.ReadBinaryStream(stream));
    set.SetProportionValue(0.1f);
    set.Clear();
    // The default proportion is taken from a new set instead of being written out, so the test
    // holds whatever that default is.
    const CUnitset fresh;
    EXPECT_TRUE(set.GetUnitTemplates().empty());
    EXPECT_TRUE(set.GetBuildOptions().empty());
    EXPECT_TRUE(set.GetBuildings().empty());
    EXPECT_TRUE(set.GetTechnologies().empty());
    EXPECT_TRUE(set.GetTechTreeNodes().empty());
    EXPECT_TRUE(set.GetAnalysisSets().empty());
    EXPECT_TRUE(set.GetUnitCategories().empty());
    EXPECT_TRUE(set.GetUnitImageNames().empty());
    EXPECT_TRUE(set.GetCityViewRanges().empty());
    EXPECT_TRUE(set.GetResourceViewRanges().empty());
    EXPECT_TRUE(set.GetAirfieldViewRanges().empty());
    EXPECT_TRUE(set.GetAirfieldCosts().empty());
    EXPECT_TRUE(set.GetAirfieldAmountsPerTurn().empty());
    EXPECT_TRUE(set.GetTitle().IsEmpty());
    EXPECT_TRUE(set.GetFileUID().IsEmpty());
    EXPECT_TRUE(set.GetDescription().IsEmpty());
    EXPECT_FALSE(set.IsChecksumVerified());
    EXPECT_FALSE(set.HasExperienceLevels());
    EXPECT_EQ(set.GetExperienceMultiplierByLevel(0), 1.0f);
    EXPECT_TRUE(set.GetExperienceLevelName(0).IsEmpty());
    EXPECT_EQ(set.GetCityGroundRepairRate(), 0.0f);
    EXPECT_EQ(set.GetProportionValue(), fresh.GetProportionValue());
    EXPECT_EQ(set.GetAnimationLibrary().GetCount(), 0);
    // Ids start again from 1 after a clear.
    set.AddCombatUnitType(CombatType(0));
    EXPECT_EQ(set.GetCombatUnitTypes()[0]->GetId(), 1);
}

// Setting a name again replaces its range in place: two entries remain after three calls, and Sub
// keeps the first position with 30.
TEST(UnitsetTest, DefaultViewRangeIsSetOrAdded) {
    CUnitset set;
    set.SetUnitDefaultViewRange(L"Sub", 10.0f);
    set.SetUnitDefaultViewRange(L"Ship", 20.0f);
    set.SetUnitDefaultViewRange(L"Sub", 30.0f);
    ASSERT_EQ(set.GetUnitDefaultViewRanges().size(), 2u);
    EXPECT_EQ(set.GetUnitDefaultViewRanges()[0].m_fRange, 30.0f);
}

// The level is the highest one whose threshold the experience has reached. With 19.9 the threshold
// 10 is reached and 20 is not, which gives level 1 and the multiplier 1.1.
TEST(UnitsetTest, ExperienceLevelsFollowTheThresholds) {
    CByteStream stream;
    unitsettest::BinaryExtras extras;
    const float thresholds[4] = {0.0f, 10.0f, 20.0f, 40.0f};
    const float multipliers[4] = {1.0f, 1.1f, 1.25f, 1.5f};
    const char* names[4] = {"Recruit", "Regular", "Veteran", "Elite"};
    for (int i = 0; i < 4; ++i) {
        extras.thresholds[i] = thresholds[i];
        extras.multipliers[i] = multipliers[i];
        extras.levelNames[i] = names[i];
    }
    unitsettest::WriteUnitsetBinary(stream, unitsettest::SmallUnitset(), extras);
    stream.SetPosition(0);
    CUnitset set;
    ASSERT_TRUE(set.ReadBinaryStream(stream));
    EXPECT_TRUE(set.HasExperienceLevels());
    struct Case { float experience; int level; };
    // The values sit on and just below each threshold, because reaching a threshold exactly
    // already counts. Experience below the first threshold still gives level 0.
    const Case cases[] = {{-1.0f, 0}, {0.0f, 0}, {9.9f, 0}, {10.0f, 1}, {19.9f, 1}, {20.0f, 2}, {39.9f, 2},
                          {40.0f, 3}, {1000.0f, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(set.GetExperienceLevel(c.experience), c.level) << c.experience;
        EXPECT_EQ(set.GetExperienceMultiplier(c.experience), multipliers[c.level]) << c.experience;
    }
    EXPECT_EQ(set.GetExperienceLevelName(3), CString(L"Elite"));
    EXPECT_EQ(set.GetExperienceMultiplierByLevel(1), 1.1f);
    // Out-of-range levels answer the neutral values rather than reading past the table.
    EXPECT_EQ(set.GetExperienceMultiplierByLevel(4), 1.0f);
    EXPECT_TRUE(set.GetExperienceLevelName(-1).IsEmpty());

    CUnitset plain;
    // A set without levels still answers 3 here, since 100 has passed all four zero thresholds.
    // Only HasExperienceLevels tells such a set from one with real levels; the multiplier stays at
    // the neutral 1.
    EXPECT_FALSE(plain.HasExperienceLevels());
    EXPECT_EQ(plain.GetExperienceLevel(100.0f), 3);  // all thresholds 0
    EXPECT_EQ(plain.GetExperienceMultiplier(100.0f), 1.0f);
}

// Angle brackets in the text have to be escaped before the square-bracket tags are turned into
// markup. The other way round, the brackets of the new tags would be escaped too, and the mixed
// last case would fail. Tags are matched in lower case only.
TEST(UnitsetTest, HeaderTextsBecomeMarkup) {
    struct Case { const wchar_t* text; const wchar_t* markup; };
    const Case cases[] = {
        {L"a < b > c", L"a &lt; b &gt; c"},
        {L"one\ntwo", L"one<br>two"},
        {L"[b]bold[/b] and [u]under[/u]", L"<b>bold</b> and <u>under</u>"},
        {L"[B]upper[/B]", L"[B]upper[/B]"},
        {L"<[b]>", L"&lt;<b>&gt;"},
    };
    for (const Case& c : cases) EXPECT_EQ(CUnitset::ToMarkup(c.text), CString(c.markup)) << CString(c.text).Str();
}

TEST(UnitsetTest, ViewRangesCostsAndStartingResources) {
    CUnitset set;
    set.SetCityViewRange(L"Sub", 3.0f);
    set.SetCityViewRange(L"Air", 30.0f);
    set.SetCityViewRange(L"Sub", 4.0f);
    ASSERT_EQ(set.GetCityViewRanges().size(), 2u);
    EXPECT_EQ(set.GetCityViewRanges()[0].m_fRange, 4.0f);
    // A negative cost reads back as 0 but still takes up an entry, which is why the list below
    // holds two.
    set.SetAirfieldCost(L"Money", -5.0f);
    set.SetAirfieldCost(L"Iron", 7.0f);
    set.SetAirfieldCost(L"Iron", 8.0f);
    EXPECT_EQ(set.GetAirfieldCost(L"Money"), 0.0f);
    EXPECT_EQ(set.GetAirfieldCost(L"Iron"), 8.0f);
    EXPECT_EQ(set.GetAirfieldCosts().size(), 2u);
    // A resource with no entry also costs 0, so the cost alone does not tell whether an entry
    // exists.
    EXPECT_EQ(set.GetAirfieldCost(L"Oil"), 0.0f);
    EXPECT_EQ(set.GetAirfieldAmountPerTurn(L"Oil"), 0.0f);
    // The proportion is held within 0 to 1: 1.5 becomes 1 and -0.5 becomes 0.
    set.SetProportionValue(1.5f);
    EXPECT_EQ(set.GetProportionValue(), 1.0f);
    set.SetProportionValue(-0.5f);
    EXPECT_EQ(set.GetProportionValue(), 0.0f);
    // The list is filled directly, so duplicates are possible. The lookup gives the first match,
    // 250, and answers -1 when subset and resource do not both match exactly, case included.
    set.GetStartingResources().push_back({L"Standard", L"Oil", 250});
    set.GetStartingResources().push_back({L"Standard", L"Oil", 300});
    EXPECT_EQ(set.GetStartingResource(L"Standard", L"Oil"), 250);
    EXPECT_EQ(set.GetStartingResource(L"", L"Oil"), -1);
    EXPECT_EQ(set.GetStartingResource(L"Standard", L"oil"), -1);
}

}  // namespace

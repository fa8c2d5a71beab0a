// Whole unit-set files for the loader tests: one description of a small set,
// written as the tag-text file and as the binary file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "BuildRecordWriters.h"
#include "RulesTestData.h"
#include "core/ByteStream.h"

class CUnitset;

namespace unitsettest {

using qel::test::CombatTypeSetup;
using qel::test::MovementTypeSetup;
using qel::test::TemplateSetup;

// One unitsubset block; the first block of a set is the AllSubsets one.
struct BlockSetup {
    std::string name;
    std::vector<std::string> freeTech, freeUnits, freeLandlocked, initialUnits, initialBuildings;
    std::vector<std::string> initialImprovements;  // binary form only
};

struct RangeSetup {
    std::string tag;
    float range = 0.0f;
};

struct UnitsetSetup {
    std::string title = "Small", author = "Tester", version = "1", fileUID = "tester-small-1";
    std::string description = "A small set\n[b]for tests[/b]";
    std::string unitSummary = "units", techSummary = "techs", buildingSummary = "buildings",
                terrainSummary = "terrain", fourthHeaderText;
    std::vector<std::string> unitsubsets;
    std::vector<BlockSetup> blocks;
    std::vector<CombatTypeSetup> combatTypes;
    std::vector<MovementTypeSetup> movementTypes;
    std::vector<std::pair<std::string, bool>> categories;
    float cityView = 20.0f, cityOil = 1.5f, cityFood = 2.5f, resourceView = 10.0f;
    float airfieldCost = 50.0f, airfieldView = 15.0f;
    std::vector<RangeSetup> cityRanges, resourceRanges, airfieldRanges, unitRanges;
    std::vector<TemplateSetup> templates;
    std::vector<buildtest::BuildingSetup> buildings;
    std::vector<std::string> militia;
    std::vector<buildtest::TechSetup> technologies;
    std::vector<buildtest::NodeSetup> tree;
    std::vector<std::pair<std::string, std::vector<std::string>>> analysisSets;
};

// Two unitsubsets, four combat and three movement types, five templates (a
// sub that is hard to spot, bad upgrade links), two buildings, three
// technologies in a tree, militia and analysis sets.
UnitsetSetup SmallUnitset();

// The tag-text file.
std::string UnitsetText(const UnitsetSetup& desc);

// What only the binary form carries, and the versions to write.
struct BinaryExtras {
    int headerVersion = 3;
    int bodyVersion = 10;
    float proportion = 0.6f;
    std::vector<std::string> imageNames;
    float repair[3] = {0.0f, 0.0f, 0.0f};
    std::vector<std::pair<std::string, float>> airfieldPerTurn;
    std::vector<buildtest::ImprovementSetup> improvements;
    float experiencePerTurn = 0.0f;
    float thresholds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float multipliers[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string levelNames[4];
    // Starting resources of version 4 and later; empty: 100 of each good per unitsubset.
    std::vector<std::pair<std::pair<std::string, std::string>, int>> startingResources;
    // When not 0, written in place of the true count of unitsubset names or templates.
    int32_t unitsubsetCount = 0;
    int32_t templateCount = 0;
};

// The binary file.
void WriteUnitsetBinary(CByteStream& out, const UnitsetSetup& desc, const BinaryExtras& extras = BinaryExtras());

// The description of a loaded set, so that its binary form can be written:
// every value the binary records carry is taken from the records.
void DescribeUnitset(const CUnitset& set, UnitsetSetup& desc, BinaryExtras& extras);

}  // namespace unitsettest

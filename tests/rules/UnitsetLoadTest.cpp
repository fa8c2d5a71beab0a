/*
 * Loads unit sets through CUnitset and checks the records that come out. The sets come from the
 * shipped default rules file or from a small description that UnitsetText writes as tag text and
 * WriteUnitsetBinary writes as binary, so one description can go through both readers and be
 * compared. ExpectSameRecords holds what both forms of a small set share, and
 * ExpectSameRecordDetails adds the values on which they may differ. The comparisons go by list
 * position, so the order of records counts as much as their content. The later tests turn to
 * rejected names, missing rules, damaged bytes, oversized counts, old binary versions and the
 * integrity marker.
 */
#include <gtest/gtest.h>

#include <set>

#include "UnitsetFiles.h"
#include "core/BCString.h"
#include "core/BCXMLDocument.h"
#include "core/FileHelpers.h"
#include "rules/AirfieldImprovement.h"
#include "rules/AnalysisUnitTemplateList.h"
#include "rules/AttackVs.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateCombatAnimationDesc.h"
#include "rules/Unitset.h"
#include "support/TestSupport.h"

namespace {

using namespace unitsettest;

// Used both to find the file and as the expected GetFileName() after loading. It has a title and
// an author part but no version part, which is why the default-set test expects an empty version.
const CString kDefaultName = L"Official 1900-2030.Pellwick.unitset";

// Climbs three directories from the fixtures folder to reach data/Unitsets, so the tests read the
// shipped rules themselves. Moving either folder breaks each test that uses the default set.
CString DefaultUnitsetPath() {
    return CString(std::string(QEL_TEST_FIXTURES) + "/../../../data/Unitsets/") + kDefaultName;
}

// Element values under a path of the default file, read independently of the loader.
std::vector<std::string> ValuesOf(const CBCXMLItem* list, const char* tag, const char* child) {
    // A missing section gives an empty list instead of a null access. Callers therefore have to
    // check that the result is not empty before they loop over it.
    std::vector<std::string> out;
    if (!list) return out;
    for (int i = 0, n = list->CountChildren(tag); i < n; ++i) {
        const CBCXMLItem* item = list->FindChild(tag, i);
        // With a null child the item's own text is taken; with a child name, the text of that
        // child. One entry is pushed per item, so the length of the result equals the number of
        // items and can be compared with a record count.
        out.push_back(child ? item->GetChildValue(child) : item->GetValue());
    }
    return out;
}

// Writes the text set under its document name and loads it.
bool LoadText(CUnitset& set, const qel::test::TempDir& dir, const std::string& text,
              const CString& name = L"Small.Tester.1.unitset") {
    // The name on disk is part of the input, because Load compares it with the header. The default
    // name fits the small set's title "Small", author "Tester" and version "1"; a test that
    // changes one of these must pass a matching name or expect a failure.
    const CString path = dir.File(name);
    qel::test::WriteAll(path, text);
    return set.Load(path);
}

// Works in memory, so the set gets no path and no file name to compare with its header. With the
// default extras it writes header version 3 and body version 10.
bool LoadBinary(CUnitset& set, const UnitsetSetup& desc, const BinaryExtras& extras = BinaryExtras()) {
    CByteStream stream;
    WriteUnitsetBinary(stream, desc, extras);
    // Writing leaves the position at the end of the data, so without this the reader would start
    // where no bytes are left.
    stream.SetPosition(0);
    return set.ReadBinaryStream(stream);
}

// Flattens the entries to "unitsubset/name" so that two lists compare as a whole and a failure
// prints readable text. An entry that belongs to no named unitsubset starts with the slash, as in
// "/Tank".
std::vector<std::wstring> Names(const std::vector<CUnitsubsetValue>& list) {
    std::vector<std::wstring> out;
    for (const auto& v : list) out.push_back((v.m_strUnitsubset + L"/" + v.m_strName).Str());
    return out;
}

// Turns each range into text such as "Sub=5". %g keeps six significant digits, so ranges that
// differ only beyond that count as equal here, unlike the floats that are compared directly.
std::vector<std::wstring> Ranges(const std::vector<CViewRange>& list) {
    std::vector<std::wstring> out;
    for (const auto& v : list) out.push_back(FormatString(L"%s=%g", v.m_strTag, static_cast<double>(v.m_fRange)).Str());
    return out;
}

// Every record and value that both forms carry.
void ExpectSameRecords(const CUnitset& a, const CUnitset& b) {
    // Header values first. These use EXPECT, so one difference does not hide the others.
    EXPECT_EQ(a.GetTitle(), b.GetTitle());
    EXPECT_EQ(a.GetAuthor(), b.GetAuthor());
    EXPECT_EQ(a.GetVersion(), b.GetVersion());
    EXPECT_EQ(a.GetFileUID(), b.GetFileUID());
    EXPECT_EQ(a.GetDescription(), b.GetDescription());
    EXPECT_EQ(a.GetTerrainSummary(), b.GetTerrainSummary());
    EXPECT_EQ(a.GetUnitsubsetNames(), b.GetUnitsubsetNames());
    EXPECT_EQ(Names(a.GetFreeTechnologies()), Names(b.GetFreeTechnologies()));
    EXPECT_EQ(Names(a.GetFreeUnits()), Names(b.GetFreeUnits()));
    EXPECT_EQ(Names(a.GetFreeLandlockedUnits()), Names(b.GetFreeLandlockedUnits()));
    EXPECT_EQ(Names(a.GetInitiallyBuildableUnits()), Names(b.GetInitiallyBuildableUnits()));
    EXPECT_EQ(Names(a.GetInitiallyBuildableBuildings()), Names(b.GetInitiallyBuildableBuildings()));
    // Sizes are asserted before each loop because the loop indexes both lists by the length of the
    // first. A failed ASSERT leaves this helper only: the calling test goes on, and the lists
    // further down stay unchecked.
    ASSERT_EQ(a.GetStartingResources().size(), b.GetStartingResources().size());
    for (size_t i = 0; i < a.GetStartingResources().size(); ++i) {
        EXPECT_EQ(a.GetStartingResources()[i].m_strName, b.GetStartingResources()[i].m_strName);
        EXPECT_EQ(a.GetStartingResources()[i].m_iValue, b.GetStartingResources()[i].m_iValue);
    }
    // Types are paired by position, and their ids must agree too. The template comparisons below
    // rely on that, since equal type ids mean the same type only if both sets number their types
    // alike.
    ASSERT_EQ(a.GetCombatUnitTypes().size(), b.GetCombatUnitTypes().size());
    for (size_t i = 0; i < a.GetCombatUnitTypes().size(); ++i) {
        const CCombatUnitType& x = *a.GetCombatUnitTypes()[i];
        const CCombatUnitType& y = *b.GetCombatUnitTypes()[i];
        EXPECT_EQ(x.GetName(), y.GetName());
        EXPECT_EQ(x.GetId(), y.GetId());
        EXPECT_EQ(x.GetFort(), y.GetFort());
        // Text sets keep 0 for "itself", binary sets the own id: both mean the type itself.
        EXPECT_EQ(x.GetLandedOrDockedId() ? x.GetLandedOrDockedId() : x.GetId(),
                  y.GetLandedOrDockedId() ? y.GetLandedOrDockedId() : y.GetId());
    }
    ASSERT_EQ(a.GetMovementUnitTypes().size(), b.GetMovementUnitTypes().size());
    for (size_t i = 0; i < a.GetMovementUnitTypes().size(); ++i) {
        EXPECT_EQ(a.GetMovementUnitTypes()[i]->GetName(), b.GetMovementUnitTypes()[i]->GetName());
        EXPECT_EQ(a.GetMovementUnitTypes()[i]->GetId(), b.GetMovementUnitTypes()[i]->GetId());
        EXPECT_EQ(a.GetMovementUnitTypes()[i]->GetMovementType(), b.GetMovementUnitTypes()[i]->GetMovementType());
    }
    ASSERT_EQ(a.GetUnitCategories().size(), b.GetUnitCategories().size());
    for (size_t i = 0; i < a.GetUnitCategories().size(); ++i) {
        EXPECT_EQ(a.GetUnitCategories()[i]->m_strName, b.GetUnitCategories()[i]->m_strName);
        EXPECT_EQ(a.GetUnitCategories()[i]->m_bFieldOrder, b.GetUnitCategories()[i]->m_bFieldOrder);
    }
    // Floats are compared for exact equality, so the number parsed from the text must be the very
    // float that the binary form holds.
    EXPECT_EQ(a.GetCityViewRange(), b.GetCityViewRange());
    EXPECT_EQ(a.GetCityOilConsumption(), b.GetCityOilConsumption());
    EXPECT_EQ(a.GetCityFoodConsumption(), b.GetCityFoodConsumption());
    EXPECT_EQ(a.GetResourceViewRange(), b.GetResourceViewRange());
    EXPECT_EQ(a.GetAirfieldViewRange(), b.GetAirfieldViewRange());
    // Looks at one good; the complete cost list is compared in ExpectSameRecordDetails.
    EXPECT_EQ(a.GetAirfieldCost(L"Money"), b.GetAirfieldCost(L"Money"));
    EXPECT_EQ(Ranges(a.GetCityViewRanges()), Ranges(b.GetCityViewRanges()));
    EXPECT_EQ(Ranges(a.GetResourceViewRanges()), Ranges(b.GetResourceViewRanges()));
    EXPECT_EQ(Ranges(a.GetAirfieldViewRanges()), Ranges(b.GetAirfieldViewRanges()));
    EXPECT_EQ(Ranges(a.GetUnitDefaultViewRanges()), Ranges(b.GetUnitDefaultViewRanges()));

    // Covers identity, numbering and the values worked out after reading. The remaining template
    // fields are left to ExpectSameTemplate.
    ASSERT_EQ(a.GetUnitTemplates().size(), b.GetUnitTemplates().size());
    for (size_t i = 0; i < a.GetUnitTemplates().size(); ++i) {
        const CUnitTemplate& x = *a.GetUnitTemplates()[i];
        const CUnitTemplate& y = *b.GetUnitTemplates()[i];
        // Adds the template's name to failures in this pass of the loop, which would otherwise
        // show two bare values and no hint of which record they belong to.
        SCOPED_TRACE(x.GetInternalName().Str());
        EXPECT_EQ(x.GetInternalName(), y.GetInternalName());
        EXPECT_EQ(x.GetExternalName(), y.GetExternalName());
        EXPECT_EQ(x.m_iIndex, y.m_iIndex);
        EXPECT_EQ(x.m_iListNumber, y.m_iListNumber);
        EXPECT_EQ(x.GetCombatTypeId(), y.GetCombatTypeId());
        EXPECT_EQ(x.GetMovementTypeId(), y.GetMovementTypeId());
        EXPECT_EQ(x.m_iProductionCost, y.m_iProductionCost);
        EXPECT_EQ(x.m_iMaxHP, y.m_iMaxHP);
        // Compares how many attacks there are, not what they hold; ExpectSameAttack does the
        // latter. The upgrade count two lines down works the same way.
        EXPECT_EQ(x.GetAttacks().size(), y.GetAttacks().size());
        EXPECT_EQ(x.GetLinkedTemplateName(), y.GetLinkedTemplateName());
        EXPECT_EQ(x.GetUnitsubsetUpgrades().size(), y.GetUnitsubsetUpgrades().size());
        // This value and the hard-to-spot mark depend on other templates' ranges as well, so a
        // difference here can come from another record than the one named in the trace.
        EXPECT_EQ(x.m_fMeanSpotRange, y.m_fMeanSpotRange);
        EXPECT_EQ(x.m_bHardToSpot, y.m_bHardToSpot);
        // Each template needs a build option of its own; asserting it first keeps the id
        // comparison from dereferencing null.
        ASSERT_NE(x.GetBuildOption(), nullptr);
        ASSERT_NE(y.GetBuildOption(), nullptr);
        EXPECT_EQ(x.GetBuildOption()->GetId(), y.GetBuildOption()->GetId());
    }
    ASSERT_EQ(a.GetBuildings().size(), b.GetBuildings().size());
    for (size_t i = 0; i < a.GetBuildings().size(); ++i) {
        EXPECT_EQ(a.GetBuildings()[i]->m_strInternalName, b.GetBuildings()[i]->m_strInternalName);
        EXPECT_EQ(a.GetBuildings()[i]->m_strExternalName, b.GetBuildings()[i]->m_strExternalName);
        EXPECT_EQ(a.GetBuildings()[i]->GetTotalCost(), b.GetBuildings()[i]->GetTotalCost());
        EXPECT_EQ(Ranges(a.GetBuildings()[i]->m_viewRanges), Ranges(b.GetBuildings()[i]->m_viewRanges));
    }
    // Name, id and kind must agree at the same position, which also shows that both readers create
    // the options in the same order: ids are handed out as the options are made.
    ASSERT_EQ(a.GetBuildOptions().size(), b.GetBuildOptions().size());
    for (size_t i = 0; i < a.GetBuildOptions().size(); ++i) {
        EXPECT_EQ(a.GetBuildOptions()[i]->GetName(), b.GetBuildOptions()[i]->GetName());
        EXPECT_EQ(a.GetBuildOptions()[i]->GetId(), b.GetBuildOptions()[i]->GetId());
        EXPECT_EQ(a.GetBuildOptions()[i]->GetKind(), b.GetBuildOptions()[i]->GetKind());
    }
    EXPECT_EQ(a.GetMilitia(), b.GetMilitia());
    ASSERT_EQ(a.GetTechnologies().size(), b.GetTechnologies().size());
    for (size_t i = 0; i < a.GetTechnologies().size(); ++i) {
        EXPECT_EQ(a.GetTechnologies()[i]->GetName(), b.GetTechnologies()[i]->GetName());
        EXPECT_EQ(a.GetTechnologies()[i]->GetTotalCost(), b.GetTechnologies()[i]->GetTotalCost());
        // The units a technology enables are compared here, its other lists in
        // ExpectSameTechnology.
        EXPECT_EQ(a.GetTechnologies()[i]->m_EnableUnits, b.GetTechnologies()[i]->m_EnableUnits);
    }
    ASSERT_EQ(a.GetTechTreeNodes().size(), b.GetTechTreeNodes().size());
    for (size_t i = 0; i < a.GetTechTreeNodes().size(); ++i) {
        EXPECT_EQ(a.GetTechTreeNodes()[i]->m_strName, b.GetTechTreeNodes()[i]->m_strName);
        EXPECT_EQ(a.GetTechTreeNodes()[i]->m_iLeafCount, b.GetTechTreeNodes()[i]->m_iLeafCount);
        // The parents are objects of two different sets, so their addresses can't be equal. What
        // is compared is whether both nodes are roots or both have a parent.
        EXPECT_EQ(a.GetTechTreeNodes()[i]->m_pParent == nullptr, b.GetTechTreeNodes()[i]->m_pParent == nullptr);
    }
    ASSERT_EQ(a.GetAnalysisSets().size(), b.GetAnalysisSets().size());
    for (size_t i = 0; i < a.GetAnalysisSets().size(); ++i) {
        EXPECT_EQ(a.GetAnalysisSets()[i]->m_strName, b.GetAnalysisSets()[i]->m_strName);
        EXPECT_EQ(a.GetAnalysisSets()[i]->m_names, b.GetAnalysisSets()[i]->m_names);
    }
}

// Copies the multipliers into a vector, so that a whole terrain table compares in one check and a
// failure prints both tables.
std::vector<float> Values(const CTerrainMultipliers& m) {
    std::vector<float> out;
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) out.push_back(m.Get(i));
    return out;
}

// Puts the sign in front of the names: a positive filter for Red and Blue becomes {"+", "Red",
// "Blue"}. Two filters with the same names but opposite meaning therefore differ, and so do equal
// names in another order.
std::vector<std::wstring> Filter(const CUnitsubsetFilter& f) {
    std::vector<std::wstring> out{f.m_bPos ? L"+" : L"-"};
    for (const CString& n : f.m_names) out.push_back(n.Str());
    return out;
}

// Gives entries such as "Money=50". Order counts, and amounts are rounded to six significant
// digits by %g.
std::vector<std::wstring> Amounts(const std::vector<std::pair<CString, float>>& list) {
    std::vector<std::wstring> out;
    for (const auto& [good, amount] : list) out.push_back(FormatString(L"%s=%g", good, static_cast<double>(amount)).Str());
    return out;
}

// Does the same for the list type that has named fields instead of pairs. The text has the same
// shape, so call sites need not care which type a getter returns.
std::vector<std::wstring> Amounts(const CStringAndFloatList& list) {
    std::vector<std::wstring> out;
    for (const auto& v : list) out.push_back(FormatString(L"%s=%g", v.m_strName, static_cast<double>(v.m_fValue)).Str());
    return out;
}

// Serves both for the entries of a template's attack list and for the separate attack it keeps
// outside that list. The target is compared by combat type id, which is meaningful once the types
// themselves have been found equal.
void ExpectSameAttack(const CAttackVs& x, const CAttackVs& y) {
    EXPECT_EQ(x.GetTargetTypeId(), y.GetTargetTypeId());
    EXPECT_EQ(x.m_strAnimation, y.m_strAnimation);
    EXPECT_EQ(x.m_fToHit, y.m_fToHit);
    EXPECT_EQ(x.m_bAlwaysHits, y.m_bAlwaysHits);
    EXPECT_EQ(x.m_iDamage, y.m_iDamage);
    EXPECT_EQ(x.m_iEDamage, y.m_iEDamage);
    EXPECT_EQ(x.m_iEDamageP, y.m_iEDamageP);
    EXPECT_EQ(x.m_bSRange, y.m_bSRange);
    EXPECT_EQ(x.m_fRange, y.m_fRange);
    EXPECT_EQ(x.m_fRateOfFire, y.m_fRateOfFire);
    EXPECT_EQ(x.m_iP, y.m_iP);
}

// Takes up what ExpectSameRecords leaves out of a template, so the two belong together: name, type
// ids, hit points and production cost are not checked here.
void ExpectSameTemplate(const CUnitTemplate& x, const CUnitTemplate& y) {
    SCOPED_TRACE(x.GetInternalName().Str());
    EXPECT_EQ(x.GetImageBase(), y.GetImageBase());
    EXPECT_EQ(x.GetUnitCategory(), y.GetUnitCategory());
    EXPECT_EQ(x.m_strNotesText, y.m_strNotesText);
    EXPECT_EQ(x.m_iSpecialSymbol, y.m_iSpecialSymbol);
    EXPECT_EQ(Filter(x.GetUnitsubsetFilter()), Filter(y.GetUnitsubsetFilter()));
    EXPECT_EQ(x.m_fView, y.m_fView);
    EXPECT_EQ(Ranges(x.GetSpecialViewRanges()), Ranges(y.GetSpecialViewRanges()));
    EXPECT_EQ(x.m_fRadarRange, y.m_fRadarRange);
    // Tags are compared with their condition flag and in order. The assert ends this template's
    // comparison early if the counts differ, so fields further down go unchecked in that case.
    ASSERT_EQ(x.GetMyTags().size(), y.GetMyTags().size());
    for (size_t i = 0; i < x.GetMyTags().size(); ++i) {
        EXPECT_EQ(x.GetMyTags()[i].m_strTag, y.GetMyTags()[i].m_strTag);
        EXPECT_EQ(x.GetMyTags()[i].m_bCondition, y.GetMyTags()[i].m_bCondition);
    }
    EXPECT_EQ(x.GetPreReqs(), y.GetPreReqs());
    EXPECT_EQ(x.m_fIronCost, y.m_fIronCost);
    EXPECT_EQ(Amounts(x.GetConsumptionList()), Amounts(y.GetConsumptionList()));
    EXPECT_EQ(Amounts(x.GetActiveConsumptionList()), Amounts(y.GetActiveConsumptionList()));
    // Compares the rate factor alone; the multipliers per terrain belong to the movement types and
    // are compared there.
    EXPECT_EQ(x.GetMovementRates().GetRateFactor(), y.GetMovementRates().GetRateFactor());
    EXPECT_EQ(x.m_bHasMovementLimit, y.m_bHasMovementLimit);
    EXPECT_EQ(x.m_fMovementLimit, y.m_fMovementLimit);
    EXPECT_EQ(x.m_bLaunchesIntoSpace, y.m_bLaunchesIntoSpace);
    EXPECT_EQ(x.m_fSpaceLaunchDistance, y.m_fSpaceLaunchDistance);
    EXPECT_EQ(x.m_fSpaceLifespan, y.m_fSpaceLifespan);
    EXPECT_EQ(x.m_bIsABallisticMissile, y.m_bIsABallisticMissile);
    EXPECT_EQ(x.m_bUnitCanLandAfterLaunch, y.m_bUnitCanLandAfterLaunch);
    EXPECT_EQ(x.m_bUnitMovementCanInvolveWaypoints, y.m_bUnitMovementCanInvolveWaypoints);
    EXPECT_EQ(x.m_iMySizeInContainer, y.m_iMySizeInContainer);
    EXPECT_EQ(x.m_iNumberOfUnits, y.m_iNumberOfUnits);
    EXPECT_EQ(x.m_bDropoffGroundUnitsAnywhere, y.m_bDropoffGroundUnitsAnywhere);
    EXPECT_EQ(x.m_bPickupGroundUnitsAnywhere, y.m_bPickupGroundUnitsAnywhere);
    EXPECT_EQ(x.m_bCanLaunchAirUnits, y.m_bCanLaunchAirUnits);
    EXPECT_EQ(x.m_bIsLandingPadForAirUnits, y.m_bIsLandingPadForAirUnits);
    EXPECT_EQ(x.GetCanContainTags(), y.GetCanContainTags());
    EXPECT_EQ(x.m_bCombatUnit, y.m_bCombatUnit);
    EXPECT_EQ(x.m_bCanAttack, y.m_bCanAttack);
    EXPECT_EQ(x.m_bAutomaticallyRearmEveryTurn, y.m_bAutomaticallyRearmEveryTurn);
    EXPECT_EQ(x.m_bCanCaptureCities, y.m_bCanCaptureCities);
    EXPECT_EQ(x.m_bCanCaptureResources, y.m_bCanCaptureResources);
    EXPECT_EQ(x.m_bCanCaptureAirfields, y.m_bCanCaptureAirfields);
    EXPECT_EQ(x.m_bCanDamageAirfields, y.m_bCanDamageAirfields);
    EXPECT_EQ(x.m_bCanDestroyAirfields, y.m_bCanDestroyAirfields);
    EXPECT_EQ(x.m_bSelfDestructsOnAttack, y.m_bSelfDestructsOnAttack);
    EXPECT_EQ(x.m_fSelfDestructBlastRadius, y.m_fSelfDestructBlastRadius);
    EXPECT_EQ(x.m_iSubTargeting, y.m_iSubTargeting);
    EXPECT_EQ(x.m_bTracksTarget, y.m_bTracksTarget);
    EXPECT_EQ(x.m_fPopulationToHit, y.m_fPopulationToHit);
    EXPECT_EQ(x.m_fPopulationDeaths, y.m_fPopulationDeaths);
    EXPECT_EQ(x.GetRefugeesPerHit(), y.GetRefugeesPerHit());
    EXPECT_EQ(x.m_fBuildingsToHit, y.m_fBuildingsToHit);
    EXPECT_EQ(x.m_iDestroyBuildingsDamage, y.m_iDestroyBuildingsDamage);
    EXPECT_EQ(x.m_fDamageToItemsInProductionToHit01, y.m_fDamageToItemsInProductionToHit01);
    EXPECT_EQ(x.m_iDamageToItemsInProductionDamage, y.m_iDamageToItemsInProductionDamage);
    ASSERT_EQ(x.GetCombatAnimationDescs().size(), y.GetCombatAnimationDescs().size());
    for (size_t i = 0; i < x.GetCombatAnimationDescs().size(); ++i) {
        // The lists hold pointers, so the elements are dereferenced: comparing the pointers would
        // compare addresses in two different sets.
        const auto& a = *x.GetCombatAnimationDescs()[i];
        const auto& b = *y.GetCombatAnimationDescs()[i];
        EXPECT_EQ(a.m_strName, b.m_strName);
        EXPECT_EQ(a.GetPauses(), b.GetPauses());
        EXPECT_EQ(a.m_strAnimationKeyword, b.m_strAnimationKeyword);
        EXPECT_EQ(a.m_strIntermediateKeyword, b.m_strIntermediateKeyword);
        EXPECT_EQ(a.m_strTargetAnimation, b.m_strTargetAnimation);
    }
    // This attack is kept apart from the list below, so the loop over GetAttacks() does not reach
    // it.
    ExpectSameAttack(x.GetCitResFortAttack(), y.GetCitResFortAttack());
    ASSERT_EQ(x.GetAttacks().size(), y.GetAttacks().size());
    for (size_t i = 0; i < x.GetAttacks().size(); ++i) ExpectSameAttack(*x.GetAttacks()[i], *y.GetAttacks()[i]);
    EXPECT_EQ(x.m_bCanEntrench, y.m_bCanEntrench);
    // The binary form carries the times only with their flags.
    if (x.m_bCanEntrench) {
        EXPECT_EQ(x.m_fTimeToEntrench, y.m_fTimeToEntrench);
    }
    EXPECT_EQ(x.m_fDefenseBase, y.m_fDefenseBase);
    EXPECT_EQ(x.m_fDefenseLOD, y.m_fDefenseLOD);
    EXPECT_EQ(x.m_bCanBuildAirfields, y.m_bCanBuildAirfields);
    // The flag of one side is enough as the guard, because the line above has already reported any
    // difference between the two flags.
    if (x.m_bCanBuildAirfields) {
        EXPECT_EQ(x.m_fTimeToBuildAirfield, y.m_fTimeToBuildAirfield);
    }
    EXPECT_EQ(x.m_fAirUnitRepairRate, y.m_fAirUnitRepairRate);
    EXPECT_EQ(x.m_fSeaUnitRepairRate, y.m_fSeaUnitRepairRate);
    EXPECT_EQ(x.m_fLandUnitRepairRate, y.m_fLandUnitRepairRate);
    EXPECT_EQ(x.m_fCargoCapacity, y.m_fCargoCapacity);
    EXPECT_EQ(x.m_bFreighter, y.m_bFreighter);
    // ExpectSameRecords compared the number of upgrades; here the pairs of unitsubset and target
    // are compared in order.
    ASSERT_EQ(x.GetUnitsubsetUpgrades().size(), y.GetUnitsubsetUpgrades().size());
    for (size_t i = 0; i < x.GetUnitsubsetUpgrades().size(); ++i) {
        EXPECT_EQ(x.GetUnitsubsetUpgrades()[i].m_strUnitsubset, y.GetUnitsubsetUpgrades()[i].m_strUnitsubset);
        EXPECT_EQ(x.GetUnitsubsetUpgrades()[i].m_strTo, y.GetUnitsubsetUpgrades()[i].m_strTo);
    }
}

// Completes the building checks of ExpectSameRecords, which cover names, total cost and tagged
// view ranges. m_iProductionCost is the building's own figure and is compared apart from the goods
// in m_costs.
void ExpectSameBuilding(const CBuildingDescription& x, const CBuildingDescription& y) {
    SCOPED_TRACE(x.m_strInternalName.Str());
    EXPECT_EQ(x.m_strShortSummary, y.m_strShortSummary);
    EXPECT_EQ(Filter(x.m_AllowUnitsubset), Filter(y.m_AllowUnitsubset));
    EXPECT_EQ(x.m_iProductionCost, y.m_iProductionCost);
    EXPECT_EQ(Amounts(x.m_costs), Amounts(y.m_costs));
    EXPECT_EQ(Amounts(x.m_perTurn), Amounts(y.m_perTurn));
    EXPECT_EQ(x.m_iPositionX, y.m_iPositionX);
    EXPECT_EQ(x.m_iPositionY, y.m_iPositionY);
    EXPECT_EQ(x.m_fMinPop, y.m_fMinPop);
    EXPECT_EQ(x.m_iMaxCopies, y.m_iMaxCopies);
    EXPECT_EQ(x.m_iMaxPerNation, y.m_iMaxPerNation);
    EXPECT_EQ(x.m_strUpgradeSeries, y.m_strUpgradeSeries);
    EXPECT_EQ(x.m_iSeriesLevel, y.m_iSeriesLevel);
    // Twelve rates go into one comparison. A failure shows the position instead of the field name,
    // so this list is the key to it: the fourth value, for instance, is m_fProductionBonus.
    const std::vector<float> a = {x.m_fRepairGroundUnitRate, x.m_fRepairAircraftRate, x.m_fRepairSeaUnitRate,
                                  x.m_fProductionBonus, x.m_fProductionBonusTimesPopulation,
                                  x.m_fGroundUnitProductionBonusXPopulation, x.m_fSeaUnitProductionBonusXPopulation,
                                  x.m_fAirUnitProductionBonusXPopulation, x.m_fLandFoodProductionUptoDouble,
                                  x.m_fFoodProvidedToUnitsInCity, x.m_fOilProductionUptoDouble,
                                  x.m_fCityOilConsumptionReduction};
    // Must keep the order of the list above exactly. A field added or moved in one list only would
    // compare unrelated values.
    const std::vector<float> b = {y.m_fRepairGroundUnitRate, y.m_fRepairAircraftRate, y.m_fRepairSeaUnitRate,
                                  y.m_fProductionBonus, y.m_fProductionBonusTimesPopulation,
                                  y.m_fGroundUnitProductionBonusXPopulation, y.m_fSeaUnitProductionBonusXPopulation,
                                  y.m_fAirUnitProductionBonusXPopulation, y.m_fLandFoodProductionUptoDouble,
                                  y.m_fFoodProvidedToUnitsInCity, y.m_fOilProductionUptoDouble,
                                  y.m_fCityOilConsumptionReduction};
    EXPECT_EQ(a, b);
    EXPECT_EQ(x.m_fViewDefault, y.m_fViewDefault);
    EXPECT_EQ(x.m_fRadarRange, y.m_fRadarRange);
    EXPECT_EQ(x.m_strImagePath, y.m_strImagePath);
    EXPECT_EQ(x.m_strWhiteImagePath, y.m_strWhiteImagePath);
    EXPECT_EQ(x.m_strDescription, y.m_strDescription);
    EXPECT_EQ(x.m_bMustBeAdjacentToWater, y.m_bMustBeAdjacentToWater);
}

// m_iCost is the technology's own cost, while the total and the enabled units are compared in
// ExpectSameRecords. The name lists are compared in order, without sorting.
void ExpectSameTechnology(const CTechnologyDesc& x, const CTechnologyDesc& y) {
    SCOPED_TRACE(x.GetName().Str());
    EXPECT_EQ(x.GetDisplayName(), y.GetDisplayName());
    EXPECT_EQ(x.m_iCost, y.m_iCost);
    EXPECT_EQ(x.m_bBasicResearch, y.m_bBasicResearch);
    EXPECT_EQ(x.m_fNationalLandFoodMultiplier, y.m_fNationalLandFoodMultiplier);
    EXPECT_EQ(x.m_fNationalSeaFoodMultiplier, y.m_fNationalSeaFoodMultiplier);
    EXPECT_EQ(Filter(x.m_AllowUnitsubset), Filter(y.m_AllowUnitsubset));
    EXPECT_EQ(x.m_EnableBuildings, y.m_EnableBuildings);
    EXPECT_EQ(x.m_DisableUnits, y.m_DisableUnits);
    EXPECT_EQ(x.m_EnableAirfieldImprovements, y.m_EnableAirfieldImprovements);
    EXPECT_EQ(x.m_PrereqTech, y.m_PrereqTech);
}

// The values that ExpectSameRecords leaves out: the forms of one set must agree
// on them too (a small set's binary form carries made-up values for some).
void ExpectSameRecordDetails(const CUnitset& a, const CUnitset& b) {
    EXPECT_EQ(a.GetUnitSummary(), b.GetUnitSummary());
    EXPECT_EQ(a.GetTechSummary(), b.GetTechSummary());
    EXPECT_EQ(a.GetBuildingSummary(), b.GetBuildingSummary());
    // An example of why these checks stand apart: the small set's binary form carries 0.6 by
    // default, while a text set has 0.5. The two agree only when the extras were taken from the
    // loaded set.
    EXPECT_EQ(a.GetProportionValue(), b.GetProportionValue());
    EXPECT_EQ(a.GetCityGroundRepairRate(), b.GetCityGroundRepairRate());
    EXPECT_EQ(a.GetCitySeaRepairRate(), b.GetCitySeaRepairRate());
    EXPECT_EQ(a.GetCityAirRepairRate(), b.GetCityAirRepairRate());
    EXPECT_EQ(Amounts(a.GetAirfieldCosts()), Amounts(b.GetAirfieldCosts()));
    EXPECT_EQ(Amounts(a.GetAirfieldAmountsPerTurn()), Amounts(b.GetAirfieldAmountsPerTurn()));
    // There are four experience levels, numbered from 0 to 3, the same four that the arrays in
    // BinaryExtras hold.
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(a.GetExperienceThreshold(level), b.GetExperienceThreshold(level));
        EXPECT_EQ(a.GetExperienceMultiplierByLevel(level), b.GetExperienceMultiplierByLevel(level));
        EXPECT_EQ(a.GetExperienceLevelName(level), b.GetExperienceLevelName(level));
    }
    // The sizes are asserted again because a failed assert in ExpectSameRecords does not stop the
    // test, so this helper can't count on equal lengths.
    ASSERT_EQ(a.GetCombatUnitTypes().size(), b.GetCombatUnitTypes().size());
    for (size_t i = 0; i < a.GetCombatUnitTypes().size(); ++i) {
        const CCombatUnitType& x = *a.GetCombatUnitTypes()[i];
        const CCombatUnitType& y = *b.GetCombatUnitTypes()[i];
        SCOPED_TRACE(x.GetName().Str());
        EXPECT_EQ(x.GetColorName(), y.GetColorName());
        EXPECT_EQ(x.IsBlock(), y.IsBlock());
        EXPECT_EQ(x.GetDrawOrder(), y.GetDrawOrder());
        EXPECT_EQ(x.GetEntrenched(), y.GetEntrenched());
        // The multiplier tables are flattened by Values, so one differing terrain shows up with
        // the complete table of both sides.
        EXPECT_EQ(Values(x.GetDefenseMult()), Values(y.GetDefenseMult()));
    }
    ASSERT_EQ(a.GetMovementUnitTypes().size(), b.GetMovementUnitTypes().size());
    for (size_t i = 0; i < a.GetMovementUnitTypes().size(); ++i) {
        const CMovementUnitType& x = *a.GetMovementUnitTypes()[i];
        const CMovementUnitType& y = *b.GetMovementUnitTypes()[i];
        SCOPED_TRACE(x.GetName().Str());
        EXPECT_EQ(Values(x.GetMovementRateMult()), Values(y.GetMovementRateMult()));
        EXPECT_EQ(Values(x.GetMaintenenceCostMult()), Values(y.GetMaintenenceCostMult()));
    }
    ASSERT_EQ(a.GetUnitTemplates().size(), b.GetUnitTemplates().size());
    for (size_t i = 0; i < a.GetUnitTemplates().size(); ++i) ExpectSameTemplate(*a.GetUnitTemplates()[i], *b.GetUnitTemplates()[i]);
    ASSERT_EQ(a.GetBuildings().size(), b.GetBuildings().size());
    for (size_t i = 0; i < a.GetBuildings().size(); ++i) ExpectSameBuilding(*a.GetBuildings()[i], *b.GetBuildings()[i]);
    ASSERT_EQ(a.GetTechnologies().size(), b.GetTechnologies().size());
    for (size_t i = 0; i < a.GetTechnologies().size(); ++i)
        ExpectSameTechnology(*a.GetTechnologies()[i], *b.GetTechnologies()[i]);
    ASSERT_EQ(a.GetTechTreeNodes().size(), b.GetTechTreeNodes().size());
    for (size_t i = 0; i < a.GetTechTreeNodes().size(); ++i) {
        // Children are pointers into their own set, so their names are collected and compared.
        // Together with the parent check in ExpectSameRecords this covers the shape of the tree,
        // the order of children included.
        std::vector<CString> x, y;
        for (const CTechTreeNode* c : a.GetTechTreeNodes()[i]->m_children) x.push_back(c->m_strName);
        for (const CTechTreeNode* c : b.GetTechTreeNodes()[i]->m_children) y.push_back(c->m_strName);
        EXPECT_EQ(x, y) << a.GetTechTreeNodes()[i]->m_strName.Str();
    }
}

// ---- The default rules set ---------------------------------------------------

TEST(UnitsetLoadTest, DefaultUnitsetLoadsAndAnswersForEveryRecord) {
    CUnitset set;
    // Asserted because everything below reads the loaded records; the loader's own reason is
    // printed with the failure.
    ASSERT_TRUE(set.Load(DefaultUnitsetPath())) << set.GetLoadError().Str();
    EXPECT_TRUE(set.GetLoadError().IsEmpty());
    EXPECT_EQ(set.GetFileName(), kDefaultName);
    EXPECT_EQ(set.GetTitle(), CString(L"Official 1900-2030"));
    EXPECT_EQ(set.GetAuthor(), CString(L"Pellwick"));
    EXPECT_TRUE(set.GetVersion().IsEmpty());

    // The names as the file lists them, read without the loader.
    CBCXMLDocument doc;
    doc.Parse(ReadAnsiTextFile(DefaultUnitsetPath()));
    // The document's root is a container with Unitset below it, hence the path of two steps.
    // Units, Buildings and Technology are then children of Body.
    const CBCXMLItem* body = doc.GetRoot().FindByPath("Unitset", "Body");
    ASSERT_NE(body, nullptr);
    const auto units = ValuesOf(body->FindChild("Units"), "Unit", "InternalName");
    const auto buildings = ValuesOf(body->FindChild("Buildings"), "Building", "InternalName");
    const auto techs = ValuesOf(body->FindChild("Technology"), "TechDesc", "Name");
    // An empty list would let the loops below pass without checking anything, for instance if a
    // section tag changed its name in the file.
    ASSERT_FALSE(units.empty());
    ASSERT_FALSE(buildings.empty());
    ASSERT_FALSE(techs.empty());
    // The counts complement the lookups below: the lookups show that no listed name was lost, the
    // counts that no record was added or doubled.
    EXPECT_EQ(set.GetUnitTemplates().size(), units.size());
    EXPECT_EQ(set.GetBuildings().size(), buildings.size());
    EXPECT_EQ(set.GetTechnologies().size(), techs.size());

    for (const std::string& name : units) {
        const CUnitTemplate* t = set.FindUnitTemplate(CString(name));
        ASSERT_NE(t, nullptr) << name;
        // Compares pointers: the option found by name and the one the template refers to must be
        // the same object, not just equal ones.
        EXPECT_EQ(set.FindBuildOption(CString(name)), t->GetBuildOption()) << name;
        EXPECT_NE(set.FindCombatUnitTypeById(t->GetCombatTypeId()), nullptr) << name;
        EXPECT_NE(set.FindMovementUnitTypeById(t->GetMovementTypeId()), nullptr) << name;
        EXPECT_FALSE(set.GetUnitTemplateExternalName(CString(name)).IsEmpty()) << name;
    }
    for (const std::string& name : buildings) {
        ASSERT_NE(set.FindBuilding(CString(name)), nullptr) << name;
        EXPECT_NE(set.FindBuildOption(CString(name)), nullptr) << name;
    }
    for (const std::string& name : techs) {
        // Technologies and tree nodes are separate records joined by name, so each listed
        // technology must be found in both places.
        EXPECT_NE(set.FindTechnology(CString(name)), nullptr) << name;
        EXPECT_NE(set.FindTechTreeNode(CString(name)), nullptr) << name;
    }
    // Everything the set names elsewhere resolves too.
    for (const CString& name : set.GetMilitia()) EXPECT_NE(set.FindUnitTemplate(name), nullptr) << name.Str();
    // The three lists name units, so they can share one loop; the buildings have a loop of their
    // own because they resolve through another lookup.
    for (const auto* list : {&set.GetFreeUnits(), &set.GetFreeLandlockedUnits(), &set.GetInitiallyBuildableUnits()})
        for (const CUnitsubsetValue& v : *list) EXPECT_NE(set.FindUnitTemplate(v.m_strName), nullptr) << v.m_strName.Str();
    for (const CUnitsubsetValue& v : set.GetInitiallyBuildableBuildings())
        EXPECT_NE(set.FindBuilding(v.m_strName), nullptr) << v.m_strName.Str();
    for (const auto& tech : set.GetTechnologies()) {
        for (const CString& u : tech->m_EnableUnits) EXPECT_NE(set.FindUnitTemplate(u), nullptr) << u.Str();
        // The total must cover at least the technology's own cost.
        EXPECT_GE(tech->GetTotalCost(), tech->m_iCost);
    }
    for (const auto& analysis : set.GetAnalysisSets())
        for (const CString& u : analysis->m_names) EXPECT_NE(set.FindUnitTemplate(u), nullptr) << u.Str();
    for (const auto& t : set.GetUnitTemplates()) {
        // A template may have no category. An empty name refers to nothing, so it is left out
        // instead of being looked up.
        if (t->GetUnitCategory().IsEmpty()) continue;
        EXPECT_NE(set.FindUnitCategory(t->GetUnitCategory()), nullptr) << t->GetUnitCategory().Str();
    }

    // Money takes id 1 before any template is numbered, so the first template gets 2. The tests on
    // numbering below build on the same offset.
    EXPECT_EQ(set.FindBuildOption(CBuildOption::kMoneyName)->GetId(), 1);
    EXPECT_EQ(set.GetUnitTemplates()[0]->GetBuildOption()->GetId(), 2);
    // These are the amounts that apply when a file states none: 100 of each good and a proportion
    // of 0.5. The version test expects the same two values from binary files too old to carry
    // them.
    EXPECT_EQ(set.GetStartingResource(L"Standard", L"Oil"), 100);
    EXPECT_EQ(set.GetProportionValue(), 0.5f);
    EXPECT_FALSE(set.IsChecksumVerified());  // the file carries no integrity marker
}

TEST(UnitsetLoadTest, LoadingTwiceIntoOneObjectGivesTheSameRecords) {
    // One object is loaded once, the other twice. Lists that were appended to instead of replaced
    // would show up as different sizes in the comparison.
    CUnitset once, twice;
    ASSERT_TRUE(once.Load(DefaultUnitsetPath()));
    ASSERT_TRUE(twice.Load(DefaultUnitsetPath()));
    ASSERT_TRUE(twice.Load(DefaultUnitsetPath()));
    ExpectSameRecords(once, twice);
    // The id counter must start afresh with each load as well. If it ran on, the second load would
    // give out higher ids although the records looked the same.
    EXPECT_EQ(once.GetNextBuildOptionId(), twice.GetNextBuildOptionId());

    // A binary load after a text one keeps nothing of the text set.
    CUnitset small;
    // Loaded into a fresh object as the reference for the reused one, which switches from the text
    // form to the binary form.
    ASSERT_TRUE(LoadBinary(small, SmallUnitset()));
    ASSERT_TRUE(LoadBinary(twice, SmallUnitset()));
    ExpectSameRecords(small, twice);
    // Checks the lookup by name besides the lists: an index kept from the earlier load could still
    // answer for a unit that is no longer listed.
    EXPECT_EQ(twice.FindUnitTemplate(L"Rifle Infantry"), nullptr);
}

// ---- Both forms ----------------------------------------------------------------

TEST(UnitsetLoadTest, BinaryFormLoadsToTheRecordsOfTheTextForm) {
    qel::test::TempDir dir;
    // One description feeds both writers, so a difference between the loaded sets points to one of
    // the forms or its reader, not to the input.
    const UnitsetSetup desc = SmallUnitset();
    CUnitset text, binary;
    ASSERT_TRUE(LoadText(text, dir, UnitsetText(desc))) << text.GetLoadError().Str();
    ASSERT_TRUE(LoadBinary(binary, desc)) << binary.GetLoadError().Str();
    ExpectSameRecords(text, binary);

    // Only the text form knows where it came from.
    EXPECT_EQ(text.GetFileName(), CString(L"Small.Tester.1.unitset"));
    // The set's own name comes from its header, in either form.
    EXPECT_EQ(binary.GetFileName(), CString(L"Small.Tester.1.unitset"));
    // The set was read from a stream, so there is no path to report, although the header still
    // supplies the file name above.
    EXPECT_TRUE(binary.GetFullPath().IsEmpty());
    // A binary set counts as verified without any marker block, whereas a text set has to bring
    // one.
    EXPECT_TRUE(binary.IsChecksumVerified());
    // 0.6 is the default in BinaryExtras. The text reader has no such value to read, which is why
    // ExpectSameRecords does not compare it.
    EXPECT_EQ(binary.GetProportionValue(), 0.6f);
}

TEST(UnitsetLoadTest, DefaultUnitsetLoadsEquallyFromItsBinaryForm) {
    CUnitset text;
    ASSERT_TRUE(text.Load(DefaultUnitsetPath())) << text.GetLoadError().Str();
    UnitsetSetup desc;
    BinaryExtras extras;
    // Goes full circle: text file to records, records to description, description to binary bytes,
    // and those back to records. A value that DescribeUnitset or the writer drops therefore shows
    // up as a difference further down.
    DescribeUnitset(text, desc, extras);
    CByteStream stream;
    WriteUnitsetBinary(stream, desc, extras);

    qel::test::TempDir dir;
    // The name on disk does not fit the set's header, and the load is still expected to succeed:
    // the match between name and header that Load demands is not demanded here.
    const CString path = dir.File(L"Default.unitset.bin");
    ASSERT_TRUE(stream.SaveToFile(path));
    CUnitset binary;
    ASSERT_TRUE(binary.LoadBinary(path)) << binary.GetLoadError().Str();
    // The detailed comparison is possible here because the extras were filled from the loaded text
    // set, so no made-up values are involved.
    ExpectSameRecords(text, binary);
    ExpectSameRecordDetails(text, binary);

    // The names come from the text set in both passes, so the binary set must answer for the same
    // names. Equal lists alone would not show that its lookups were built.
    for (const CUnitset* set : {&text, &binary}) {
        for (const auto& t : text.GetUnitTemplates()) {
            const CUnitTemplate* found = set->FindUnitTemplate(t->GetInternalName());
            ASSERT_NE(found, nullptr) << t->GetInternalName().Str();
            // Both pointers come from the set being asked, so this compares objects within one
            // set, not across the two.
            EXPECT_EQ(set->FindBuildOption(t->GetInternalName()), found->GetBuildOption());
            EXPECT_NE(set->FindCombatUnitTypeById(found->GetCombatTypeId()), nullptr);
            EXPECT_NE(set->FindMovementUnitTypeById(found->GetMovementTypeId()), nullptr);
        }
        for (const auto& b : text.GetBuildings()) {
            EXPECT_NE(set->FindBuilding(b->m_strInternalName), nullptr) << b->m_strInternalName.Str();
            EXPECT_NE(set->FindBuildOption(b->m_strInternalName), nullptr) << b->m_strInternalName.Str();
        }
        for (const auto& t : text.GetTechnologies()) EXPECT_NE(set->FindTechnology(t->GetName()), nullptr);
        for (const auto& n : text.GetTechTreeNodes()) EXPECT_NE(set->FindTechTreeNode(n->m_strName), nullptr);
        for (const auto& c : text.GetCombatUnitTypes()) EXPECT_NE(set->FindCombatUnitType(c->GetName()), nullptr);
        for (const auto& c : text.GetUnitCategories()) EXPECT_NE(set->FindUnitCategory(c->m_strName), nullptr);
        for (const auto& a : text.GetAnalysisSets()) EXPECT_NE(set->FindAnalysisSet(a->m_strName), nullptr);
    }
}

// The tag-text form carries no airfield improvements, so an airfield of the
// shipped rules offers none; the binary form brings them and the list of those
// buildable from the start.
TEST(UnitsetLoadTest, AirfieldImprovementsComeOnlyWithTheBinaryForm) {
    CUnitset text;
    ASSERT_TRUE(text.Load(DefaultUnitsetPath())) << text.GetLoadError().Str();
    EXPECT_TRUE(text.GetAirfieldImprovements().empty());
    EXPECT_TRUE(text.GetInitiallyBuildableAirfieldImprovements().empty());

    UnitsetSetup desc;
    BinaryExtras extras;
    DescribeUnitset(text, desc, extras);
    // The name is left at the setup's default, which the lookups below expect to be "Hangar". The
    // fields set here are the ones read back after loading.
    buildtest::ImprovementSetup hangar;
    hangar.costs = {{L"Money", 10.0f}};
    hangar.perTurn = {{L"Oil", -0.5f}};
    // Index 1 is the aircraft rate; it is read back as m_fRepairAircraftRate below.
    hangar.repair[1] = 0.2f;
    hangar.description = L"Shelters aircraft";
    extras.improvements.push_back(hangar);
    // The test writes to blocks 0 and 1: the AllSubsets block and the first named unitsubset. A
    // set without a named one would make the second access run past the end.
    ASSERT_GE(desc.blocks.size(), 2u);
    desc.blocks[0].initialImprovements.push_back("Hangar");
    desc.blocks[1].initialImprovements.push_back("Hangar");
    CByteStream stream;
    WriteUnitsetBinary(stream, desc, extras);
    qel::test::TempDir dir;
    const CString path = dir.File(L"Hangar.unitset.bin");
    ASSERT_TRUE(stream.SaveToFile(path));
    CUnitset binary;
    ASSERT_TRUE(binary.LoadBinary(path)) << binary.GetLoadError().Str();
    // ExpectSameRecords does not look at improvements, so it must still hold: adding one must not
    // shift or change the other records.
    ExpectSameRecords(text, binary);

    const CAirfieldImprovement* loaded = binary.FindAirfieldImprovement(L"Hangar");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetResourceCost(L"Money"), 10.0f);
    EXPECT_EQ(loaded->GetResourcePerTurn(L"Oil"), -0.5f);
    EXPECT_EQ(loaded->m_fRepairAircraftRate, 0.2f);
    EXPECT_EQ(loaded->m_strDescription, L"Shelters aircraft");
    std::vector<std::pair<CString, CString>> initial;
    for (const CUnitsubsetValue& v : binary.GetInitiallyBuildableAirfieldImprovements())
        initial.emplace_back(v.m_strUnitsubset, v.m_strName);
    // The AllSubsets block has no name, so its entry comes first with an empty unitsubset,
    // followed by the one from the named block. The same improvement may thus be listed more than
    // once.
    const std::vector<std::pair<CString, CString>> expected{{CString(), L"Hangar"},
                                                            {CString(desc.blocks[1].name), L"Hangar"}};
    EXPECT_EQ(initial, expected);
}

TEST(UnitsetLoadTest, AfterLoadPassesNumberMarkAndCheckLinks) {
    qel::test::TempDir dir;
    CUnitset set;
    ASSERT_TRUE(LoadText(set, dir, UnitsetText(SmallUnitset())));
    const auto& templates = set.GetUnitTemplates();
    // Three numberings run side by side. The third template, at i = 2, has index 2, list number 3
    // and build option id 4, because list numbers start at 1 and Money already holds id 1.
    for (size_t i = 0; i < templates.size(); ++i) {
        EXPECT_EQ(templates[i]->m_iIndex, static_cast<int>(i));
        EXPECT_EQ(templates[i]->m_iListNumber, static_cast<int>(i) + 1);
        EXPECT_EQ(templates[i]->GetBuildOption()->GetId(), static_cast<int>(i) + 2);
    }
    // Seen at 5 (the unit default for "Sub") against 60 for the cruiser: the
    // sub is under half the mean of 32.5.
    const CUnitTemplate* sub = set.FindUnitTemplate(L"Submarine");
    const CUnitTemplate* cruiser = set.FindUnitTemplate(L"Cruiser");
    // Half the mean is 32.5 / 2 = 16.25. The sub's 5 lies below that and gets the mark; the
    // cruiser's 60 does not.
    EXPECT_FLOAT_EQ(sub->m_fMeanSpotRange, 5.0f);
    EXPECT_FLOAT_EQ(cruiser->m_fMeanSpotRange, 60.0f);
    EXPECT_TRUE(sub->m_bHardToSpot);
    EXPECT_FALSE(cruiser->m_bHardToSpot);
    EXPECT_FALSE(set.FindUnitTemplate(L"Tank")->m_bHardToSpot);

    // A usable link survives the check, while a link to the template itself or to an unknown one
    // is emptied. The template with the bad link stays in the set, and loading still succeeds.
    EXPECT_EQ(set.FindUnitTemplate(L"Tank")->GetLinkedTemplateName(), CString(L"HeavyTank"));
    EXPECT_TRUE(set.FindUnitTemplate(L"Rifleman")->GetLinkedTemplateName().IsEmpty());   // itself
    EXPECT_TRUE(set.FindUnitTemplate(L"HeavyTank")->GetLinkedTemplateName().IsEmpty());  // unknown
    const auto& upgrades = set.FindUnitTemplate(L"Tank")->GetUnitsubsetUpgrades();
    // Asserted because the next line reads the first entry; a bad upgrade entry is removed from
    // the list altogether, not left in it with an empty name.
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].m_strUnitsubset, CString(L"Naval"));

    // Combat type "Ship" presents "Docked" when docked, by name in the text form.
    EXPECT_EQ(set.FindCombatUnitType(L"Ship")->GetLandedOrDockedId(), set.FindCombatUnitType(L"Docked")->GetId());
    EXPECT_EQ(set.FindTechTreeNode(L"Radar")->m_iLeafCount, 2);
    EXPECT_EQ(set.FindTechnology(L"Armour")->GetTotalCost(), 100);
}

TEST(UnitsetLoadTest, BinaryUpgradeLinksDropEveryEntryOfABadUnitsubset) {
    UnitsetSetup desc = SmallUnitset();
    // The binary form may hold two entries of one unitsubset; one bad one drops both.
    desc.templates[1].unitsubsetUpgrades = {{"Standard", "HeavyTank"}, {"Naval", "Rifleman"}, {"Standard", "Tank"}};
    CUnitset set;
    ASSERT_TRUE(LoadBinary(set, desc));
    // The template is Tank, so the entry from Standard to Tank links it to itself and is bad. That
    // removes the entry from Standard to HeavyTank too, though HeavyTank exists, and of three
    // entries the one for Naval is left.
    const auto& upgrades = set.FindUnitTemplate(L"Tank")->GetUnitsubsetUpgrades();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].m_strUnitsubset, CString(L"Naval"));
}

// ---- Failures ------------------------------------------------------------------

TEST(UnitsetLoadTest, FileNameMustMatchTheHeader) {
    qel::test::TempDir dir;
    // The header stays the same in each case, with title "Small", author "Tester" and version "1";
    // the name on disk is the one thing that varies.
    const std::string text = UnitsetText(SmallUnitset());
    struct Case {
        const wchar_t* name;
        bool loads;
    };
    const Case cases[] = {
        {L"Small.Tester.1.unitset", true},
        {L"Small.(local).1.unitset", true},  // a local file takes any author
        {L"Big.Tester.1.unitset", false},
        {L"Small.tester.1.unitset", false},  // case counts
        {L"Small.Other.1.unitset", false},
        {L"Small.Tester.2.unitset", false},
        {L"Small.Tester.unitset", false},    // no version part, but the header has one
        {L"Small.unitset", false},
    };
    for (const Case& c : cases) {
        // A fresh object per case, so that a title or error left by the case before can't satisfy
        // the checks.
        CUnitset set;
        EXPECT_EQ(LoadText(set, dir, text, c.name), c.loads) << CString(c.name).Str();
        if (c.loads) {
            EXPECT_TRUE(set.GetLoadError().IsEmpty());
            EXPECT_EQ(set.GetFileName(), CString(L"Small.Tester.1.unitset"));  // not the name on disk
        } else {
            // The mismatch is found after the header has been stored: the title is there, but the
            // set has no templates and can't be used. Callers must go by the result of Load, not
            // by whether a title is present.
            EXPECT_NE(set.GetLoadError().Find(L"does not match its header"), -1) << set.GetLoadError().Str();
            EXPECT_EQ(set.GetTitle(), CString(L"Small"));  // what was read stays
            EXPECT_TRUE(set.GetUnitTemplates().empty());
        }
    }
}

TEST(UnitsetLoadTest, TextUnitsubsetBlocksFillTheirLists) {
    qel::test::TempDir dir;
    UnitsetSetup desc = SmallUnitset();
    // The described blocks are taken out so that the lists hold just what the hand-written blocks
    // of each case put in.
    desc.blocks.clear();
    const std::string base = UnitsetText(desc);
    const size_t at = base.find("<Body>");
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char* blocks;
        std::vector<std::wstring> freeUnits;  // "unitsubset:name"
        std::vector<std::wstring> landlocked;
        std::vector<std::wstring> freeTech;
        std::vector<std::wstring> initial;    // units, then buildings
    };
    // In the first case Unit-Coastal joins the plain units and Unit-Landlocked gets a list of its
    // own. The unknown tag Other is passed over, and so is a Tech under InitialCanBuild, where
    // units and buildings count.
    const Case cases[] = {
        {"<AllSubsets><Free><Unit>A</Unit><Unit-Coastal>B</Unit-Coastal><Unit-Landlocked>C</Unit-Landlocked>"
         "<Tech>T</Tech><Other>X</Other></Free><InitialCanBuild><Unit>U</Unit><Building>H</Building><Tech>X</Tech>"
         "</InitialCanBuild></AllSubsets>",
         {L":A", L":B"}, {L":C"}, {L":T"}, {L":U", L":H"}},
        // Only the first AllSubsets counts; Subset blocks follow it whatever the file order.
        {"<Subset><Name>Red</Name><Free><Unit>R</Unit></Free></Subset>"
         "<AllSubsets><Free><Unit>A</Unit></Free></AllSubsets><AllSubsets><Free><Unit>Z</Unit></Free></AllSubsets>",
         {L":A", L"Red:R"}, {}, {}, {}},
        // A Name in AllSubsets names its unitsubset like any block's.
        {"<AllSubsets><Name>Blue</Name><Free><Tech>T</Tech></Free></AllSubsets>", {}, {}, {L"Blue:T"}, {}},
    };
    // Like Names but with a colon, to match the strings in the table: a unit of the unnamed
    // AllSubsets block reads ":A", one of Red reads "Red:R".
    auto flat = [](const std::vector<CUnitsubsetValue>& list) {
        std::vector<std::wstring> out;
        for (const CUnitsubsetValue& v : list) out.push_back(v.m_strUnitsubset.Str() + L":" + v.m_strName.Str());
        return out;
    };
    for (const Case& c : cases) {
        std::string text = base;
        // "<Body>" is six characters long, so the blocks go in right behind the tag as the first
        // element of the body.
        text.insert(at + 6, std::string("<UnitSubsets>") + c.blocks + "</UnitSubsets>");
        CUnitset set;
        ASSERT_TRUE(LoadText(set, dir, text)) << set.GetLoadError().Str();
        EXPECT_EQ(flat(set.GetFreeUnits()), c.freeUnits) << c.blocks;
        EXPECT_EQ(flat(set.GetFreeLandlockedUnits()), c.landlocked) << c.blocks;
        EXPECT_EQ(flat(set.GetFreeTechnologies()), c.freeTech) << c.blocks;
        // Units and buildings are separate lists in the set. They are joined in this order, units
        // first, to fit the single "initial" column of the table.
        std::vector<std::wstring> initial = flat(set.GetInitiallyBuildableUnits());
        for (const std::wstring& b : flat(set.GetInitiallyBuildableBuildings())) initial.push_back(b);
        EXPECT_EQ(initial, c.initial) << c.blocks;
    }
}

TEST(UnitsetLoadTest, FilesWithoutRulesFailWithAReason) {
    qel::test::TempDir dir;
    UnitsetSetup noUnits = SmallUnitset();
    noUnits.templates.clear();
    struct Case {
        std::string text;
        const wchar_t* reason;
    };
    // The third case has no header at all, yet it reports the missing templates and not a name
    // mismatch, although the file is called Small.Tester.1.unitset. The fourth has a proper header
    // and just lacks units.
    const Case cases[] = {
        {"", L"cannot be read"},
        {"<Other><Header></Header></Other>", L"no Unitset element"},
        {"<Unitset></Unitset>", L"no unit templates"},
        {UnitsetText(noUnits), L"no unit templates"},
    };
    for (const Case& c : cases) {
        CUnitset set;
        EXPECT_FALSE(LoadText(set, dir, c.text)) << c.text;
        EXPECT_NE(set.GetLoadError().Find(c.reason), -1) << set.GetLoadError().Str();
    }
    CUnitset set;
    // A file that does not exist must make both ways of loading return false.
    EXPECT_FALSE(set.Load(dir.File(L"Missing.Tester.1.unitset")));
    EXPECT_FALSE(set.LoadBinary(dir.File(L"Missing.Tester.1.unitset")));

    // The militia list names templates, so it is emptied along with them here. The reason reported
    // must then be the missing templates, as in the text form.
    noUnits = SmallUnitset();
    noUnits.templates.clear();
    noUnits.militia.clear();
    EXPECT_FALSE(LoadBinary(set, noUnits));
    EXPECT_NE(set.GetLoadError().Find(L"no unit templates"), -1);
}

TEST(UnitsetLoadTest, DamagedBinaryFilesFailInsideTheBuffer) {
    CByteStream good;
    WriteUnitsetBinary(good, SmallUnitset());
    // The full length serves as the bound for the cuts below; a set written with the default
    // extras loads when complete.
    const int length = good.GetLength();

    // Wrong magic number.
    CByteStream wrong = good;
    // Flipping the eight bits of the first byte changes it whatever its value was, so the magic
    // number can't match by chance.
    wrong.GetData()[0] ^= 0xFF;
    wrong.SetPosition(0);
    CUnitset set;
    EXPECT_FALSE(set.ReadBinaryStream(wrong));
    EXPECT_NE(set.GetLoadError().Find(L"magic"), -1);

    // Every cut fails, and a failed load leaves nothing behind for the next.
    for (int cut = 0; cut < length; ++cut) {
        // The cut runs from 0 to length - 1, leaving out the complete file. Each length ends the
        // data at another spot, so the reader has to notice the end inside numbers, strings and
        // lists alike. Reusing one set object also covers repeated failures.
        CByteStream part;
        part.SetLength(cut);
        // With a cut of 0 there is nothing to copy, and the data pointer of an empty stream is not
        // used.
        if (cut > 0) std::copy(good.GetData(), good.GetData() + cut, part.GetData());
        part.SetPosition(0);
        EXPECT_FALSE(set.ReadBinaryStream(part)) << cut;
        EXPECT_FALSE(set.GetLoadError().IsEmpty()) << cut;
    }

    // Counts far beyond the bytes left fail before anything is made.
    for (int32_t count : {0x7FFFFFFF, -1}) {
        // The two counts cover both ends: the largest positive value and a negative one. Both are
        // written in place of the true count, because the writer treats 0 alone as "use the real
        // number".
        BinaryExtras names;
        names.unitsubsetCount = count;
        EXPECT_FALSE(LoadBinary(set, SmallUnitset(), names));
        BinaryExtras units;
        units.templateCount = count;
        EXPECT_FALSE(LoadBinary(set, SmallUnitset(), units));
    }

    // A movement type with the largest id leaves none for a following type of id 0.
    UnitsetSetup topId = SmallUnitset();
    ASSERT_GE(topId.movementTypes.size(), 2u);
    // Id 0 asks the reader to pick the next id. After 0x7FFFFFFF that would be one past the
    // largest 32-bit signed value, so the load must fail instead of wrapping to a negative id.
    topId.movementTypes[0].id = 0x7FFFFFFF;
    topId.movementTypes[1].id = 0;
    EXPECT_FALSE(LoadBinary(set, topId));
    EXPECT_NE(set.GetLoadError().Find(L"too large"), -1);
}

// Type lookups scan their lists, so a crafted set with a hundred thousand
// types would take minutes to load; more than any set holds is refused.
TEST(UnitsetLoadTest, SetsListingTooManyUnitTypesAreRefused) {
    qel::test::TempDir dir;
    // Four runs in all: combat types and movement types, each exactly at the limit and one above
    // it. This pins the boundary itself: 1024 types load and 1025 are refused.
    for (const bool movement : {false, true}) {
        for (const int extra : {0, 1}) {
            UnitsetSetup desc = SmallUnitset();
            const size_t listed = movement ? desc.movementTypes.size() : desc.combatTypes.size();
            // Starts at the number already listed, so the final size is the limit plus extra. With
            // three movement types, i runs from 3 to 1023 when extra is 0 and adds 1021 types,
            // which makes 1024.
            for (size_t i = listed; i < CUnitset::kMaxUnitTypes + static_cast<size_t>(extra); ++i) {
                if (movement) {
                    desc.movementTypes.push_back(desc.movementTypes.back());
                    // Id 0 lets the reader number the copy. Keeping the copied id would give
                    // several types the same one; the names are made distinct for the same reason.
                    desc.movementTypes.back().id = 0;
                    desc.movementTypes.back().name = "M" + std::to_string(i);
                } else {
                    desc.combatTypes.push_back(desc.combatTypes.back());
                    desc.combatTypes.back().name = "C" + std::to_string(i);
                }
            }
            const bool refused = extra > 0;
            CUnitset binary, text;
            // Both forms must apply the same limit, so each description is loaded in binary and as
            // text.
            EXPECT_EQ(LoadBinary(binary, desc), !refused) << movement << extra << binary.GetLoadError().Str();
            EXPECT_EQ(LoadText(text, dir, UnitsetText(desc)), !refused) << movement << extra << text.GetLoadError().Str();
            // Find returns -1 when the text is absent. The message must appear exactly when the
            // load was refused, which rules out a refusal for some other reason.
            for (const CUnitset* set : {&binary, &text})
                EXPECT_EQ(set->GetLoadError().Find(L"more than 1024") != -1, refused) << set->GetLoadError().Str();
        }
    }
}

// ---- Binary versions -------------------------------------------------------------

TEST(UnitsetLoadTest, BinaryBodyVersionsGateTheirFields) {
    const UnitsetSetup desc = SmallUnitset();
    // The values differ from what a set has when the field is missing, so each check below tells
    // whether the field was read or skipped.
    BinaryExtras x;
    x.repair[0] = 1.0f;
    x.repair[1] = 2.0f;
    x.repair[2] = 3.0f;
    // Given as plus 2 here. The expected sign in the table depends on the body version, as
    // versions 8 and 9 hold the amount the other way round.
    x.airfieldPerTurn = {{"Oil", 2.0f}};
    x.experiencePerTurn = 0.5f;
    x.thresholds[1] = 10.0f;
    x.thresholds[2] = 20.0f;
    x.thresholds[3] = 40.0f;
    x.multipliers[3] = 1.5f;
    x.levelNames[3] = "Elite";
    x.startingResources = {{{"Standard", "Oil"}, 250}};
    x.imageNames = {"TankImage"};

    struct Case {
        int body, header;
        float proportion, groundRepair, perTurnOil, elite;
        int startingOil;
    };
    // Read downwards, each row shows what its version adds: header 3 brings the proportion and
    // image names, body 4 the starting resources, 5 the repair rates, 7 the experience values, 8
    // the amounts per turn and 10 their present sign. A field that is not yet there falls back to
    // its default, such as 100 oil.
    const Case cases[] = {
        {1, 1, 0.5f, 0.0f, 0.0f, 1.0f, 100},
        {2, 2, 0.5f, 0.0f, 0.0f, 1.0f, 100},
        {3, 3, 0.6f, 0.0f, 0.0f, 1.0f, 100},
        {4, 3, 0.6f, 0.0f, 0.0f, 1.0f, 250},
        {5, 3, 0.6f, 1.0f, 0.0f, 1.0f, 250},
        {7, 3, 0.6f, 1.0f, 0.0f, 1.5f, 250},
        {8, 3, 0.6f, 1.0f, -2.0f, 1.5f, 250},  // stored negated
        {9, 3, 0.6f, 1.0f, -2.0f, 1.5f, 250},
        {10, 3, 0.6f, 1.0f, 2.0f, 1.5f, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The writer and the reader both go by these numbers, so each pass writes a file that
        // really has the layout of that version.
        x.bodyVersion = c.body;
        x.headerVersion = c.header;
        CUnitset set;
        ASSERT_TRUE(LoadBinary(set, desc, x)) << set.GetLoadError().Str();
        EXPECT_EQ(set.GetProportionValue(), c.proportion);
        EXPECT_EQ(set.GetCityGroundRepairRate(), c.groundRepair);
        EXPECT_EQ(set.GetAirfieldAmountPerTurn(L"Oil"), c.perTurnOil);
        EXPECT_EQ(set.GetExperienceMultiplierByLevel(3), c.elite);
        EXPECT_EQ(set.GetStartingResource(L"Standard", L"Oil"), c.startingOil);
        // The values from here on exist in each version tested. A gated field read from a file
        // that lacks it, or left unread where it is present, would shift the bytes that follow and
        // spoil them.
        EXPECT_EQ(set.GetAirfieldCost(L"Money"), 50.0f);
        EXPECT_EQ(set.GetUnitImageNames().size(), c.header >= 3 ? 1u : 0u);
        EXPECT_EQ(set.GetTitle(), CString(L"Small"));
        EXPECT_EQ(set.GetUnitTemplates().size(), desc.templates.size());
        EXPECT_EQ(Names(set.GetFreeUnits()).size(), 4u);
        EXPECT_EQ(set.GetCityViewRanges().size(), 2u);
        EXPECT_EQ(set.GetCityViewRanges()[0].m_strTag, CString(L"Sub"));
    }
}

// ---- Integrity marker -----------------------------------------------------------

TEST(UnitsetLoadTest, IntegrityMarkerOnlySetsTheFlag) {
    qel::test::TempDir dir;
    const std::string fixed = CBCString::GetFixedChecksumText(std::string(), std::string());
    const std::string text = UnitsetText(SmallUnitset());
    // Builds the block that is appended after the set's text. The arguments fill elements 2, 3 and
    // 4 in this order, and element 1 is the same in each case.
    auto block = [&](const std::string& h, const std::string& b, const std::string& w) {
        return "<C><1>key</1><2>" + h + "</2><3>" + b + "</3><4>" + w + "</4></C>\n";
    };
    struct Case {
        std::string marker;
        bool verified;
    };
    const Case cases[] = {
        {block(fixed, fixed, fixed), true},
        {block(fixed, fixed, "x"), false},
        {block(fixed, "", fixed), false},
        {"", false},
    };
    for (const Case& c : cases) {
        CUnitset set;
        // The load succeeds in each case, with a matching block, a differing one or none. The
        // marker decides the flag and nothing else.
        EXPECT_TRUE(LoadText(set, dir, text + c.marker));
        EXPECT_EQ(set.IsChecksumVerified(), c.verified);
    }
    // Sections that are missing are expected empty.
    EXPECT_TRUE(CUnitset::HasSoundIntegrityMarker("<Unitset></Unitset>" + block("", "", fixed)));
    // Differs from the check above in element 2 alone, so one value that does not fit is enough
    // for a negative answer.
    EXPECT_FALSE(CUnitset::HasSoundIntegrityMarker("<Unitset></Unitset>" + block(fixed, "", fixed)));
}

}  // namespace

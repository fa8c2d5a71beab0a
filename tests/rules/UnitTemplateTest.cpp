/*
 * Builds a small set of unit rules from setup descriptions, then checks what unit templates and
 * their attack records answer against values worked out by hand from those descriptions. LoadSet
 * feeds the descriptions through the XML reader or the binary reader, and the first suite runs the
 * same checks on both results. Combat and movement types go into the set before templates, because
 * reading a template resolves its types against the set. Fake map objects and fake contexts stand
 * in for the game. A context is installed globally by pointer, so the tests that install one
 * remove it before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "RulesTestData.h"
#include "platform/Random.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/PoiRulesView.h"
#include "rules/RulesBuildContext.h"
#include "rules/RulesContext.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitCapabilityRecord.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateAIData.h"
#include "rules/UnitTemplateImage.h"
#include "rules/Unitset.h"

namespace {

using namespace qel::test;

// Three combat types (ids 1-3) and three movement types (ids 1-3).
const CombatTypeSetup kCombatTypes[] = {
    {"Infantry", "Green", "", false, 1, 2.0f, 1.5f, 0, {1, 0.5f, 0.5f, 1.2f, 0.9f, 1, 1.5f, 1, 2, 2.5f, 1}},
    {"Armor", "Red", "", true, 2, 1.5f, 1.25f, 0, {1, 0, 0.25f, 0.8f, 1.1f, 1, 0.7f, 1, 1.2f, 0.6f, 1}},
    {"Ship", "Blue", "Docked", false, 3, 1, 0, 0, {1, 1.3f, 1.1f, 0, 0, 0, 0, 0, 0.5f, 0, 0}},
};
// The id and name must match what the templates below use, since text records refer to a movement
// type by name and binary records by id. The third value is the element behind the land and water
// queries: "Foot" makes the tank a land unit and "Sea" makes the cruiser a water unit.
const MovementTypeSetup kMovementTypes[] = {
    {1, "Foot", "Land", {1, 0, 0, 1, 1, 1, 0.5f, 2, 1, 0.5f, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {2, "Sea", "Water", {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, "Jet", "Air", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};

// Fills the six values that differ between the attacks here and leaves the other fields at their
// AttackSetup defaults, so a caller that needs more sets it on the result. Name and id should mean
// the same type, because the checks expect equal answers from both forms.
AttackSetup Attack(const std::string& target, int id, float toHit, int damage, float range, int p) {
    AttackSetup a;
    a.target = target;
    a.targetId = id;
    a.toHit = toHit;
    a.damage = damage;
    a.range = range;
    a.p = p;
    return a;
}

// A fully keyed land template.
TemplateSetup TankSetup() {
    TemplateSetup s;
    s.internalName = "Tank";
    s.externalName = "Battle Tank";
    s.imageBase = "TankImage";
    s.notes = "Heavy armour";
    s.unitCat = "Armor";
    s.combatType = "Armor";
    s.combatTypeId = 2;
    s.movementType = "Foot";
    s.movementTypeId = 1;
    s.specialSymbol = 1;
    s.view = 80.0f;
    s.viewRanges = {{"Sub", 20.0f}};
    s.radarRange = 10.0f;
    s.tags = {"Ground", "Heavy"};
    s.prereqs = {"Factory"};
    s.productionCost = 120;
    s.ironCost = 30.0f;
    s.food = 0.5f;
    s.oil = 2.0f;
    s.maxHP = 12;
    s.movementRate = 40.0f;
    s.movementLimit = 999.0f;  // a land unit never reads it
    s.mySize = 2;
    s.numberOfUnits = 1;
    s.dropoff = s.pickup = true;
    s.canContainTags = {"Infantry"};
    s.canAttack = true;
    s.captureCities = s.captureResources = true;
    s.damageAirfields = true;
    s.subTargeting = 2;
    s.populationToHit = 0.25f;
    s.populationDeaths = 2.0f;
    s.buildingsToHit = 0.1f;
    s.destroyBuildings = 1;
    s.itemsToHit = 0.2f;
    s.itemsDamage = 15;
    // The pauses are given both as text and as a list. The text holds a zero that the list leaves
    // out, and the template is expected to report {0.5, 1.5} whichever form was read.
    s.animations = {{"Cannon", "0.5,0,1.5", "Fire", "Shell", "Boom", {0.5f, 1.5f}}};
    s.hasCitResFort = true;
    s.citResFort = Attack("", -1, 0.6f, 3, 12.0f, 2);
    s.citResFort.animation = "Cannon";
    s.citResFort.eDamage = 1;
    s.citResFort.eDamageP = 25;
    s.citResFort.rateOfFire = 50.0f;
    // The p of 9 in the second entry is deliberate: the template is expected to report 5 for it.
    // The third entry has the longest range, 50, so the expected maximum range of 20 also shows
    // that a dropped record has no influence.
    s.attacks = {Attack("Infantry", 1, 0.7f, 4, 10.0f, 3), Attack("Armor", 2, 0.5f, 5, 20.0f, 9),
                 Attack("Zeppelin", 99, 0.9f, 9, 50.0f, 1)};  // an unknown type is dropped
    // This flag adds 40 to the range of the record, so the attack on Armor reaches 20 + 40 = 60,
    // while GetMaxAttackRange still reports the plain 20.
    s.attacks[1].sRange = true;
    s.attacks[1].animation = "Cannon";
    s.timeToEntrench = 2.5f;
    s.defenseBase = 6.0f;
    s.defenseLOD = 1.5f;
    s.canBuildAirfields = true;
    s.timeToBuildAirfield = 3.0f;
    s.airRepair = 0.1f;
    s.cargo = 4.0f;
    s.freighter = true;
    s.upgradeTo = "HeavyTank";
    // For this unitsubset the upgrade leads to a template that costs less than the tank, which
    // exercises the lower limits of the upgrade costs.
    s.unitsubsetUpgrades = {{"Naval", "Rifleman"}};
    return s;
}

// Makes a template without attack entries, so its records against the combat types keep their
// defaults and do not hit. DefenseBase is fixed at 2, which the expected defence values and damage
// ratios build on.
TemplateSetup SimpleSetup(const std::string& name, const std::string& combat, int combatId, const std::string& movement,
                        int movementId, int cost, float iron, const std::string& tag) {
    TemplateSetup s;
    s.internalName = name;
    s.combatType = combat;
    s.combatTypeId = combatId;
    s.movementType = movement;
    s.movementTypeId = movementId;
    s.air = movement == "Jet";
    s.productionCost = cost;
    s.ironCost = iron;
    s.defenseBase = 2.0f;
    // Without a tag the template fits no container that asks for one. The tank carries "Infantry",
    // so it accepts the rifleman and refuses the cruiser.
    if (!tag.empty()) s.tags = {tag};
    s.hasCitResFort = true;
    return s;
}

// The costs are chosen for the upgrade checks. From tank to HeavyTank the differences are 300 -
// 120 = 180 and 50 - 30 = 20 iron; from tank to Rifleman both are negative. The tank comes before
// its upgrade target, so the link has to work as a name that is looked up later.
std::vector<TemplateSetup> AllTemplates() {
    return {TankSetup(), SimpleSetup("HeavyTank", "Armor", 2, "Foot", 1, 300, 50.0f, ""),
            SimpleSetup("Rifleman", "Infantry", 1, "Foot", 1, 40, 0.0f, "Infantry"),
            SimpleSetup("Cruiser", "Ship", 3, "Sea", 2, 200, 40.0f, "")};
}

// The same unit set read from tag text or from binary records.
std::unique_ptr<CUnitset> LoadSet(bool binary) {
    // The set ends up owning the types and templates added to it. Pointers from its Find methods
    // are therefore good only while the returned set is alive, which is why the tests keep it in a
    // local variable.
    auto set = std::make_unique<CUnitset>();
    CBCXMLDocument doc;
    for (const auto& desc : kCombatTypes) {
        auto type = std::make_unique<CCombatUnitType>();
        if (binary) {
            CByteStream s;
            WriteCombatType(s, desc);
            // Writing leaves the position at the end of the stream, so it must go back to the
            // start before the same stream is read.
            s.SetPosition(0);
            type->Deserialize(s);
        } else {
            type->ReadXML(ParseElement(doc, CombatTypeXml(desc)));
        }
        set->AddCombatUnitType(std::move(type));
    }
    for (const auto& desc : kMovementTypes) {
        auto type = std::make_unique<CMovementUnitType>();
        if (binary) {
            CByteStream s;
            WriteMovementType(s, desc);
            s.SetPosition(0);
            type->Deserialize(s);
        } else {
            type->ReadXML(ParseElement(doc, MovementTypeXml(desc)));
        }
        set->AddMovementUnitType(std::move(type));
    }
    // Templates come last: their type names and ids, and the attack records they hold for each
    // combat type, depend on the types already in the set.
    for (const auto& desc : AllTemplates()) {
        auto t = std::make_unique<CUnitTemplate>(set.get());
        if (binary) {
            CByteStream s;
            WriteTemplate(s, desc);
            s.SetPosition(0);
            EXPECT_TRUE(t->Read(s)) << desc.internalName;
            // A successful read is not enough. A leftover byte would mean that writer and reader
            // disagree about the layout, even if the values read so far look right.
            EXPECT_EQ(s.GetRemaining(), 0) << desc.internalName;
        } else {
            t->ReadXML(ParseElement(doc, TemplateXml(desc)), set.get());
        }
        set->AddUnitTemplate(std::move(t));
    }
    return set;
}

// A map object as the template queries see it.
struct FakePoi : IPoiRulesView {
    // An object is a city unless a test says otherwise, so a plain FakePoi serves as a city
    // target.
    int kind = IPoiRulesView::kCity;
    const CUnitTemplate* unitTemplate = nullptr;
    bool landed = false, coastal = false;
    float defense = 0.0f;
    // Borrowed pointers: the members must outlive the group that lists them.
    std::vector<const IPoiRulesView*> members;
    int GetPoiKind() const override { return kind; }
    const CUnitTemplate* GetRulesUnitTemplate() const override { return unitTemplate; }
    bool IsRulesLandedOrDocked() const override { return landed; }
    float GetRulesDefense() const override { return defense; }
    bool IsRulesCoastal() const override { return coastal; }
    int GetRulesMemberCount() const override { return static_cast<int>(members.size()); }
    // The index is not checked, so a caller has to stay below GetRulesMemberCount.
    const IPoiRulesView* GetRulesMember(int i) const override { return members[static_cast<size_t>(i)]; }
};

// Constant answers that a test can recognise: the 7 is what GetQuickCombatValue is expected to
// return once this record is attached.
struct FakeAIData : IUnitTemplateAIData {
    float GetWeightedValue() const override { return 7.0f; }
    float GetSecondValue() const override { return 0.5f; }
};

// The parameter selects the form passed to LoadSet: false reads text, true reads binary records.
class UnitTemplateFormsTest : public ::testing::TestWithParam<bool> {};

// Every query answers from the values of the desc, whichever form was read.
TEST_P(UnitTemplateFormsTest, QueriesAnswerFromTheRules) {
    auto set = LoadSet(GetParam());
    const CUnitTemplate* tank = set->FindUnitTemplate(L"Tank");
    const CUnitTemplate* rifleman = set->FindUnitTemplate(L"Rifleman");
    const CUnitTemplate* cruiser = set->FindUnitTemplate(L"Cruiser");
    // Stops the test here if a template is missing, because the checks below dereference all three
    // pointers.
    ASSERT_TRUE(tank && rifleman && cruiser);

    EXPECT_EQ(tank->GetExternalName(), CString(L"Battle Tank"));
    EXPECT_EQ(tank->GetCombatUnitTypeName(), CString(L"Armor"));
    EXPECT_EQ(tank->GetMovementTypeName(), CString(L"Foot"));
    EXPECT_TRUE(tank->IsLandUnit());
    EXPECT_TRUE(cruiser->IsWaterUnit());
    EXPECT_FALSE(tank->m_bHasMovementLimit);
    EXPECT_TRUE(tank->GetCombatTypeBlock());
    EXPECT_EQ(tank->GetOwnElementDefenseIndex(), 5);

    // Defence: Armor's factors times DefenseBase 6; water reads entry 1, which
    // is 0 for Armor, so a land unit falls back to Plains.
    const std::vector<float>& armor = kCombatTypes[1].defense;
    // Kinds in the condition use their own factor, for example kind 3 gives 0.8 * 6 = 4.8 and kind
    // 6 gives 0.7 * 6 = 4.2. The others use entry 5, giving 6. Kinds 1 and 2 prove the fallback,
    // since the factors at those positions are 0 and 0.25. Kind 11 lies past the eleven factors,
    // so its expected value is written out instead of indexed.
    for (int kind = 0; kind <= 11; ++kind) {
        float expected = armor[5] * 6.0f;
        if (kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == 8 || kind == 9) expected = armor[kind] * 6.0f;
        if (kind == 11) expected = 1.0f * 6.0f;
        EXPECT_FLOAT_EQ(tank->GetDefenseOnTerrain(kind), expected) << kind;
    }
    EXPECT_FLOAT_EQ(tank->GetDefaultTerrainDefense(), 6.0f);
    EXPECT_FLOAT_EQ(tank->GetEntrenchedDefense(), 1.25f * 6.0f);
    // The parts add up: terrain 0.7 * 6 = 4.2, the entrenched defence 1.25 * 6 = 7.5 and a flat 1,
    // together 12.7.
    EXPECT_FLOAT_EQ(tank->GetDefense(6, true, true, false), 0.7f * 6.0f + 7.5f + 1.0f);
    EXPECT_FLOAT_EQ(cruiser->GetDefense(5, false, false, true), 0.0f);  // DefenseLOD
    // A water unit takes its default from entry 1 of its combat type, 1.3 for Ship, times the
    // DefenseBase of 2, which gives 2.6.
    EXPECT_FLOAT_EQ(cruiser->GetDefaultTerrainDefense(), 1.3f * 2.0f);
    // Kind 2 reads entry 1, which is 0 for Armor. The bare multiplier reports that 0, whereas
    // GetDefenseOnTerrain replaces it with the fallback and gives 6.
    EXPECT_FLOAT_EQ(tank->GetDefenseMultiplier(2), armor[1]);

    // Attacks: one record per combat type, the unknown type dropped.
    ASSERT_EQ(tank->GetAttacks().size(), 3u);
    EXPECT_EQ(tank->FindAttackVs(99), nullptr);
    const CAttackVs* vsArmor = tank->FindAttackVs(2);
    ASSERT_NE(vsArmor, nullptr);
    EXPECT_EQ(vsArmor->m_iP, 5);
    EXPECT_FLOAT_EQ(vsArmor->GetEffectiveRange(), 60.0f);
    // The tank's description has no entry for Ship, yet a record exists. It carries defaults: a
    // rate of fire of 100 and a chance to hit of 0, so having a record does not mean that the
    // target can be attacked.
    const CAttackVs* vsShip = tank->FindAttackVs(3);
    ASSERT_NE(vsShip, nullptr);
    EXPECT_EQ(vsShip->m_iP, 0);
    EXPECT_FLOAT_EQ(vsShip->m_fRateOfFire, 100.0f);
    EXPECT_FLOAT_EQ(tank->GetToHitVs(12, rifleman, false), 0.7f);
    EXPECT_FLOAT_EQ(tank->GetToHitVs(12, tank, false), 0.5f);
    EXPECT_FLOAT_EQ(tank->GetToHitVs(12, cruiser, false), 0.0f);
    // These kinds use the shared city, resource and fort record with its chance of 0.6. No target
    // template is involved, so passing null is allowed here.
    for (int kind = 4; kind <= 7; ++kind) EXPECT_FLOAT_EQ(tank->GetToHitVs(kind, nullptr, false), 0.6f) << kind;
    EXPECT_EQ(tank->GetCitResFortAttack().GetTargetTypeId(), -1);
    EXPECT_FLOAT_EQ(tank->GetMaxAttackRange(), 20.0f);
    EXPECT_FLOAT_EQ(tank->GetAttackRangeVs(rifleman), 10.0f);
    // Expected damage over the target's default defence: 4 * 0.7 = 2.8, divided by Infantry's
    // factor 1 times DefenseBase 2, gives 1.4.
    EXPECT_FLOAT_EQ(tank->GetDamageRatioVsTemplate(rifleman), 4 * 0.7f / (1.0f * 2.0f));
    EXPECT_TRUE(tank->CanAttackAnything());

    // Capture and damage.
    EXPECT_TRUE(tank->CanCaptureKind(4));
    EXPECT_TRUE(tank->CanCaptureKind(6));
    EXPECT_FALSE(tank->CanCaptureKind(5));
    EXPECT_TRUE(tank->CanCaptureKind(7));
    EXPECT_TRUE(tank->CanDamageCities());

    // Container, tags, view, consumption, prerequisites.
    EXPECT_TRUE(tank->CanContain(rifleman));
    EXPECT_FALSE(tank->CanContain(cruiser));
    EXPECT_EQ(tank->GetLandUnitCapacity(), 1);
    EXPECT_EQ(tank->GetAirUnitCapacity(), 0);
    EXPECT_TRUE(tank->HasTag(L"Heavy"));
    EXPECT_FALSE(tank->HasTag(L"heavy"));
    EXPECT_FLOAT_EQ(tank->GetViewRange(L"Sub", false), 20.0f);
    // The tank has a special view range for "Sub" alone. The rifleman does not carry that tag, so
    // the general range of 80 applies.
    EXPECT_FLOAT_EQ(tank->GetViewRangeFor(rifleman), 80.0f);
    EXPECT_FLOAT_EQ(tank->GetConsumption(L"Food"), 0.5f);
    EXPECT_FLOAT_EQ(tank->GetActiveConsumption(L"Oil"), 2.0f);
    EXPECT_FLOAT_EQ(tank->GetTotalConsumption(L"Oil"), 2.0f);
    EXPECT_TRUE(tank->HasPrerequisite(L"Factory"));
    EXPECT_EQ(tank->m_iSpecialSymbol, 1);
    EXPECT_EQ(tank->m_iSubTargeting, 2);
    EXPECT_TRUE(tank->m_bCanEntrench);
    EXPECT_FLOAT_EQ(tank->m_fTimeToEntrench, 2.5f);

    // Upgrades: cost difference 180, iron 20, time 2.99; per unitsubset target.
    EXPECT_EQ(tank->GetUpgradeTemplateName(L""), CString(L"HeavyTank"));
    EXPECT_EQ(tank->GetUpgradeTemplateName(L"Naval"), CString(L"Rifleman"));
    EXPECT_FLOAT_EQ(tank->GetUpgradeProductionCost(L""), 180.0f);
    EXPECT_FLOAT_EQ(tank->GetUpgradeIronCost(L""), 20.0f);
    EXPECT_FLOAT_EQ(tank->GetUpgradeTime(L""), 2.99f);
    // The raw difference is 40 - 120 = -80, which is raised to the minimum production cost of 5.
    // The iron difference of 0 - 30 = -30 is raised to 0 in the same way.
    EXPECT_FLOAT_EQ(tank->GetUpgradeProductionCost(L"Naval"), 5.0f);  // cheaper target
    EXPECT_FLOAT_EQ(tank->GetUpgradeIronCost(L"Naval"), 0.0f);
    // The search also works backwards: HeavyTank finds the template whose upgrade names it,
    // although it stores no such link itself.
    EXPECT_EQ(set->FindUnitTemplate(L"HeavyTank")->FindUpgradeSource(), tank);

    // Combat animation.
    const CUnitTemplateCombatAnimationDesc* anim = tank->FindCombatAnimationDesc(L"Cannon");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetPauses(), (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(anim->m_strTargetAnimation, CString(L"Boom"));

    // Capability record.
    CUnitCapabilityRecord record;
    tank->FillCapabilityRecord(record);
    // Movement rate is measured against 100 and view against 60, each under a square root, so the
    // tank's 40 and 80 give about 0.632 * 1.155 = 0.73. Entries 0 and 1 both hold this product.
    const float speedSight = std::sqrt(40.0f / 100.0f) * std::sqrt(80.0f / 60.0f);
    EXPECT_FLOAT_EQ(record.Get(0), speedSight);
    EXPECT_FLOAT_EQ(record.Get(1), speedSight);
    EXPECT_FLOAT_EQ(record.Get(2), 0.25f * 2.0f);
    EXPECT_FLOAT_EQ(record.Get(3), 0.1f * 1.0f);
    // Damage to items counts as a percentage: 15 / 100 * 0.2 = 0.03.
    EXPECT_FLOAT_EQ(record.Get(4), 15.0f / 100.0f * 0.2f);
    EXPECT_FLOAT_EQ(record.Get(9), 1.0f);
    EXPECT_FLOAT_EQ(record.Get(10), 1.0f);
    EXPECT_FLOAT_EQ(record.Get(12), 1.0f);
    EXPECT_EQ(record.GetBuildsAirfields(), 1);
    EXPECT_FLOAT_EQ(record.Get(17), 1.0f);
    EXPECT_FLOAT_EQ(record.Get(18), 0.0f);
    // No computer player data is attached to this tank, so FillCapabilityRecord does not list the
    // template itself.
    EXPECT_TRUE(record.GetTemplates().empty());
}

INSTANTIATE_TEST_SUITE_P(BothForms, UnitTemplateFormsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST(UnitTemplateTest, ObjectQueriesFollowTheKindOfObject) {
    auto set = LoadSet(false);
    const CUnitTemplate* tank = set->FindUnitTemplate(L"Tank");
    const CUnitTemplate* rifleman = set->FindUnitTemplate(L"Rifleman");
    const CUnitTemplate* cruiser = set->FindUnitTemplate(L"Cruiser");

    FakePoi site;
    site.kind = IPoiRulesView::kResourceSite;
    site.coastal = true;
    // The kind and the template stay the same in both checks. Only the coastal flag changes, so
    // the answer has to come from the object and not just from its kind.
    EXPECT_TRUE(tank->CanCapture(&site));
    site.coastal = false;
    EXPECT_FALSE(tank->CanCapture(&site));

    FakePoi soldier;
    soldier.kind = IPoiRulesView::kUnit;
    soldier.unitTemplate = rifleman;
    soldier.defense = 4.0f;
    EXPECT_EQ(tank->GetAttackVsPoi(&soldier), tank->FindAttackVs(1));
    EXPECT_TRUE(tank->CanAttackPoi(&soldier));
    // For an object on the map its current defence counts, not the template's default: 2.8 / 4 =
    // 0.7, where the same rifleman as a template gives 1.4.
    EXPECT_FLOAT_EQ(tank->GetDamageRatioVsUnit(&soldier, false), 4 * 0.7f / 4.0f);
    EXPECT_TRUE(tank->CanContainPoi(&soldier));

    FakePoi ship;
    ship.kind = IPoiRulesView::kUnit;
    ship.unitTemplate = cruiser;
    EXPECT_FALSE(tank->CanAttackPoi(&ship));  // default record: never hits
    FakePoi group;
    group.kind = IPoiRulesView::kUnitGroup;
    EXPECT_TRUE(tank->CanContainPoi(&group));  // an empty group fits
    group.members = {&ship};
    EXPECT_FALSE(tank->CanAttackPoi(&group));
    // The two rules for groups differ. One member that can be hit makes the group attackable, but
    // every member has to fit before the group can be contained. The ship therefore blocks loading
    // without blocking the attack.
    group.members = {&ship, &soldier};
    EXPECT_TRUE(tank->CanAttackPoi(&group));
    EXPECT_FALSE(tank->CanContainPoi(&group));

    FakePoi city;
    // Compares addresses, so the city must get the shared record itself and not an equal copy.
    EXPECT_EQ(tank->GetAttackVsPoi(&city), &tank->GetCitResFortAttack());
    EXPECT_TRUE(tank->CanAffect(&city));
    EXPECT_EQ(tank->FindCombatAnimationDescFor(&city), tank->FindCombatAnimationDesc(L"Cannon"));
    EXPECT_EQ(tank->FindCombatAnimationDescFor(&soldier), nullptr);  // its record names no animation
}

TEST(UnitTemplateTest, UnknownTypesLeaveADefinedTemplate) {
    auto set = LoadSet(false);
    CBCXMLDocument doc;
    CUnitTemplate t(set.get());
    t.ReadXML(ParseElement(doc, "<Unit><InternalName>Odd</InternalName><CombatType>Dragon</CombatType>"
                                "<MovementType>Teleport</MovementType><DefenseBase>3</DefenseBase></Unit>"),
              set.get());
    EXPECT_EQ(t.GetCombatTypeId(), 0);
    EXPECT_EQ(t.GetMovementTypeId(), 0);
    EXPECT_EQ(t.GetLandedCombatTypeId(), 0);
    EXPECT_FALSE(t.GetCombatTypeBlock());
    // With no combat type there are no factors, so the multiplier is 0 and the DefenseBase of 3
    // has no effect on the default defence.
    EXPECT_FLOAT_EQ(t.GetDefenseMultiplier(5), 0.0f);
    EXPECT_FLOAT_EQ(t.GetDefaultTerrainDefense(), 0.0f);
    EXPECT_FALSE(t.IsLandUnit() || t.IsWaterUnit() || t.IsAirUnit());
    EXPECT_EQ(t.GetCombatUnitTypeName(), CString());
    // The template still gets one default record for each of the three combat types in the set, so
    // looking up an attack against a known type keeps working.
    EXPECT_EQ(t.GetAttacks().size(), 3u);
    // An id the set does not know leaves no element, though the movement
    // rates keep the type they had.
    CUnitTemplate moved(set.get());
    moved.SetMovementType(L"Foot");
    EXPECT_TRUE(moved.IsLandUnit());
    moved.SetMovementTypeId(999);
    EXPECT_FALSE(moved.IsLandUnit() || moved.IsWaterUnit() || moved.IsAirUnit());
}

TEST(UnitTemplateTest, LandedShipsPresentTheirDockedType) {
    auto set = LoadSet(true);
    // Resolve "Docked" to the Infantry type as the loader would.
    set->FindCombatUnitTypeById(3)->SetLandedOrDockedId(1);
    const CUnitTemplate* tank = set->FindUnitTemplate(L"Tank");
    const CUnitTemplate* cruiser = set->FindUnitTemplate(L"Cruiser");
    EXPECT_EQ(cruiser->GetLandedCombatTypeId(), 1);
    EXPECT_EQ(tank->GetLandedCombatTypeId(), 2);
    // The last argument says whether the target is landed or docked. The same cruiser is then
    // matched as type 1 instead of type 3, which selects a different record.
    EXPECT_EQ(tank->GetAttackVsTarget(12, cruiser, true), tank->FindAttackVs(1));
    EXPECT_EQ(tank->GetAttackVsTarget(12, cruiser, false), tank->FindAttackVs(3));
    // A kind that is neither a unit nor one of the shared targets has no record, so callers must
    // be ready for null.
    EXPECT_EQ(tank->GetAttackVsTarget(3, cruiser, false), nullptr);
}

TEST(UnitTemplateTest, TextDefaultsAndOverrides) {
    auto set = LoadSet(false);
    struct Case {
        const char* body;
        std::function<void(const CUnitTemplate&)> check;
    };
    // Each body is the content of one Unit element. For building damage, CanDestroyBuildings
    // overrides an explicit number: 100 with a blast radius, 1 without. Otherwise the number is
    // cut to a whole one, 7.9 becoming 7, huge values stop at the limits of int, and nan becomes
    // 0.
    const Case cases[] = {
        {"", [](const CUnitTemplate& t) {
             EXPECT_EQ(t.m_iProductionCost, 1);
             EXPECT_FALSE(t.m_bUnitCanLandAfterLaunch);
             EXPECT_FALSE(t.m_bUnitMovementCanInvolveWaypoints);
             EXPECT_FALSE(t.m_bCanAttack);
             EXPECT_TRUE(t.m_bCombatUnit);
             EXPECT_TRUE(t.m_bTracksTarget);
             EXPECT_FLOAT_EQ(t.m_fView, 60.0f);
             EXPECT_EQ(t.m_iMySizeInContainer, 0);
             EXPECT_EQ(t.GetCitResFortAttack().GetTargetTypeId(), 0);
         }},
        {"<CombatUnit>true</CombatUnit><TracksTarget>yes</TracksTarget><CanAttack>1</CanAttack>",
         [](const CUnitTemplate& t) {
             // The flags do not share one reading of text. "true" leaves the combat flag set,
             // while "yes" switches target tracking off, although both flags are on when their
             // keys are absent.
             EXPECT_TRUE(t.m_bCombatUnit);
             EXPECT_FALSE(t.m_bTracksTarget);
             EXPECT_TRUE(t.m_bCanAttack);
         }},
        {"<CombatUnit>0</CombatUnit>", [](const CUnitTemplate& t) { EXPECT_FALSE(t.m_bCombatUnit); }},
        {"<CanDestroyBuildings>1</CanDestroyBuildings><SelfDestructBlastRadius>2.5</SelfDestructBlastRadius>"
         "<DestroyBuildingsDamage>7</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_EQ(t.m_iDestroyBuildingsDamage, 100); }},
        {"<CanDestroyBuildings>1</CanDestroyBuildings><DestroyBuildingsDamage>7.9</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_EQ(t.m_iDestroyBuildingsDamage, 1); }},
        {"<DestroyBuildingsDamage>7.9</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_EQ(t.m_iDestroyBuildingsDamage, 7); }},
        {"<DestroyBuildingsDamage>1e30</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_EQ(t.m_iDestroyBuildingsDamage, std::numeric_limits<int>::max()); }},
        {"<DestroyBuildingsDamage>-1e30</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_EQ(t.m_iDestroyBuildingsDamage, std::numeric_limits<int>::min()); }},
        {"<DestroyBuildingsDamage>nan</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_EQ(t.m_iDestroyBuildingsDamage, 0); }},
        {"<DamageToPopulation>3</DamageToPopulation><PopulationDeaths>1</PopulationDeaths>"
         "<DamageToItemsInProduction>9</DamageToItemsInProduction><DamageToItemsInProductionDamage>2"
         "</DamageToItemsInProductionDamage>",
         [](const CUnitTemplate& t) {
             // When both keys are present, DamageToPopulation wins over PopulationDeaths, 3 over
             // 1, and DamageToItemsInProduction wins likewise, 9 over 2. The next case shows the
             // exception: a 0 does not override, so the 1 stays.
             EXPECT_FLOAT_EQ(t.m_fPopulationDeaths, 3.0f);
             EXPECT_EQ(t.m_iDamageToItemsInProductionDamage, 9);
         }},
        {"<DamageToPopulation>0</DamageToPopulation><PopulationDeaths>1</PopulationDeaths>",
         [](const CUnitTemplate& t) { EXPECT_FLOAT_EQ(t.m_fPopulationDeaths, 1.0f); }},
        {"<CitResFort><AttackVs><AlwaysHits>1</AlwaysHits></AttackVs></CitResFort>",
         [](const CUnitTemplate& t) {
             // With no separate chances given, the three chances come from the CitResFort record,
             // and AlwaysHits makes each of them 1.
             EXPECT_FLOAT_EQ(t.m_fPopulationToHit, 1.0f);
             EXPECT_FLOAT_EQ(t.m_fBuildingsToHit, 1.0f);
             EXPECT_FLOAT_EQ(t.m_fDamageToItemsInProductionToHit01, 1.0f);
             EXPECT_EQ(t.GetCitResFortAttack().GetTargetTypeId(), -1);
             EXPECT_EQ(t.GetCitResFortAttack().m_iP, 5);
         }},
        {"<CitResFort><AttackVs><ToHit>0.4</ToHit></AttackVs></CitResFort>",
         [](const CUnitTemplate& t) { EXPECT_FLOAT_EQ(t.m_fBuildingsToHit, 0.4f); }},
        // Destroying buildings needs both a chance and a count.
        {"<BuildingsToHit>0.5</BuildingsToHit>", [](const CUnitTemplate& t) { EXPECT_FALSE(t.DestroysBuildings()); }},
        {"<DestroyBuildingsDamage>3</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_FALSE(t.DestroysBuildings()); }},
        {"<BuildingsToHit>0.5</BuildingsToHit><DestroyBuildingsDamage>3</DestroyBuildingsDamage>",
         [](const CUnitTemplate& t) { EXPECT_TRUE(t.DestroysBuildings()); }},
        {"<CitResFort><AttackVs><ToHit>0.4</ToHit></AttackVs></CitResFort><BuildingsToHit>0.1</BuildingsToHit>",
         [](const CUnitTemplate& t) {
             // One explicit chance turns the derivation off for the others too. BuildingsToHit
             // keeps its 0.1 and the population chance stays 0 instead of taking the record's 0.4.
             EXPECT_FLOAT_EQ(t.m_fBuildingsToHit, 0.1f);
             EXPECT_FLOAT_EQ(t.m_fPopulationToHit, 0.0f);
         }},
        {"<MovementType>Jet</MovementType><MovementLimit>600</MovementLimit><SelfDestructsOnAttack>1"
         "</SelfDestructsOnAttack>",
         [](const CUnitTemplate& t) {
             EXPECT_TRUE(t.m_bHasMovementLimit);
             // A unit that destroys itself when attacking needs nothing in reserve for the way
             // back, so the whole limit of 600 is expected.
             EXPECT_FLOAT_EQ(t.GetReturnHomeRange(), 600.0f);
         }},
        {"<InternalName>Me</InternalName><Upgrade><To>Me</To><UnitsubsetUpgrade><Unitsubset>A</Unitsubset>"
         "<To>Tank</To></UnitsubsetUpgrade></Upgrade>",
         [](const CUnitTemplate& t) {
             // A template that names itself as its upgrade ends up with no link, which prevents an
             // upgrade to itself. Its unitsubset upgrade is gone as well, even though that one
             // names another template.
             EXPECT_EQ(t.GetLinkedTemplateName(), CString());
             EXPECT_TRUE(t.GetUnitsubsetUpgrades().empty());
         }},
        {"<TimeToEntrench>-3</TimeToEntrench>", [](const CUnitTemplate& t) {
             EXPECT_FALSE(t.m_bCanEntrench);
             EXPECT_FLOAT_EQ(t.m_fTimeToEntrench, 0.0f);
         }},
        {"<UTCombatAnim><AnimationPauses>0.2,,0.4</AnimationPauses></UTCombatAnim>",
         [](const CUnitTemplate& t) {
             // The size is asserted first because the next line indexes the list. The empty part
             // between the two commas adds no pause.
             ASSERT_EQ(t.GetCombatAnimationDescs().size(), 1u);
             EXPECT_EQ(t.GetCombatAnimationDescs()[0]->GetPauses(), (std::vector<float>{0.2f, 0.4f}));
         }},
        {"<MaxHP>12abc</MaxHP><IronCost> 2.5e1x</IronCost>", [](const CUnitTemplate& t) {
             // Numbers are read from the front and stop at the first character that does not
             // belong: "12abc" gives 12, and " 2.5e1x" gives 25 after its leading blank is
             // skipped.
             EXPECT_EQ(t.m_iMaxHP, 12);
             EXPECT_FLOAT_EQ(t.m_fIronCost, 25.0f);
         }},
    };
    // Each case starts with a fresh template, so values from one body cannot reach the next. The
    // set is shared, so a check must not change it.
    for (const Case& c : cases) {
        CBCXMLDocument doc;
        CUnitTemplate t(set.get());
        t.ReadXML(ParseElement(doc, std::string("<Unit>") + c.body + "</Unit>"), set.get());
        SCOPED_TRACE(c.body);
        c.check(t);
    }
}

TEST(UnitTemplateTest, OldBinaryRecordsKeepConsumptionNegated) {
    // Version 4 stores food and oil as two floats; the stored form negates them.
    auto set = LoadSet(true);
    // Built by hand: the ordering of the old record is the same up to step 15.
    CByteStream r;
    // The leading number selects the record layout. The fields after it must keep exactly this
    // order and width, because the reader has no other means of finding them.
    r.WriteInt16(4);
    for (int i = 0; i < 3; ++i) r.WriteUnicodeString(L"Old");
    r.WriteByte(0);
    r.WriteUnicodeString(L"");
    r.WriteUnicodeString(L"");
    r.WriteInt32(2);  // combat type id
    r.WriteInt32(1);  // movement type id
    r.WriteByte(1);
    r.WriteBool(false);
    r.WriteInt32(0);
    r.WriteFloat(60.0f);
    r.WriteInt32(0);
    r.WriteFloat(0.0f);
    r.WriteInt32(0);
    r.WriteInt32(0);
    r.WriteInt32(10);
    r.WriteFloat(0.0f);
    r.WriteFloat(2.0f);  // food
    r.WriteFloat(0.0f);  // oil
    r.SetPosition(0);
    CUnitTemplate t(set.get());
    t.Read(r);  // the record ends early; only the consumption matters here
    // Values read before the record ran out stay in the template. The zero for oil leaves no entry
    // in the active list.
    EXPECT_FLOAT_EQ(t.GetConsumption(L"Food"), -2.0f);
    EXPECT_TRUE(t.GetActiveConsumptionList().empty());
}

TEST(UnitTemplateTest, DamagedBinaryRecordsFailInsideTheBuffer) {
    auto set = LoadSet(true);
    CByteStream full;
    WriteTemplate(full, TankSetup());
    // Every truncation fails cleanly.
    for (int cut = 1; cut < full.GetLength(); cut += 7) {
        CByteStream s;
        s.WriteRaw(full.GetData(), cut);
        s.SetPosition(0);
        CUnitTemplate t(set.get());
        EXPECT_FALSE(t.Read(s)) << cut;
    }
    // A huge view-range count is refused before anything is read for it.
    CByteStream s;
    s.WriteInt16(7);
    for (int i = 0; i < 3; ++i) s.WriteUnicodeString(L"X");
    s.WriteByte(0);
    s.WriteUnicodeString(L"");
    s.WriteUnicodeString(L"");
    s.WriteInt32(1);
    s.WriteInt32(1);
    s.WriteByte(1);
    s.WriteBool(false);
    s.WriteInt32(0);
    s.WriteFloat(60.0f);
    // The stream ends right after this count. Reserving room for over two billion entries before
    // comparing the count with the remaining bytes would be a huge allocation.
    s.WriteInt32(0x7FFFFFFF);
    s.SetPosition(0);
    CUnitTemplate t(set.get());
    EXPECT_FALSE(t.Read(s));
    EXPECT_TRUE(t.GetSpecialViewRanges().empty());
}

TEST(UnitTemplateTest, AttackRecordRules) {
    CAttackVs a;
    a.m_iDamage = 4;
    a.m_iEDamageP = 100;
    EXPECT_EQ(a.RollDamage(), 4);  // no extra damage to add
    a.m_iEDamage = 3;
    qel::SRand(1);
    // At 100 percent the extra damage is added on each roll, 4 + 3 = 7. The loop would catch a
    // roll that sometimes misses the upper end of the range.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.RollDamage(), 7);
    a.m_fRange = 2.0f;
    // A range of 2 is raised to the minimum of 5. With the flag set below, 40 is added instead,
    // giving 42.
    EXPECT_FLOAT_EQ(a.GetEffectiveRange(), 5.0f);
    a.m_bSRange = true;
    EXPECT_FLOAT_EQ(a.GetEffectiveRange(), 42.0f);
    // Cells of 4 world units: (0,0) and (40,0) are 10 cells apart = 40 units.
    EXPECT_TRUE(a.IsWithinCloseRange(0, 0, 40, 0));
    EXPECT_FALSE(a.IsWithinCloseRange(0, 0, 48, 0));
    // Positions are reduced to cells first, so 3.9 still falls in cell 0 and the distance is 0.
    // With 2 as first argument, 8 units are already too far although the record reaches 42; with
    // 1, even 44 units are accepted.
    EXPECT_TRUE(a.IsInRange(2, 0, 0, 3.9f, 0));
    EXPECT_FALSE(a.IsInRange(2, 0, 0, 8, 0));
    EXPECT_TRUE(a.IsInRange(1, 0, 0, 44, 0));
}

// Positions far outside any map reduce to the ends of the cell range, not to
// one shared garbage cell.
TEST(UnitTemplateTest, RangeChecksOfPositionsBeyondTheCellRange) {
    CAttackVs a;
    // If both positions ended in the same cell, the distance would be 0 and this check would
    // wrongly succeed.
    EXPECT_FALSE(a.IsWithinCloseRange(-1e12f, 0, 1e12f, 0));
    EXPECT_FALSE(a.IsInRange(2, 0, -1e12f, 0, 1e12f));
    EXPECT_TRUE(a.IsWithinCloseRange(1e12f, 0, 1e12f, 0));
}

// Estimates for the computer players stay numbers against defenceless
// targets, and cost differences of extreme binary records do not overflow.
TEST(UnitTemplateTest, EstimatesStayDefinedForExtremeRules) {
    auto set = LoadSet(false);
    CBCXMLDocument doc;
    auto target = std::make_unique<CUnitTemplate>(set.get());
    target->ReadXML(ParseElement(doc, "<Unit><InternalName>Scout</InternalName><CombatType>Infantry</CombatType>"
                                      "<MovementType>Foot</MovementType></Unit>"),
                    set.get());
    ASSERT_FLOAT_EQ(target->GetDefaultTerrainDefense(), 0.0f);
    const CUnitTemplate* rifleman = set->FindUnitTemplate(L"Rifleman");  // only default attack records
    const CUnitTemplate* tank = set->FindUnitTemplate(L"Tank");
    FakePoi unit;
    unit.kind = IPoiRulesView::kUnit;
    unit.unitTemplate = target.get();
    unit.defense = 0.0f;
    // The default record does no damage and the target has no defence. A plain 0 / 0 would be NaN,
    // which compares unequal to everything, so this also proves that the result is a number.
    for (bool useBoth : {false, true}) EXPECT_EQ(rifleman->GetDamageRatioVsUnit(&unit, useBoth), 0.0f);
    EXPECT_EQ(rifleman->GetDamageRatioVsTemplate(target.get()), 0.0f);
    EXPECT_GT(tank->GetDamageRatioVsTemplate(target.get()), 0.0f);
    EXPECT_FALSE(std::isnan(tank->GetDamageRatioVsUnit(&unit, true)));

    CUnitTemplate* heavy = set->FindUnitTemplate(L"HeavyTank");
    CUnitTemplate* source = set->FindUnitTemplate(L"Rifleman");
    source->SetLinkedTemplateName(L"HeavyTank");
    heavy->m_iProductionCost = std::numeric_limits<int32_t>::max();
    source->m_iProductionCost = std::numeric_limits<int32_t>::min();
    // The true difference, 4294967295, does not fit in 32 bits. Subtracted there it would
    // typically wrap to -1 and show up as the minimum of 5.
    EXPECT_FLOAT_EQ(source->GetUpgradeProductionCost(L""), 4294967295.0f);
    heavy->m_iProductionCost = std::numeric_limits<int32_t>::min();
    source->m_iProductionCost = std::numeric_limits<int32_t>::max();
    EXPECT_FLOAT_EQ(source->GetUpgradeProductionCost(L""), 5.0f);
}

// A graphics bundle with two symbol pictures and sprites.
struct SymbolContext : IRulesBuildContext {
    qel::CRulesPicture pictures[2], sprites[2];
    bool GetCellDistance(int, int, int, int, float&) const override { return false; }
    // Only indexes 0 and 1 exist and they are not checked here, so the template has to reject
    // other symbols before it asks.
    const qel::CRulesPicture* GetUnitSymbolPicture(int index) const override { return &pictures[index]; }
    const qel::CRulesPicture* GetUnitSymbolSprite(int index) const override { return &sprites[index]; }
};

TEST(UnitTemplateTest, SpecialSymbolsPickOneOfTheTwoSharedPictures) {
    SymbolContext context;
    qel::SetRulesContext(&context);
    struct Case {
        int symbol;
        int index;  // -1: none
    };
    // Symbols count from 1 and pictures from 0, so 1 maps to picture 0 and 2 to picture 1. The
    // values on either side, 0 and 3, and a negative one must give no picture.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{0, -1}, Case{3, -1}, Case{-1, -1}}) {
        CUnitTemplate t(nullptr);
        t.m_iSpecialSymbol = c.symbol;
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(t.GetSpecialSymbolBitmap(), c.index < 0 ? nullptr : &context.pictures[c.index]);
        EXPECT_EQ(t.GetSpecialSymbolSprite(), c.index < 0 ? nullptr : &context.sprites[c.index]);
        EXPECT_EQ(t.GetBitmap(), nullptr);  // no unit image
    }
    // The global pointer refers to a local object, so it has to be cleared before the test
    // returns. The last check then shows that even a valid symbol gives null when no context is
    // installed.
    qel::SetRulesContext(nullptr);
    CUnitTemplate t(nullptr);
    t.m_iSpecialSymbol = 1;
    EXPECT_EQ(t.GetSpecialSymbolBitmap(), nullptr);
}

// The image getters answer from the shared unit image the template found.
TEST(UnitTemplateTest, ImageGettersForwardToTheUnitImage) {
    struct ImageContext : IRulesContext {
        CUnitTemplateImage image;
        bool GetCellDistance(int, int, int, int, float&) const override { return false; }
        CUnitTemplateImage* LoadUnitImage(const CString& name) override { return name == L"Tank" ? &image : nullptr; }
    } context;
    qel::SetRulesContext(&context);
    CUnitTemplate t(nullptr);
    t.SetImageBase(L"Tank");
    EXPECT_EQ(t.GetImage(), &context.image);
    EXPECT_EQ(t.GetBitmap(), context.image.GetBitmap());
    EXPECT_EQ(t.GetNumberOfImages(), context.image.GetNumberOfImages());
    EXPECT_EQ(t.GetDefaultRotation(), context.image.GetDefaultRotation());
    // A frame of -1 stands for the default rotation, so it must give the same sprite as asking for
    // that rotation directly.
    EXPECT_EQ(t.GetFrameSprite(-1), context.image.GetFrameSprite(context.image.GetDefaultRotation()));
    EXPECT_EQ(t.GetCombatFrameSprite(0), context.image.GetCombatFrameSprite(0));
    // Changing the image base must discard the image found earlier. Otherwise the getters would go
    // on answering from the "Tank" image.
    t.SetImageBase(L"Missing");
    EXPECT_EQ(t.GetBitmap(), nullptr);
    qel::SetRulesContext(nullptr);
}

struct WrappingContext : IRulesContext {
    bool GetCellDistance(int x1, int, int x2, int, float& distance) const override {
        const int dx = std::abs(x2 - x1);
        // Takes the shorter way round. From cell 0 to cell 99 that is min(99, 100 - 99) = 1.
        // Returning true tells the caller to use this distance instead of its own.
        distance = static_cast<float>(std::min(dx, 100 - dx));  // a map 100 cells wide
        return true;
    }
};

TEST(UnitTemplateTest, RangeChecksUseTheGamesDistance) {
    WrappingContext context;
    qel::SetRulesContext(&context);
    CAttackVs a;
    // 396 / 4 is cell 99, so the context reports 1 cell, or 4 units, which is under the minimum
    // range of 5. Once the context is removed, the same positions are 99 cells apart and the check
    // fails.
    EXPECT_TRUE(a.IsWithinCloseRange(0, 0, 396, 0));  // 1 cell across the seam
    qel::SetRulesContext(nullptr);
    EXPECT_FALSE(a.IsWithinCloseRange(0, 0, 396, 0));
}

TEST(UnitTemplateTest, ComputerPlayerRecordIsAttachedByTheComputerPlayers) {
    auto set = LoadSet(false);
    CUnitTemplate* tank = set->FindUnitTemplate(L"Tank");
    EXPECT_FLOAT_EQ(tank->GetQuickCombatValue(), 0.0f);
    // The template takes ownership of the record. Until one is attached the value is 0, and
    // attaching it also makes FillCapabilityRecord list the template.
    tank->SetAIQuickCombatData(std::make_unique<FakeAIData>());
    EXPECT_FLOAT_EQ(tank->GetQuickCombatValue(), 7.0f);
    CUnitCapabilityRecord record;
    tank->FillCapabilityRecord(record);
    ASSERT_EQ(record.GetTemplates().size(), 1u);
    EXPECT_EQ(record.GetTemplates()[0], tank);
}

}  // namespace

namespace {

TEST(UnitTemplateTest, UnitsubsetFilterIsReadInBothForms) {
    auto set = LoadSet(false);
    CBCXMLDocument doc;
    CUnitTemplate text(set.get());
    text.ReadXML(ParseElement(doc, "<Unit><AllowUnitsubset><Pos>1</Pos><Unitsubset>Naval</Unitsubset>"
                                   "</AllowUnitsubset></Unit>"),
                 set.get());
    EXPECT_TRUE(text.GetUnitsubsetFilter().IsAllowed(L"Naval"));
    EXPECT_FALSE(text.GetUnitsubsetFilter().IsAllowed(L"Standard"));

    // Binary: the filter sits between the type ids and the view range.
    CByteStream full;
    TemplateSetup desc = SimpleSetup("Boat", "Ship", 3, "Sea", 2, 10, 0.0f, "");
    WriteTemplate(full, desc);
    // Version, "Boat", two empty texts, symbol, two empty texts, two type ids.
    const int filterAt = 2 + 2 * 5 + 2 * 2 + 1 + 2 * 2 + 8;
    CByteStream s;
    s.WriteRaw(full.GetData(), filterAt);
    s.WriteByte(1);
    s.WriteBool(false);
    s.WriteInt32(1);
    s.WriteSz("Naval");
    // Skips the empty filter of the written record, 6 bytes made of a byte, a flag and a 4-byte
    // count, and copies the rest unchanged. The filter written above takes its place.
    s.WriteRaw(full.GetData() + filterAt + 6, full.GetLength() - filterAt - 6);
    s.SetPosition(0);
    CUnitTemplate binary(set.get());
    EXPECT_TRUE(binary.Read(s));
    EXPECT_EQ(s.GetRemaining(), 0);
    // The flag written as false turns the list into a list of exclusions: "Naval" is refused and
    // names not listed are allowed, the reverse of the text case.
    EXPECT_FALSE(binary.GetUnitsubsetFilter().IsAllowed(L"Naval"));
    EXPECT_TRUE(binary.GetUnitsubsetFilter().IsAllowed(L"Standard"));
}

}  // namespace

namespace {

TEST(UnitTemplateTest, RequiredTechnologiesIncludeThePrerequisites) {
    auto set = LoadSet(false);
    // Creates a technology and hands it to the set. The order of the calls matters, because the
    // expected lists below follow it.
    auto tech = [&](const wchar_t* name, int cost, std::vector<CString> prereqs, std::vector<CString> units) {
        auto t = std::make_unique<CTechnologyDesc>(set.get());
        t->m_strName = name;
        t->m_iCost = cost;
        t->m_bBasicResearch = true;
        t->m_PrereqTech = std::move(prereqs);
        t->m_EnableUnits = std::move(units);
        set->AddTechnology(std::move(t));
    };
    tech(L"Engines", 100, {}, {});
    tech(L"Tracks", 200, {L"Engines"}, {L"Tank"});
    tech(L"Armour", 300, {L"Engines"}, {L"Tank"});
    const CUnitTemplate* tank = set->FindUnitTemplate(L"Tank");
    std::vector<CString> enabling;
    tank->GetEnablingTechnologies(enabling);
    EXPECT_EQ(enabling, (std::vector<CString>{L"Tracks", L"Armour"}));
    std::vector<CString> required;
    tank->GetRequiredTechnologies(required);
    // Each enabling technology is followed by its prerequisites. Both need Engines, which must
    // appear once, after Tracks, and not again after Armour.
    EXPECT_EQ(required, (std::vector<CString>{L"Tracks", L"Engines", L"Armour"}));
    // Adds up the same list: 200 + 100 + 300 = 600. Counting the shared prerequisite twice would
    // give 700.
    EXPECT_EQ(tank->GetRequiredResearchCost(), 600);
    EXPECT_EQ(set->FindUnitTemplate(L"Rifleman")->GetRequiredResearchCost(), 0);
}

}  // namespace

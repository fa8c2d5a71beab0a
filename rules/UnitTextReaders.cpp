// Tag-text readers of unit types and unit templates. Every value is the text
// of the first child with the key ("" when missing); numbers follow the C
// library's rules and a flag is true only for exactly "1".
#include <cstdio>
#include <memory>

#include "core/BCXMLItem.h"
#include "platform/Number.h"
#include "rules/RecordReading.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/TerrainMultipliers.h"
#include "rules/UnitTemplate.h"

namespace {

CString Text(const CBCXMLItem& e, const char* key) { return CString(e.GetChildValue(key)); }
// A missing key reads as 0 here and in Int, so callers cannot tell a missing number from a written
// 0.
float Float(const CBCXMLItem& e, const char* key) { return static_cast<float>(qel::Atof(e.GetChildValue(key))); }
int Int(const CBCXMLItem& e, const char* key) { return static_cast<int>(qel::Atol(e.GetChildValue(key))); }
// The comparison is on the exact text: "true" and "01" both read as false.
bool Flag(const CBCXMLItem& e, const char* key) { return e.GetChildValue(key) == "1"; }

// Every child of the element with that tag, in text order.
template <class F>
void ForEachChild(const CBCXMLItem& e, const char* tag, F&& f) {
    // f has run for each match before this returns, so the lambdas below can capture locals and
    // the template by reference.
    for (const auto& child : e.GetChildren())
        if (child->GetTag() == tag) f(*child);
}

}  // namespace

void CTerrainMultipliers::ReadXML(const CBCXMLItem& element) {
    // The keys run from "i0" to "i10", eleven in all. A key that is missing stores 0 rather than
    // keeping the old factor, so an element that is present replaces all eleven values. Index 11
    // is not touched by this reader.
    for (int i = 0; i <= 10; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "i%d", i);
        m_fValues[i] = Float(element, key);
    }
}

void CCombatUnitType::ReadXML(const CBCXMLItem& element) {
    m_strName = Text(element, "Name");
    m_strColor = Text(element, "Color");
    m_bBlock = Flag(element, "Block");
    m_iDrawOrder = Int(element, "DrawOrder");
    m_fFort = Float(element, "Fort");
    m_strLandedOrDockedType = Text(element, "LandedOrDockedType");
    m_fEntrenched = Float(element, "Entrenched");
    // Without the element the constructor's factors stay.
    if (const CBCXMLItem* mult = element.FindChild("DefenseMult")) m_DefenseMult.ReadXML(*mult);
}

void CMovementUnitType::ReadXML(const CBCXMLItem& element) {
    m_strName = Text(element, "Name");
    // The three words must match exactly. Other text, or no element, leaves the movement type at
    // the value it had before the read.
    const std::string kind = element.GetChildValue("MovementType");
    if (kind == "Air") m_iMovementType = kAir;
    else if (kind == "Land") m_iMovementType = kLand;
    else if (kind == "Water") m_iMovementType = kWater;
    // Both multiplier blocks are optional. Without the element the factors stay as the constructor
    // set them, all one; with it, each key left out becomes 0.
    if (const CBCXMLItem* mult = element.FindChild("MovementRateMult")) m_MovementRateMult.ReadXML(*mult);
    if (const CBCXMLItem* mult = element.FindChild("MaintenenceCostMult")) m_MaintenenceCostMult.ReadXML(*mult);
}

void CAttackVs::ReadXML(const CBCXMLItem& element) {
    SetTargetType(Text(element, "CombatUnitType"));
    m_strAnimation = Text(element, "Animation");
    m_fToHit = Float(element, "ToHit");
    m_bAlwaysHits = Flag(element, "AlwaysHits");
    m_iDamage = Int(element, "Damage");
    m_iEDamage = Int(element, "EDamage");
    m_iEDamageP = Int(element, "EDamageP");
    m_fRateOfFire = Float(element, "RateOfFire");
    m_bSRange = Flag(element, "SRange");
    m_fRange = Float(element, "Range");
    m_iP = Int(element, "P");
    // P has to end up in 1..5. Whatever lies outside becomes 5: a missing key (read as 0), -2 and
    // 6 all give 5, while 3 stays 3.
    if (m_iP < 1 || m_iP > 5) m_iP = 5;
}

void CUnitTemplateCombatAnimationDesc::ReadXML(const CBCXMLItem& element) {
    m_strName = Text(element, "Name");
    SetPauses(Text(element, "AnimationPauses"));
    m_strAnimationKeyword = Text(element, "AnimationKeyword");
    m_strIntermediateKeyword = Text(element, "IntermediateKeyword");
    m_strTargetAnimation = Text(element, "TargetAnimation");
}

// Fills the template in the order of the steps below, some of which depend on values read earlier.
// Prerequisites, combat animations and attacks are appended without emptying their lists, so
// reading twice into one template would keep the records of both reads.
void CUnitTemplate::ReadXML(const CBCXMLItem& element, CUnitset* unitset) {
    // A null unit set means that the template keeps the one it already has.
    if (unitset) m_pUnitset = unitset;
    m_strInternalName = Text(element, "InternalName");
    m_strExternalName = Text(element, "ExternalName");
    m_strImageBase = Text(element, "ImageBase");
    m_iSpecialSymbol = Int(element, "SpecialSymbol");
    m_strNotesText = Text(element, "NotesText");
    m_strUnitCat = Text(element, "UnitCat");
    SetCombatType(Text(element, "CombatType"));
    SetMovementType(Text(element, "MovementType"));
    ReadUnitsubsetFilterXML(element.FindChild("AllowUnitsubset"));

    // Without a "View" element the default range and the ranges by tag stay as they were. Inside
    // it, the key "View" appears again as the range of one tag.
    if (const CBCXMLItem* view = element.FindChild("View")) {
        m_fView = Float(*view, "Default");
        ForEachChild(*view, "Tag", [&](const CBCXMLItem& tag) { SetViewRange(Text(tag, "Name"), Float(tag, "View")); });
    }
    m_fRadarRange = Float(element, "RadarRange");
    // Here and in the prerequisites the entry's own text is the value, unlike the view tags, which
    // carry a name and a range as children.
    if (const CBCXMLItem* tags = element.FindChild("MyTags"))
        ForEachChild(*tags, "Tag", [&](const CBCXMLItem& tag) { AddTag(CString(tag.GetValue())); });
    if (const CBCXMLItem* prereqs = element.FindChild("PreReqs"))
        ForEachChild(*prereqs, "PreReq", [&](const CBCXMLItem& p) { m_PreReqs.push_back(CString(p.GetValue())); });

    m_iProductionCost = Int(element, "ProductionCost");
    // The cost is never below 1 after a read, so a missing, zero or negative cost gives 1.
    if (m_iProductionCost < 1) m_iProductionCost = 1;
    m_fIronCost = Float(element, "IronCost");
    SetConsumption(L"Food", Float(element, "FoodConsumption"));
    SetActiveConsumption(L"Oil", Float(element, "OilConsumption"));
    m_iMaxHP = Int(element, "MaxHP");
    m_MovementRates.SetRateFactor(Float(element, "MovementRate"));
    // The limit is reset for every unit and read only for air units. A land unit that carries a
    // "MovementLimit" still ends with 0 and no limit, and so does an air unit whose limit is 0 or
    // negative. The test has to follow SetMovementType above.
    m_fMovementLimit = 0.0f;
    m_bHasMovementLimit = false;
    if (IsAirUnit()) {
        m_fMovementLimit = Float(element, "MovementLimit");
        m_bHasMovementLimit = m_fMovementLimit > 0.0f;
    }
    m_bLaunchesIntoSpace = Flag(element, "LaunchesIntoSpace");
    m_fSpaceLaunchDistance = Float(element, "SpaceLaunchDistance");
    m_fSpaceLifespan = Float(element, "SpaceLifespan");
    // A missile's movement definition is read and dropped by its own reader;
    // the template keeps nothing of it.
    m_bIsABallisticMissile = Flag(element, "IsABallisticMissile");
    m_bUnitCanLandAfterLaunch = Flag(element, "UnitCanLandAfterLaunch");
    m_bUnitMovementCanInvolveWaypoints = Flag(element, "UnitMovementCanInvolveWaypoints");
    m_iMySizeInContainer = Int(element, "MySizeInContainer");
    // The container values are changed only when the element exists. When it does, each flag left
    // out becomes false and a missing number of units becomes 0.
    if (const CBCXMLItem* contain = element.FindChild("CanContain")) {
        m_iNumberOfUnits = Int(*contain, "NumberOfUnits");
        m_bDropoffGroundUnitsAnywhere = Flag(*contain, "DropoffGroundUnitsAnywhere");
        m_bPickupGroundUnitsAnywhere = Flag(*contain, "PickupGroundUnitsAnywhere");
        m_bCanLaunchAirUnits = Flag(*contain, "CanLaunchAirUnits");
        m_bIsLandingPadForAirUnits = Flag(*contain, "IsLandingPadForAirUnits");
        if (const CBCXMLItem* tags = contain->FindChild("Tags"))
            ForEachChild(*tags, "Tag", [&](const CBCXMLItem& tag) { AddCanContainTag(CString(tag.GetValue())); });
    }

    // This flag works the other way round from the rest: only the exact text "0" turns it off, so
    // a template without the key counts as a combat unit.
    m_bCombatUnit = element.GetChildValue("CombatUnit") != "0";
    m_bCanAttack = Flag(element, "CanAttack");
    m_bAutomaticallyRearmEveryTurn = Flag(element, "AutomaticallyRearmEveryTurn");
    m_bCanCaptureCities = Flag(element, "CanCaptureCities");
    m_bCanCaptureResources = Flag(element, "CanCaptureResources");
    m_bCanCaptureAirfields = Flag(element, "CanCaptureAirfields");
    m_bCanDamageAirfields = Flag(element, "CanDamageAirfields");
    m_bCanDestroyAirfields = Flag(element, "CanDestroyAirfields");
    m_bSelfDestructsOnAttack = Flag(element, "SelfDestructsOnAttack");
    m_fSelfDestructBlastRadius = Float(element, "SelfDestructBlastRadius");
    m_iSubTargeting = Int(element, "SubTargeting");
    const std::string tracks = element.GetChildValue("TracksTarget");
    // On by default: a missing key and "1" both give true, and other text such as "0" gives false.
    m_bTracksTarget = tracks.empty() || tracks == "1";
    m_fPopulationToHit = Float(element, "PopulationToHit");
    m_fPopulationDeaths = Float(element, "PopulationDeaths");
    m_fBuildingsToHit = Float(element, "BuildingsToHit");
    m_iDestroyBuildingsDamage = qel::rules::TruncateToInt(Float(element, "DestroyBuildingsDamage"));
    m_fDamageToItemsInProductionToHit01 = Float(element, "DamageToItemsInProductionToHit01");
    m_iDamageToItemsInProductionDamage = Int(element, "DamageToItemsInProductionDamage");

    // Older keys that override the newer ones when given.
    const float damageToPopulation = Float(element, "DamageToPopulation");
    // The three older keys are read first and applied below, after the newer ones, because the
    // later assignment wins. A value of 0 or less, or a missing key, leaves the newer value in
    // place.
    const bool canDestroyBuildings = Flag(element, "CanDestroyBuildings");
    const int damageToItems = Int(element, "DamageToItemsInProduction");
    if (damageToPopulation > 0.0f) m_fPopulationDeaths = damageToPopulation;
    // Uses the blast radius read above. With a radius of 2.5 the damage becomes 100, with no
    // radius it becomes 1, and a "DestroyBuildingsDamage" given in the same element is replaced
    // either way.
    if (canDestroyBuildings) m_iDestroyBuildingsDamage = m_fSelfDestructBlastRadius > 0.0f ? 100 : 1;
    if (damageToItems > 0) m_iDamageToItemsInProductionDamage = damageToItems;

    ForEachChild(element, "UTCombatAnim", [&](const CBCXMLItem& anim) {
        auto desc = std::make_unique<CUnitTemplateCombatAnimationDesc>(this);
        desc->ReadXML(anim);
        m_CombatAnimations.push_back(std::move(desc));
    });

    // Only the first "AttackVs" inside "CitResFort" is read, into its own member. It does not join
    // m_Attacks, because the loop further down looks only at direct children of the template's
    // element.
    const CBCXMLItem* citResFort = element.FindChild("CitResFort");
    if (const CBCXMLItem* attack = citResFort ? citResFort->FindChild("AttackVs") : nullptr) {
        m_CitResFortAttack.SetOwner(this);
        m_CitResFortAttack.ReadXML(*attack);
        // City to-hit chances default to the attack's when none is given.
        if (m_fPopulationToHit == 0.0f && m_fBuildingsToHit == 0.0f && m_fDamageToItemsInProductionToHit01 == 0.0f) {
            // All three chances must be 0 to get here; one given value keeps the other two at 0.
            // An attack that always hits gives 1 to each, and otherwise a to-hit of 0.6 gives 0.6
            // to each.
            float toHit = 0.0f;
            if (m_CitResFortAttack.m_bAlwaysHits) toHit = 1.0f;
            else if (m_CitResFortAttack.m_fToHit > 0.0f) toHit = m_CitResFortAttack.m_fToHit;
            // An attack without a positive to-hit supplies no default, so the three chances stay
            // 0.
            if (toHit > 0.0f) {
                m_fPopulationToHit = toHit;
                m_fBuildingsToHit = toHit;
                m_fDamageToItemsInProductionToHit01 = toHit;
            }
        }
    }
    ForEachChild(element, "AttackVs", [&](const CBCXMLItem& a) {
        auto attack = std::make_unique<CAttackVs>(this);
        attack->ReadXML(a);
        m_Attacks.push_back(std::move(attack));
    });
    // Both calls need the complete attack list, so they come after the loop. Defaults are added
    // before the removal, which means that the added records pass through it too.
    AddMissingDefaultAttacks();
    RemoveUnknownAttacks();

    m_bCanEntrench = Flag(element, "CanEntrench");
    m_fTimeToEntrench = Float(element, "TimeToEntrench");
    // A positive time switches entrenching on even when the flag is missing or "0". A negative
    // time becomes 0 and leaves the flag as read: "CanEntrench" 1 with a time of -3 ends as true
    // and 0.
    if (m_fTimeToEntrench > 0.0f) m_bCanEntrench = true;
    if (m_fTimeToEntrench < 0.0f) m_fTimeToEntrench = 0.0f;
    m_fDefenseBase = Float(element, "DefenseBase");
    m_fDefenseLOD = Float(element, "DefenseLOD");
    m_bCanBuildAirfields = Flag(element, "CanBuildAirfields");
    m_fTimeToBuildAirfield = Float(element, "TimeToBuildAirfield");
    m_fAirUnitRepairRate = Float(element, "AirUnitRepairRate");
    m_fCargoCapacity = Float(element, "CargoCapacity");
    m_bFreighter = Flag(element, "Freighter");

    if (const CBCXMLItem* upgrade = element.FindChild("Upgrade")) {
        m_strUpgradeTo = Text(*upgrade, "To");
        // A template that names itself as its upgrade gets no link, and its upgrades by unitsubset
        // are not read either. A missing "To" does not block those entries as long as the template
        // has an internal name.
        if (m_strUpgradeTo == m_strInternalName) {
            m_strUpgradeTo.Empty();
        } else {
            ForEachChild(*upgrade, "UnitsubsetUpgrade", [&](const CBCXMLItem& u) {
                SetUnitsubsetUpgrade(Text(u, "Unitsubset"), Text(u, "To"));
            });
        }
    }
    // The raw text was stored near the top; it goes through the setter only now, when the other
    // fields have been read.
    SetImageBase(m_strImageBase);
}

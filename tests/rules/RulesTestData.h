// Rules records for the tests, each given once and written in both forms:
// as a tag-text element and as the binary record a unit-set file carries.
#pragma once

#include <string>
#include <vector>

#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"

namespace qel::test {

struct CombatTypeSetup {
    std::string name, color, landedName;
    bool block = false;
    int drawOrder = 0;
    float fort = 1.0f, entrenched = 0.0f;
    int landedId = 0;
    std::vector<float> defense;  // entries 0..10
};

struct MovementTypeSetup {
    int id = 0;
    std::string name, kind;  // "Air", "Land", "Water"
    std::vector<float> rate, upkeep;  // entries 0..10
};

struct AttackSetup {
    std::string target;  // type name; "" for none
    int targetId = -1;   // the same as an id for the binary form
    std::string animation;
    float toHit = 0.0f, rateOfFire = 100.0f, range = 0.0f;
    bool alwaysHits = false, sRange = false;
    int damage = 0, eDamage = 0, eDamageP = 0, p = 0;
};

struct AnimationSetup {
    std::string name, pauses, keyword, intermediate, target;
    std::vector<float> pauseValues;  // what the pauses text gives
};

struct TemplateSetup {
    std::string internalName, externalName, imageBase, notes, unitCat;
    std::string combatType, movementType;
    int combatTypeId = 0, movementTypeId = 0;
    bool air = false;
    int specialSymbol = 0, productionCost = 1, maxHP = 1, subTargeting = 0;
    float ironCost = 0, food = 0, oil = 0, movementRate = 0, movementLimit = 0, radarRange = 0;
    float view = 60.0f;
    std::vector<std::pair<std::string, float>> viewRanges;
    std::vector<std::string> tags, prereqs, canContainTags;
    int mySize = 0, numberOfUnits = 0;
    bool dropoff = false, pickup = false, launchAir = false, landingPad = false;
    bool combatUnit = true, canAttack = false, rearm = false, captureCities = false, captureResources = false,
         captureAirfields = false, damageAirfields = false, destroyAirfields = false, selfDestructs = false,
         tracksTarget = true, canLandAfterLaunch = false, waypoints = false;
    float blastRadius = 0, populationToHit = 0, populationDeaths = 0, buildingsToHit = 0, itemsToHit = 0;
    int destroyBuildings = 0, itemsDamage = 0;
    std::vector<AnimationSetup> animations;
    AttackSetup citResFort;
    bool hasCitResFort = false;
    std::vector<AttackSetup> attacks;
    float timeToEntrench = 0, defenseBase = 0, defenseLOD = 0, timeToBuildAirfield = 0, airRepair = 0, cargo = 0;
    bool canBuildAirfields = false, freighter = false;
    std::string upgradeTo;
    std::vector<std::pair<std::string, std::string>> unitsubsetUpgrades;  // (unitsubset, target)
    // Only the binary form below.
    bool filterPos = false;
    std::vector<std::string> filter;  // unitsubset names
    bool launchesIntoSpace = false, ballisticMissile = false, canEntrench = false;
    float spaceLaunchDistance = 0, spaceLifespan = 0, refugeesPerHit = 0, seaRepair = 0, landRepair = 0;
};

std::string CombatTypeXml(const CombatTypeSetup& s);
void WriteCombatType(CByteStream& out, const CombatTypeSetup& s);
std::string MovementTypeXml(const MovementTypeSetup& s);
void WriteMovementType(CByteStream& out, const MovementTypeSetup& s);
std::string TemplateXml(const TemplateSetup& s);
// A version-7 template record.
void WriteTemplate(CByteStream& out, const TemplateSetup& s);
// The first element of the text.
const CBCXMLItem& ParseElement(CBCXMLDocument& doc, const std::string& text);

}  // namespace qel::test
